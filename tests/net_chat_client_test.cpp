/*
 * Tests ChatClient against fake network, console, clock and sleeper: logging in, walking the ring
 * of server entries in order, reporting how each connection attempt ended, and the session loop.
 * The loop frames received bytes into lines, drops lines that do not start with a digit, hands
 * each event to a SessionHandler, gives up on a silent server and sends lines typed at the
 * console. ClientFixture wires Log and Output over the fakes and owns the client; SessionFixture
 * also connects to one scripted host. Sessions that would run on are ended by requesting exit from
 * the fake network's on_idle hook.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/chat_client.h"
#include "net/server_address.h"
#include "support/event_text.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeNetwork;
using testing::FakeServices;

// Records what the session handed on: each event as event_text writes it.
class RecordingHandler : public SessionHandler {
  public:
    // Counts and records of what the session handed on, compared by the tests afterwards.
    std::vector<std::string> calls;
    int ticks = 0;
    int passes_between = 0;
    int pass_ends = 0;

    void on_event(const ServerEvent& e) override { calls.push_back(testing::event_text(e)); }
    void on_received() override {}
    void on_tick() override { ++ticks; }
    void on_pass_end() override { ++pass_ends; }
    void between_passes() override { ++passes_between; }
};

// Members are initialised in declaration order, and each of log, out and client takes references
// to those declared before it, so this order has to stay.
struct ClientFixture {
    FakeServices fakes;
    Log log{fakes.console, fakes.files, fakes.clock};
    Output out{log, fakes.sleeper, fakes.network, fakes.stop};
    ExitRequest exit;
    ChatClient client{fakes.services(), log, out, exit};
    RecordingHandler handler;
    std::vector<std::string> ring;

    void configure(std::vector<std::string> servers) {
        ring = std::move(servers);
        client.set_login_name("Bot");
    }
    // 6112 is the port used for entries that name none, as the IPv6 cases show.
    bool connect() { return client.connect_next_server(ring, 6112); }
    void run_session() { client.run_session(handler); }
    // operator[] creates a host with default settings when the name is new, so host("alpha") alone
    // makes the host exist.
    FakeNetwork::Host& host(const std::string& name) {
        auto& h = fakes.network.hosts[name];
        return h;
    }
};

TEST(Login, SendsControlBytesNameAndPasswordButShowsNoPassword) {
    ClientFixture f;
    f.configure({"alpha"});
    f.host("alpha").close_after_script = false;
    f.log.set_log_file("bot.log");
    ASSERT_TRUE(f.connect());
    f.client.login("secret");
    // The name line begins with two control bytes; each login line ends with CR LF.
    EXPECT_EQ(f.fakes.network.all_sent(), std::string("\x03\x04") + "Bot\r\nsecret\r\n");
    // The password reaches the network only: the console echo shows the name line but neither the
    // console nor the log file holds the password.
    EXPECT_EQ(f.fakes.console.output.find("secret"), std::string::npos);
    EXPECT_EQ(f.fakes.files.files["bot.log"].find("secret"), std::string::npos);
    EXPECT_NE(f.fakes.console.output.find(std::string("\x03\x04") + "Bot\r\n"), std::string::npos);
    // A pause after each login line: 7 bytes, then 8 bytes.
    EXPECT_EQ(f.fakes.sleeper.pauses, (std::vector<std::uint32_t>{1675, 1700}));
}

TEST(ServerRing, AttemptsWalkTheRingInFileOrderWhetherTheyFailOrNot) {
    ClientFixture f;
    f.configure({"alpha", "beta", "gamma"});
    f.host("alpha").accepts = false;
    f.host("beta").accepts = false;
    f.host("gamma").accepts = false;
    // Each failed attempt moves on to the next entry and wraps after the last, so five attempts
    // end on beta, which the session keeps as its server.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(f.connect());
    EXPECT_EQ(f.fakes.network.attempts,
              (std::vector<std::string>{"alpha", "beta", "gamma", "alpha", "beta"}));
    EXPECT_EQ(f.client.session().server, "beta");
    EXPECT_NE(
        f.fakes.console.output.find("Could not connect to alpha port 6112: Connection refused\n"),
        std::string::npos);
}

TEST(ServerRing, ANewRingIsWalkedFromItsStart) {
    ClientFixture f;
    f.configure({"alpha", "beta"});
    f.host("alpha").accepts = false;
    f.host("beta").accepts = false;
    EXPECT_FALSE(f.connect());
    // restart_ring makes the next attempt start again from the ring's first entry.
    f.client.restart_ring();
    EXPECT_FALSE(f.connect());
    EXPECT_EQ(f.fakes.network.attempts, (std::vector<std::string>{"alpha", "alpha"}));
}

// The handler is told of every pass: between two passes, and at every end
// of one, the session's end included.
TEST(SessionLoop, EveryPassEndsAndPassesAreSeparated) {
    ClientFixture f;
    f.configure({"up"});
    f.host("up").sessions = {{"2010 NAME Bot\r\n", "1018 INFO \"hi\"\r\n"}};
    f.host("up").close_after_script = false;
    ASSERT_TRUE(f.connect());
    int idle = 0;
    // Counts idle passes and asks for exit on the second.
    f.fakes.network.on_idle = [&] {
        if (++idle == 2) f.exit.request(0);
    };
    f.run_session();
    // Two passes with a line each, one idle pass; the exit ends the second
    // idle pass before its tick.
    EXPECT_EQ(f.handler.passes_between, 3);
    EXPECT_EQ(f.handler.pass_ends, 4);
}

TEST(ServerRing, EveryAttemptSaysHowItEnded) {
    struct Case {
        const char* label;
        bool resolves, accepts;
        // open_failures is how many socket creations fail before one succeeds.
        int open_failures;
        std::string shown;
    } cases[] = {
        {"connected", true, true, 0, "Connecting to h...\nConnected to h port 6112\n"},
        {"refused: the port and the reason", true, false, 0,
         "Connecting to h...\nCould not connect to h port 6112: Connection refused\n"},
        {"no address", false, true, 0, "Connecting to h...\nCouldn't resolve hostname for h\n"},
        {"no socket", true, true, 1,
         "Connecting to h...\nGot invalid socket number trying to connect to h\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClientFixture f;
        f.configure({"h"});
        f.host("h").resolves = c.resolves;
        f.host("h").accepts = c.accepts;
        f.fakes.network.open_failures = c.open_failures;
        (void)f.connect();
        EXPECT_EQ(f.fakes.console.output, c.shown);
    }
}

TEST(ServerRing, EntriesWithPortsOfTheirOwnAndIpv6Addresses) {
    using Family = NetAddress::Family;
    struct Case {
        const char* label;
        const char* entry;
        // families are the address kinds the host resolves to, in order; refused lists the kinds
        // that refuse connections.
        std::vector<Family> families;  // of the host the entry names
        std::set<Family> refused;
        bool connects;
        std::uint16_t port;  // the port of the last attempt
        std::vector<std::string> addresses;
        std::string shown;
    };
    const Case cases[] = {
        {"host:port",
         "h:7000",
         {Family::ipv4},
         {},
         true,
         7000,
         {"192.0.2.1"},
         "Connecting to h...\nConnected to h port 7000\n"},
        {"an IPv6 address takes PORT",
         "::1",
         {Family::ipv6},
         {},
         true,
         6112,
         {"2001:db8::1"},
         "Connecting to ::1...\nConnected to ::1 port 6112\n"},
        {"[IPv6]:port",
         "[::1]:7001",
         {Family::ipv6},
         {},
         true,
         7001,
         {"2001:db8::1"},
         "Connecting to ::1...\nConnected to ::1 port 7001\n"},
        {"a name's IPv6 address refuses: its IPv4 one is tried next",
         "dual",
         {Family::ipv6, Family::ipv4},
         {Family::ipv6},
         true,
         6112,
         {"2001:db8::1", "192.0.2.2"},
         "Connecting to dual...\n"
         "Could not connect to dual (2001:db8::1) port 6112: Connection refused\n"
         "Connected to dual (192.0.2.2) port 6112\n"},
        {"every address refuses",
         "dual:5",
         {Family::ipv6, Family::ipv4},
         {Family::ipv6, Family::ipv4},
         false,
         5,
         {"2001:db8::1", "192.0.2.2"},
         "Connecting to dual...\n"
         "Could not connect to dual (2001:db8::1) port 5: Connection refused\n"
         "Could not connect to dual (192.0.2.2) port 5: Connection refused\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClientFixture f;
        f.configure({c.entry});
        // The fake host is keyed by the parsed host: "[::1]:7001" gives "::1" and "dual:5" gives
        // "dual".
        const std::string host = parse_server_entry(c.entry)->host;
        f.host(host).families = c.families;
        f.host(host).refused_families = c.refused;
        f.host(host).close_after_script = false;
        EXPECT_EQ(f.connect(), c.connects);
        EXPECT_EQ(f.fakes.network.last_port, c.port);
        EXPECT_EQ(f.fakes.network.attempted_addresses, c.addresses);
        EXPECT_EQ(f.fakes.console.output, c.shown);
        // The server command names the entry as written.
        EXPECT_EQ(f.client.session().server, c.entry);
    }
}

TEST(ServerRing, DottedNumbersAreConvertedWithoutALookup) {
    struct Case {
        const char* host;
        bool looked_up;
    };
    // Digits and dots alone, even the five parts of "1.2.3.4.5", skip the lookup; a trailing
    // letter or a name needs one.
    for (Case c : {Case{"10.0.0.1", false}, Case{"1.2.3.4.5", false}, Case{"10.0.0.1a", true},
                   Case{"chat.example", true}}) {
        SCOPED_TRACE(c.host);
        ClientFixture f;
        f.configure({c.host});
        f.connect();
        EXPECT_EQ(!f.fakes.network.resolved.empty(), c.looked_up);
    }
}

TEST(ServerRing, SocketThatCannotBeCreatedIsReported) {
    ClientFixture f;
    f.configure({"alpha"});
    f.host("alpha");
    // Socket creation fails once, so the only attempt fails before connecting.
    f.fakes.network.open_failures = 1;
    EXPECT_FALSE(f.connect());
    EXPECT_NE(f.fakes.console.output.find("Got invalid socket number trying to connect to alpha\n"),
              std::string::npos);
}

// Runs one session against a single host whose script is `chunks`.
struct SessionFixture : ClientFixture {
    // close says whether the host closes the connection after its script; the result of connect is
    // not checked here.
    explicit SessionFixture(std::deque<std::string> chunks, bool close = true) {
        configure({"h"});
        host("h").sessions = {std::move(chunks)};
        host("h").close_after_script = close;
        connect();
    }
};

TEST(SessionLoop, LinesAreFramedAcrossReceivesAndDispatchedInOrder) {
    // A line ends in the next chunk ("\r" then "\n"), and "1005 TALK" is split in the middle; the
    // JOIN flags "0010" come out as 16, read as hexadecimal.
    SessionFixture f(
        {"1002 JOIN a 0010 [CHAT]\r\n1003 LEAVE a 0000\r", "\n1005 TA", "LK b 0 \"hi\"\r\n"});
    f.run_session();
    EXPECT_EQ(f.handler.calls,
              (std::vector<std::string>{"join|a|16|chat", "leave|a|0", "talk|b|hi"}));
}

TEST(SessionLoop, LinesNotBeginningWithADigitAreDropped) {
    // The prompt line, the empty lines and the one starting with a space are all dropped.
    SessionFixture f({"Username: guardbot\r\n\r\n\n x\n1018 INFO \"ok\"\r\n"});
    f.run_session();
    EXPECT_EQ(f.handler.calls, (std::vector<std::string>{"info|ok"}));
}

TEST(SessionLoop, EveryLineIsHandedOnAsItsEventTheNameAlsoKeptByTheSession) {
    // An unknown code is handed on as "unknown" and a JOIN with an empty name as "nameless"; the
    // NAME line changes own_name, while login_name keeps the name set before connecting.
    SessionFixture f(
        {"1016 X y 0\r\n1007 CHANNEL \"Clan Hall\"\r\n2010 NAME Bot#2\r\n"
         "1002 JOIN  0010 [CHAT]\r\n"});
    f.run_session();
    EXPECT_EQ(f.handler.calls, (std::vector<std::string>{"unknown|1016", "channel|Clan Hall",
                                                         "name|Bot#2", "nameless|1002"}));
    EXPECT_EQ(f.client.session().own_name, "Bot#2");
    EXPECT_EQ(f.client.session().login_name, "Bot");
}

TEST(SessionLoop, ALineOf2047BytesIsReceivedWhole) {
    // The line is 2047 bytes and its line feed makes 2048; the TALK text in the event is cut to
    // 255 characters.
    std::string text(2047 - 20, 'q');
    std::string line = "1005 TALK b 0 \"" + text;
    line.resize(2047, 'q');
    SessionFixture f({line + "\n"});
    f.run_session();
    ASSERT_EQ(f.handler.calls.size(), 1u);
    EXPECT_EQ(f.handler.calls[0], "talk|b|" + std::string(255, 'q'));
}

TEST(SessionLoop, AFullBufferWithoutLineFeedEndsTheSession) {
    // The next bytes find no room left to receive into.
    SessionFixture f({std::string(2048, '1'), "\n"}, /*close=*/false);
    f.run_session();
    EXPECT_TRUE(f.handler.calls.empty());
    EXPECT_NE(f.fakes.console.output.find(
                  "The server sent a line of more than 2048 bytes; dropping the connection\n"),
              std::string::npos);
}

