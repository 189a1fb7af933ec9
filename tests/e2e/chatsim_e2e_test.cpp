// The simulator itself, driven by a plain loopback client in place of the
// bot: every other end-to-end test is only as strict as chatsim's verdicts.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The bytes a bot sends at login: the name line and then the password line, each ended by CR LF.
// The first cases below alter one part of it at a time, and the scripts take "Bot" and "pw" as the
// right name and password.
const std::string kLogin = std::string("\x03\x04") + "Bot\r\npw\r\n";

// Connects like the bot, sends, and reads what the server sends until it
// closes the connection.
class StandInClient {
  public:
    // Closing in the destructor ends the connection when a client goes out of scope. Chatsim sees
    // that end as the bot hanging up.
    ~StandInClient() { hang_up(); }

    // If socket() fails, fd_ stays -1 and the && skips ::connect, so the call returns false
    // without using the bad descriptor. SOCK_CLOEXEC keeps a process started later by the harness
    // from inheriting the socket.
    bool connect(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    // MSG_NOSIGNAL turns a send to a peer that has already closed into an error return rather than
    // SIGPIPE, which would end the whole test binary. A short write counts as failure: there is no
    // retry loop.
    bool send(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // With no tail, only the server closing the connection or the deadline ends the read.
    std::string read_until_closed(double seconds) { return read_until(std::nullopt, seconds); }
    // Reads until what arrived ends with `tail`, the server hangs up or the
    // time is up; returns what arrived.
    std::string read_until_ending(std::string_view tail, double seconds) {
        return read_until(tail, seconds);
    }
    // Resetting fd_ makes a second call a no-op. This matters because the destructor calls hang_up
    // again after an explicit hang-up.
    void hang_up() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    // For example, seconds = 5 gives a deadline 5000 ms away. poll waits at most 50 ms per pass,
    // so the deadline and the tail are rechecked that often. A pass with nothing to read, or a
    // poll error, just loops until the deadline. recv returning 0 (orderly close) or less stops at
    // once. The tail is only tested between reads, so bytes that arrive in the same recv after the
    // tail stay in the result.
    std::string read_until(std::optional<std::string_view> tail, double seconds) {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (fd_ >= 0 && !(tail && got.ends_with(*tail)) &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    int fd_ = -1;
};

TEST(ChatsimSelfTest, VerdictFollowsWhatTheBotSends) {
    struct Case {
        const char* label;
        std::string script;
        std::string client_sends;  // empty: do not connect at all
        // Closing right after sending lets chatsim see the connection end. This is how the "exact
        // pattern, longer line" case fails with "the connection ended first" instead of waiting
        // out its time-out.
        bool hang_up_after_sending;
        int exit_code;
        std::string output_has;
    };
    // Accept within 5 s, then the scripted login, with .named false in every case here.
    const std::string login_then = login_script({.accept_seconds = 5, .named = false});
    // The number after "expect/" is a time-out in seconds, as "expect/1" failing with "not sent
    // within 1 s" shows. A '*' matches any run of characters, "\\*" matches a star itself, and a
    // pattern without a star must match the whole line, so "hello" does not match "hello there".
    const Case cases[] = {
        {"exact login", login_then + "end\n", kLogin, false, 0, "PASSED: 2 checks met"},
        {"login name differs", login_then + "end\n", std::string("\x03\x04") + "Bob\r\npw\r\n",
         false, 1, "first line is \\x03\\x04Bob\\r\\n, expected \\x03\\x04Bot\\r\\n"},
        {"login without CR", login_then + "end\n", std::string("\x03\x04") + "Bot\npw\n", false, 1,
         "first line is \\x03\\x04Bot\\n"},
        {"login without 0x03", login_then + "end\n", std::string("\x04") + "Bot\r\npw\r\n", false,
         1, "first line is \\x04Bot"},
        {"line before the login", login_then + "end\n", "hello\r\n" + kLogin, false, 1,
         "first line is hello"},
        {"wrong password", login_then + "end\n", std::string("\x03\x04") + "Bot\r\nxyzzy\r\n",
         false, 1, "second line is not the password"},
        {"glob after other lines", login_then + "expect/3 /m al*ce He*o\nend\n",
         kLogin + "/away x\r\n/m alice Hello\r\n", false, 0, "line 3 ok"},
        {"prefix form", login_then + "expect/3 /ban *\nend\n", kLogin + "/ban bob spam\r\n", false,
         0, "PASSED"},
        {"exact pattern, longer line", login_then + "expect/3 hello\nend\n",
         kLogin + "hello there\r\n", true, 1, "the connection ended first"},
        {"literal star", login_then + "expect/3 a\\*b\nend\n", kLogin + "axb\r\na*b\r\n", false, 0,
         "PASSED"},
        {"expect times out", login_then + "expect/1 never\nend\n", kLogin + "other\r\n", false, 1,
         "not sent within 1 s"},
        {"forbidden line", login_then + "forbid /kick*\nexpect/3 done\nend\n",
         kLogin + "/kick bob\r\ndone\r\n", false, 1, "forbidden line: /kick bob"},
        {"hang-up wanted", "accept 5\nsilent 3 hangup\nend\n", "x\r\n", true, 0,
         "the bot hung up after"},
        {"hang-up unwanted", "accept 5\nsilent 3 stay\nend\n", "x\r\n", true, 1,
         "FAILED: the bot hung up after"},
        {"staying wanted", "accept 5\nsilent 1 stay\nend\n", "x\r\n", false, 0,
         "stayed connected for 1 s"},
        {"no connection wanted", "noaccept 1\nend\n", "", false, 0, "PASSED"},
        {"unwanted connection", "noaccept 3\nend\n", "x\r\n", false, 1,
         "FAILED: the bot connected"},
        {"no connection at all", login_script({.accept_seconds = 1, .named = false}) + "end\n", "",
         false, 1, "no connection within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The configuration is empty because no bot is started here; only chatsim runs and the
        // test's socket plays the bot.
        E2eRun run(E2eOptions(c.script, ""));
        ASSERT_TRUE(run.start_chatsim());
        StandInClient client;
        if (!c.client_sends.empty()) {
            ASSERT_TRUE(client.connect(run.port()));
            ASSERT_TRUE(client.send(c.client_sends));
            if (c.hang_up_after_sending) client.hang_up();
        }
        // Ten seconds covers the longest wait in any script above, the 5 s accept.
        auto status = run.wait_chatsim(10);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, c.exit_code) << run.chatsim_output();
        EXPECT_THAT(run.chatsim_output(), HasSubstr(c.output_has));
        // Every case makes this check. The "wrong password" case sends xyzzy, so it shows that
        // even a password that does not match is kept out of the report.
        EXPECT_THAT(run.chatsim_output(), Not(HasSubstr("xyzzy"))) << "a password was shown";
    }
}

TEST(ChatsimSelfTest, SendsScriptedBytesExactly) {
    E2eRun run(
        E2eOptions("accept 5\n"
                   "send 1002 JOIN alice 0010 [STAR]\n"
                   "raw 1005 TALK a 0000 \"\\xE9\\\\\"\\r\\n\n"
                   "raw partial\n"
                   "replay @FIXTURES@/real-server-session.bin\n"
                   "send\n"
                   "send  two blanks \n"
                   "end\n",
                   ""));
    ASSERT_TRUE(run.start_chatsim());
    StandInClient client;
    ASSERT_TRUE(client.connect(run.port()));
    // Chatsim closes the connection when the script reaches its end, so the read finishes long
    // before the 10 s limit.
    std::string got = client.read_until_closed(10);
    ASSERT_TRUE(run.chatsim_passed(5));

    std::ifstream fixture(std::string(FIXTURES_DIR) + "/real-server-session.bin", std::ios::binary);
    std::string replayed((std::istreambuf_iterator<char>(fixture)),
                         std::istreambuf_iterator<char>());
    // An empty or missing fixture would let the byte comparison pass without testing replay at
    // all.
    ASSERT_FALSE(replayed.empty());
    EXPECT_EQ(got,
              "1002 JOIN alice 0010 [STAR]\r\n"
              "1005 TALK a 0000 \"\xE9\\\"\r\n"
              "partial" +
                  replayed + "\r\n" + " two blanks \r\n");
}

// Two connections, the first closed by the script's close command. The recording must hold both
// streams back to back, including the second one's unterminated tail.
TEST(ChatsimSelfTest, RecordsEveryByteOfEveryConnectionAndHidesThePassword) {
    E2eRun run(E2eOptions(login_script({.accept_seconds = 5, .password = "pw123", .named = false}) +
                              "expect/3 first\n"
                              "close\n"
                              "accept 5\n"
                              "expect/3 second\n"
                              "end\n",
                          ""));
    ASSERT_TRUE(run.start_chatsim());
    const std::string first = std::string("\x03\x04") + "Bot\r\npw123\r\nfirst\r\n";
    const std::string second = "second\r\ntail without line end";
    {
        StandInClient client;
        ASSERT_TRUE(client.connect(run.port()));
        ASSERT_TRUE(client.send(first));
        // Waiting for the close keeps the second connect from arriving before the script's second
        // accept.
        client.read_until_closed(5);
    }
    StandInClient client;
    ASSERT_TRUE(client.connect(run.port()));
    ASSERT_TRUE(client.send(second));
    client.read_until_closed(5);
    ASSERT_TRUE(run.chatsim_passed(5));

    EXPECT_EQ(run.recorded(), first + second);
    std::string echo = run.chatsim_output();
    EXPECT_THAT(echo, HasSubstr(">> \\x03\\x04Bot\n"));
    // The password line is shown as eight stars even though "pw123" has five characters.
    EXPECT_THAT(echo, HasSubstr(">> ********\n"));
    EXPECT_THAT(echo, Not(HasSubstr("pw123")));
    EXPECT_THAT(echo, HasSubstr(">> tail without line end  [no line end]\n"));
}

// A script fault or a non-loopback --bind stops chatsim with status 2 before it listens. That is
// why start_chatsim fails, yet an exit status is still there to read.
TEST(ChatsimSelfTest, RefusesBadScriptsAndNonLoopbackAddresses) {
    struct Case {
        const char* label;
        std::string script;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"unknown command", "bogus\n", {}, "line 1: unknown command 'bogus'"},
        {"expect without pattern", "accept 5\nexpect\n", {}, "line 2: usage: expect PATTERN"},
        {"pause not a number", "pause 1s\n", {}, "line 1: pause:"},
        {"bad escape", "raw a\\qb\n", {}, "line 1: raw: bad escape"},
        {"missing replay file", "replay no-such-file.bin\n", {}, "replay: cannot read"},
        {"silent demand", "silent 5 maybe\n", {}, "silent: the demand is"},
        {"accept off loopback", "accept 5 10.0.0.1\n", {}, "neither a time in seconds"},
        {"time-out on send", "send/5 x\n", {}, "only expect and login take"},
        {"bind off loopback", "end\n", {"--bind", "10.0.0.1"}, "not a loopback address: 10.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        E2eOptions options(c.script, "");
        options.chatsim_args = c.args;
        E2eRun run(options);
        EXPECT_FALSE(run.start_chatsim());
        auto status = run.wait_chatsim(5);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, 2);
        EXPECT_THAT(run.chatsim_output(), HasSubstr(c.message));
    }
}

// The next bytes chatsim sends the stand-in are `expected`, exactly.
void expect_next(StandInClient& bot, const std::string& expected) {
    // read_until_ending stops as soon as the data ends with `expected`. Extra bytes, different
    // bytes or a time-out all make the returned string differ from it, so the equality pins the
    // exact sequence.
    EXPECT_EQ(bot.read_until_ending(expected, 5), expected);
}

// The interactive mode, its keyboard driven by the test and a stand-in for
// the bot on the socket: every line chatsim sends, byte for byte.
TEST(ChatsimInteractive, TurnsTypedEventsIntoServerLinesAndAnswersTheBot) {
    // An empty script is given because, in this mode, the typed lines drive chatsim instead.
    E2eOptions options("", "");
    options.interactive = true;
    options.chatsim_timeout_s = 30;
    E2eRun run(options);
    ASSERT_TRUE(run.start_chatsim());

    // Typed before any bot is there: the two users are in the channel at
    // once, the talk waits until the bot has entered it.
    ASSERT_TRUE(
        run.type_to_chatsim("join alice SEXP ops account=5\n"
                            "join bob\n"
                            "say alice hello  there\n"));
    ASSERT_TRUE(run.wait_for_chatsim_output("-- waiting for the bot to enter its channel", 5))
        << run.chatsim_output();

    StandInClient bot;
    ASSERT_TRUE(bot.connect(run.port()));
    ASSERT_TRUE(bot.send(kLogin));
    // The welcome: the bot's name and a lobby where it is alone.
    expect_next(bot, "2010 NAME Bot\r\n1007 CHANNEL \"Chat\"\r\n1001 USER Bot 0000 [CHAT]\r\n");

    // The bot joins its channel: everyone is listed, then the held talk.
    ASSERT_TRUE(bot.send("/join Town Square\r\n"));
    expect_next(bot,
                "1007 CHANNEL \"Town Square\"\r\n"
                "1001 USER Bot 0000 [CHAT]\r\n"
                "1001 USER alice 0002 [SEXP]\r\n"
                "1001 USER bob 0000 [STAR]\r\n"
                "1005 TALK alice 0002 \"hello  there\"\r\n");

    // A whois for a known account is answered, for an unknown one not; a
    // kick without operator status changes nothing.
    ASSERT_TRUE(bot.send("/whois ALICE\r\n/whois carol\r\n/kick bob out\r\n"));
    expect_next(bot, "1018 INFO \"alice is logged on from account #5\"\r\n");
    // The ignored kick sends nothing, so the report is the only place to see it was handled.
    ASSERT_TRUE(run.wait_for_chatsim_output("the server ignores its /kick", 5))
        << run.chatsim_output();

    // Each typed line gives one server line, in order: op raises the bot to 0002, and "whois carol
    // 7" sends an account answer for a user who is not in the channel. The \t in raw becomes a
    // real tab. bogus sends nothing.
    ASSERT_TRUE(
        run.type_to_chatsim("op\n"
                            "whisper carol seen bob\n"
                            "whois carol 7\n"
                            "deop alice\n"
                            "leave bob\n"
                            "raw 1019 ERROR \"a\\tb\"\n"
                            "bogus\n"));
    expect_next(bot,
                "1009 USER Bot 0002\r\n"
                "1004 WHISPER carol 0000 \"seen bob\"\r\n"
                "1018 INFO \"carol is logged on from account #7\"\r\n"
                "1009 USER alice 0000\r\n"
                "1003 LEAVE bob 0000\r\n"
                "1019 ERROR \"a\tb\"\r\n");

    // With operator status the bot's kick makes the user leave; a rejoin
    // lists who is left and takes the bot's status away again.
    ASSERT_TRUE(bot.send("/kick alice bye\r\n/rejoin\r\n"));
    // Only the bot is listed after the rejoin: alice was kicked and bob left. The bot is listed
    // with 0000, its operator status gone.
    expect_next(bot,
                "1003 LEAVE alice 0000\r\n"
                "1007 CHANNEL \"Town Square\"\r\n"
                "1001 USER Bot 0000 [CHAT]\r\n");

    ASSERT_TRUE(run.type_to_chatsim("quit\n"));
    // Quit closes the connection without sending anything more.
    EXPECT_EQ(bot.read_until_closed(5), "");
    ASSERT_TRUE(run.chatsim_passed(5));

    std::string output = run.chatsim_output();
    for (const char* shown :
         {">> \\x03\\x04Bot\n", ">> ********\n", ">> /join Town Square\n", "## join bob\n",
          "<< 1001 USER alice 0002 [SEXP]\n", "-- no account known for carol",
          "-- alice was kicked out of the channel", "-- unknown command 'bogus'"}) {
        EXPECT_THAT(output, HasSubstr(shown));
    }
    // Stricter than the star check: "pw" may not appear anywhere in the report.
    EXPECT_THAT(output, Not(HasSubstr("pw"))) << "the password was shown";
}

// The real bot under the interactive mode, typed lines fed all at once: the
// bot comes out of the lobby into its channel, gains operator status,
// designates the owner, asks for the newcomer's account and gets it, and
// the owner's whispered shutdown ends it.
TEST(ChatsimInteractive, DrivesTheRealBotThroughItsChannel) {
    // OWNER alice makes her the one whose whispered shutdown is obeyed. TGREET's %name becomes the
    // newcomer's name.
    E2eOptions options("", "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER alice\nTGREET Hello %name!\n");
    options.interactive = true;
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    // alice and the op are typed first, so the bot finds its owner present and gains operator
    // status before bob joins.
    ASSERT_TRUE(
        run.type_to_chatsim("join alice STAR account=1\n"
                            "op\n"
                            "join bob SEXP account=2\n"));
    // "<<" marks a line chatsim sent. Waiting for bob's account answer makes sure the bot has had
    // its whois reply before it is told to shut down.
    ASSERT_TRUE(
        run.wait_for_chatsim_output("<< 1018 INFO \"bob is logged on from account #2\"", 20))
        << run.chatsim_output();
    ASSERT_TRUE(run.type_to_chatsim("whisper alice shutdown\n"));
    auto status = run.wait_bot(15);
    ASSERT_TRUE(status.has_value()) << run.chatsim_output();
    EXPECT_EQ(status->describe(), "exit code 0");
    run.close_chatsim_input();
    ASSERT_TRUE(run.chatsim_passed(5));

    // The bot leaves the lobby for its configured channel and designates the owner. It asks for
    // bob's account, and then greets him.
    EXPECT_TRUE(
        wire_matches(wire_lines_after_login(run.recorded()), {
                                                                 "/away [ Corvane BoT v 1.0 ] \r\n",
                                                                 "/join Lobby\r\n",
                                                                 "/designate alice\r\n",
                                                                 "/whois bob\r\n",
                                                                 "Hello bob!\r\n",
                                                             }));
    // bob's record now carries the account #2 from the whois answer and comes first as the most
    // recently seen. alice is stored as M.
    EXPECT_EQ(mask_times(run.read_file("database.txt")), "G [T] #2 *bob\nM [T] *alice\n");
}

// A 1 s run time-out against a 30 s accept ends chatsim with status 3, well within the 5 s wait.
TEST(ChatsimSelfTest, TheRunTimeOutStopsItWithStatus3) {
    E2eOptions options("accept 30\nend\n", "");
    options.chatsim_timeout_s = 1;
    E2eRun run(options);
    ASSERT_TRUE(run.start_chatsim());
    auto status = run.wait_chatsim(5);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 3);
    EXPECT_THAT(run.chatsim_output(), HasSubstr("the run's time-out was reached"));
}

}  // namespace
}  // namespace channelbot::e2e