TEST(SessionLoop, ServerClosingMidLineEndsTheSessionWithoutDispatch) {
    // The server closes before a line feed, so the partial line is never handed on.
    SessionFixture f({"1005 TALK b 0 \"unfinished"});
    f.run_session();
    EXPECT_TRUE(f.handler.calls.empty());
    EXPECT_NE(f.fakes.console.output.find("The server closed the connection\n"), std::string::npos);
}

TEST(SessionLoop, ASilentServerIsGivenUpAfter180IdlePasses) {
    SessionFixture f({}, /*close=*/false);
    f.run_session();
    EXPECT_NE(f.fakes.console.output.find("Server stopped responding...reconnecting...\r\n"),
              std::string::npos);
    // 180 passes tick; the 181st ends the session before its tick.
    EXPECT_EQ(f.handler.ticks, 180);
}

TEST(SessionLoop, OnlyDispatchedLinesKeepTheSessionAlive) {
    SessionFixture f({}, /*close=*/false);
    int idle = 0;
    auto* conn = f.fakes.network.connections.back().get();
    f.fakes.network.on_idle = [&] {
        ++idle;
        // A prompt line every pass does not count as a dispatched line.
        if (idle < 400) conn->incoming.push_back("no digit here\r\n");
    };
    f.run_session();
    EXPECT_NE(f.fakes.console.output.find("Server stopped responding"), std::string::npos);
}

TEST(ConsoleInput, ATypedLineGoesOutWithCrLf) {
    SessionFixture f({}, /*close=*/false);
    // The carriage return ends the typed line; it goes out with CR LF and is echoed on the
    // console.
    f.fakes.console.type("hello\r");
    int passes = 0;
    f.fakes.network.on_idle = [&] {
        if (++passes == 3) f.exit.request(0);
    };
    f.run_session();
    EXPECT_EQ(f.fakes.network.connections.back()->sent, "hello\r\n");
    EXPECT_NE(f.fakes.console.output.find("hello\r\n"), std::string::npos);
}

TEST(ConsoleInput, A1001CharacterLineIsSentWithALineFeedAlone) {
    SessionFixture f({}, /*close=*/false);
    // Of the 1001 typed 'k's only 255 are sent; "rest" follows as a line of its own.
    f.fakes.console.type(std::string(1001, 'k') + "rest\r");
    int passes = 0;
    f.fakes.network.on_idle = [&] {
        if (++passes == 2) f.exit.request(0);
    };
    f.run_session();
    const std::string sent = f.fakes.network.connections.back()->sent;
    // Cut at the server's line cap, ended by the line feed alone.
    EXPECT_EQ(sent, std::string(255, 'k') + "\n" + "rest\r\n");
}

}  // namespace
}  // namespace channelbot
