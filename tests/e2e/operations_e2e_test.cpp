// The operator's view of the real binary: --check's statuses, -h, the root
// warning, a start from the background of an interactive shell, and the
// simulator's --help.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kLoginOnly = login_script({.named = false}) + "end\n";

TEST(OperationsE2e, CheckExitsZeroWithWarningsAnd255WhenTheBotWouldRefuse) {
    struct Case {
        const char* label;
        std::string config;
        std::string database;  // "" means none
        int code;
        std::string output;
    };
    const std::string good = "SERVER 127.0.0.1\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n";
    const Case cases[] = {
        {"warnings only: the bot would start",
         "\xEF\xBB\xBF" + good +
             "BANCHAT off\nTIMEKICK thirty\nSEVRER x\nPASS pw extra\nWHISPERBACK whoami\n",
         "G [01BEBBC6 89A28200] *a\ngarbage\nx [01BEBBC6 89A28200] *b\n", 0,
         "config.txt:1: the file starts with a UTF-8 byte-order mark; it is skipped\n"
         "config.txt:6: BANCHAT takes no value; the words after it are ignored and the setting "
         "is on\n"
         "config.txt:7: TIMEKICK is not a whole number of minutes; the bot reads it as 0 (off)\n"
         "config.txt:8: SEVRER is not a key (did you mean SERVER?); the line is ignored\n"
         "config.txt:9: PASS takes one word; the words after it are ignored\n"
         "config.txt:9: PASS given again; line 9 replaces line 3\n"
         "config.txt:10: WHISPERBACK whoami is not a command; the entry changes nothing\n"
         "config.txt:11: LOGFILE missing-folder/bot.log cannot be written (its folder is missing "
         "or not writable); nothing would be logged\n"
         "database.txt:2: damaged line (no time stamp in brackets), it would be skipped\n"
         "database.txt:3: status letter 'x' is read as Banned\n"
         "no mail.txt yet: the first botmail writes one\n"
         "10 warnings: the bot would start\n"},
        {"an over-long CHAN and a CHAN of blanks: the bot would refuse",
         good + "CHAN " + std::string(128, 'c') + "\nCHAN  \n", "", 255,
         "config.txt:6: CHAN is longer than 127 characters\n"
         "config.txt:7: CHAN has only blanks: the channel's name is empty\n"
         "2 faults, 0 warnings: the bot would not start\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string config = c.config;
        if (c.code == 0) config += "LOGFILE missing-folder/bot.log\n";
        ASSERT_TRUE(dir.write("config.txt", config));
        if (!c.database.empty()) {
            ASSERT_TRUE(dir.write("database.txt", c.database));
        }
        OneShotResult r = run_bot_once(dir, {"--check"}, 10);
        ASSERT_TRUE(r.status.has_value()) << r.output;
        EXPECT_EQ(r.status->describe(), "exit code " + std::to_string(c.code)) << r.output;
        EXPECT_EQ(r.output, c.output);
    }
}

TEST(OperationsE2e, ShortHelpIsTheLongOneAndNamesTheExitStatuses) {
    ScratchDir dir;
    OneShotResult shorter = run_bot_once(dir, {"-h"}, 10);
    OneShotResult longer = run_bot_once(dir, {"--help"}, 10);
    ASSERT_TRUE(shorter.status && longer.status);
    EXPECT_EQ(shorter.status->describe(), "exit code 0");
    EXPECT_EQ(shorter.output, longer.output);
    EXPECT_THAT(shorter.output, HasSubstr("3 another bot runs in this folder"));
    EXPECT_THAT(shorter.output, HasSubstr("255 a configuration fault"));
}

TEST(OperationsE2e, MissingServerIsNamedAtRunTime) {
    ScratchDir dir;
    ASSERT_TRUE(dir.write("config.txt", "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n"));
    OneShotResult r = run_bot_once(dir, {}, 20);
    ASSERT_TRUE(r.status.has_value()) << r.output;
    EXPECT_EQ(r.status->describe(), "exit code 255");
    // NAME, PASS and CHAN are there: the advice about them would mislead.
    EXPECT_EQ(r.output, "Started channelbot " CHANNELBOT_VERSION " in " +
                            std::filesystem::canonical(dir.path()).string() +
                            "\n"
                            "config.txt: SERVER is missing\n");
}

TEST(OperationsE2e, RootGetsOneWarningLineAndTheBotStillRuns) {
    E2eRun run({std::string(kLoginOnly), "NAME Bot\nPASS pw\nCHAN Lobby\nLOGFILE bot.log\n"});
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    run.stop_bot();
    const std::string warning = "Warning: running as root; give the bot a user of its own\n";
    const std::string console = run.console();
    if (::geteuid() == 0) {
        ASSERT_THAT(console, HasSubstr(warning));
        EXPECT_EQ(console.find(warning), console.rfind(warning));
        EXPECT_THAT(run.read_file("bot.log"), HasSubstr(warning));
    } else {
        EXPECT_THAT(console, ::testing::Not(HasSubstr(warning)));
    }
}

// An interactive shell on a pseudo-terminal, with job control: what the
// operator has when typing "channelbot &".
class PtyShell {
  public:
    bool start() {
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return true;
    }
    ~PtyShell() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool type(const std::string& keys) {
        return ::write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    // Reads what the terminal shows for a while, so that it never blocks.
    void drain(std::chrono::milliseconds span) {
        auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[512];
                ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) return;
                shown_.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    const std::string& shown() const { return shown_; }

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
};

// Process state letter from /proc ('T' when stopped by the terminal).
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST(OperationsE2e, StartedInTheBackgroundOfAnInteractiveShellItConnects) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
    E2eRun run({std::string(kLoginOnly), ""});
    ASSERT_TRUE(run.start_chatsim());
    {
        std::ofstream config(run.dir() / "config.txt");
        config << "SERVER 127.0.0.1\nPORT " << run.port() << "\nNAME Bot\nPASS pw\nCHAN Lobby\n";
    }
    PtyShell shell;
    ASSERT_TRUE(shell.start());
    // The bot is the shell's child, not ours: ended by its id on every way out.
    const std::filesystem::path pid_path = run.dir() / "bot.pid";
    struct KillBot {
        std::filesystem::path path;
        ~KillBot() {
            pid_t pid = 0;
            std::ifstream(path) >> pid;
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    } kill_bot{pid_path};
    shell.drain(std::chrono::milliseconds(300));
    // Standard input stays the terminal; the output goes to a file to be read.
    ASSERT_TRUE(shell.type("cd '" + run.dir().string() + "'\n"));
    ASSERT_TRUE(
        shell.type(std::string("'") + CHANNELBOT_BINARY +
                   "' >console.txt 2>&1 & echo $! >bot.pid.tmp && mv bot.pid.tmp bot.pid\n"));
    pid_t bot = 0;
    for (int i = 0; i < 100 && bot <= 0; ++i) {
        shell.drain(std::chrono::milliseconds(100));
        std::ifstream(pid_path) >> bot;
    }
    ASSERT_GT(bot, 0) << shell.shown();

    auto passed = run.chatsim_passed(30);
    const char state = process_state(bot);
    shell.drain(std::chrono::milliseconds(200));
    EXPECT_TRUE(passed) << shell.shown();
    EXPECT_NE(state, 'T') << "stopped by the terminal";
    EXPECT_THAT(run.console(), HasSubstr("Connecting to 127.0.0.1..."));
}

TEST(OperationsE2e, ChatsimHelpPrintsItsUsage) {
    ScratchDir dir;
    ChildProcess sim;
    ChildProcess::Spec spec;
    spec.argv = {CHATSIM_BINARY, "--help"};
    spec.cwd = dir.path();
    spec.output = dir.path() / "out.txt";
    std::string error;
    ASSERT_TRUE(sim.start(spec, error)) << error;
    auto status = sim.wait_for(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->describe(), "exit code 0");
    EXPECT_THAT(dir.read("out.txt"), StartsWith("Usage: chatsim"));
}

// While nobody types, interactive chatsim sends null events, and the bot
// keeps its one session well past the 180 silent seconds after which it
// would give up (its clock runs ten times faster here; the keep-alive comes
// every real second, ten of its seconds).
TEST(OperationsE2e, InteractiveChatsimKeepsAQuietBotsSessionAlive) {
    E2eOptions options("", "NAME Bot\nPASS pw\nCHAN Lobby\n");
    options.interactive = true;
    options.chatsim_args = {"--keep-alive", "1"};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    // With company and operator status the bot has nothing to say.
    ASSERT_TRUE(run.type_to_chatsim("join alice\nop\n"));
    ASSERT_TRUE(run.wait_for_chatsim_output("operator status", 20)) << run.chatsim_output();
    // 22 real seconds are 220 of the bot's: without the null events it
    // would have hung up and come back as connection 2.
    std::this_thread::sleep_for(std::chrono::seconds(22));
    const std::string output = run.chatsim_output();
    EXPECT_THAT(output, HasSubstr("<< 2000 NULL"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("connection 2")));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("the bot closed connection")));
    EXPECT_TRUE(run.bot_running());
}

// What a command prints on its standard output, and its exit status.
std::pair<std::string, int> run_command(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {out, -1};
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The install rules, run as make install runs them (stripped, with a
// DESTDIR), put the program, the simulator, the manual page, the example
// configuration and a unit that names the installed program in place.
TEST(OperationsE2e, InstallPutsEveryPieceInPlace) {
    ScratchDir dir;
    const std::string build_dir = std::filesystem::path(CHANNELBOT_BINARY).parent_path().string();
    auto [output, code] = run_command("DESTDIR='" + dir.path().string() + "' cmake --install '" +
                                      build_dir + "' --prefix /opt/cb --strip 2>&1");
    ASSERT_EQ(code, 0) << output;
    const std::filesystem::path root = dir.path() / "opt/cb";
    for (const char* file :
         {"bin/channelbot", "bin/channelbot-chatsim", "share/man/man1/channelbot.1",
          "share/man/man1/channelbot-chatsim.1", "share/channelbot/examples/config.txt",
          "share/channelbot/examples/channelbot.service",
          "share/channelbot/examples/channelbot@.service", "share/doc/channelbot/NEWS.md"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(root / file)) << file;
    }
    for (const char* program : {"bin/channelbot", "bin/channelbot-chatsim"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(::access((root / program).c_str(), X_OK), 0);
        // Stripped: no debug information (where readelf is there to tell).
        auto [sections, readelf] = run_command("readelf -S '" + (root / program).string() +
                                               "' 2>/dev/null | grep -c '\\.debug_'");
        if (readelf != 127) {
            EXPECT_EQ(sections, "0\n");
        }
    }
    std::ifstream unit_file(root / "share/channelbot/examples/channelbot.service");
    const std::string unit((std::istreambuf_iterator<char>(unit_file)),
                           std::istreambuf_iterator<char>());
    // The bot's own check decides: a failed ExecStartPre would be restarted
    // for ever, the main process's 255 is not.
    EXPECT_THAT(unit, ::testing::Not(HasSubstr("\nExecStartPre=")));
    EXPECT_THAT(unit, HasSubstr("\nType=notify\nNotifyAccess=main\n"));
    EXPECT_THAT(unit, HasSubstr("\nRestartPreventExitStatus=255\n"));
    EXPECT_THAT(unit, HasSubstr("\nExecStart=/opt/cb/bin/channelbot\n"));
    EXPECT_THAT(unit, HasSubstr("\nExecReload=/bin/kill -HUP $MAINPID\n"));
    EXPECT_THAT(unit, ::testing::Not(HasSubstr("/usr/local/")));

    // The template: one bot per channel, each in its own folder, confined
    // as the single unit is.
    std::ifstream template_file(root / "share/channelbot/examples/channelbot@.service");
    const std::string template_unit((std::istreambuf_iterator<char>(template_file)),
                                    std::istreambuf_iterator<char>());
    EXPECT_THAT(template_unit, HasSubstr("\nExecStart=/opt/cb/bin/channelbot\n"));
    EXPECT_THAT(template_unit, HasSubstr("\nStateDirectory=channelbot/%i\n"));
    EXPECT_THAT(template_unit, HasSubstr("\nWorkingDirectory=/var/lib/channelbot/%i\n"));
    EXPECT_THAT(template_unit, ::testing::Not(HasSubstr("/usr/local/")));
    // Every line of the single unit's [Service] section but the folder's
    // two is the template's too.
    const std::string service = unit.substr(unit.find("[Service]"));
    std::istringstream lines(service);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("StateDirectory=", 0) == 0 || line.rfind("WorkingDirectory=", 0) == 0)
            continue;
        EXPECT_THAT(template_unit, HasSubstr(line + "\n")) << line;
    }
}

// A unit copied to the system's unit folder by an earlier version is not
// changed by an upgrade: the install says so when it differs from the
// example it puts in place, and is silent when it does not.
TEST(OperationsE2e, InstallSaysWhenTheUnitInUseDiffers) {
    ScratchDir dir;
    const std::string build_dir = std::filesystem::path(CHANNELBOT_BINARY).parent_path().string();
    ASSERT_TRUE(std::filesystem::create_directory(dir.path() / "units"));
    // The single unit as 1.0.0 left it in use; the template as this
    // version installs it.
    std::ifstream example(std::string(SOURCE_DIR) + "/examples/channelbot@.service");
    std::string template_unit((std::istreambuf_iterator<char>(example)),
                              std::istreambuf_iterator<char>());
    for (std::size_t at; (at = template_unit.find("/usr/local/")) != std::string::npos;)
        template_unit.replace(at, 11, "/opt/cb/");
    ASSERT_TRUE(dir.write("units/channelbot@.service", template_unit));
    ASSERT_TRUE(dir.write("units/channelbot.service",
                          "[Service]\nType=simple\nExecStartPre=/opt/cb/bin/channelbot --check\n"
                          "ExecStart=/opt/cb/bin/channelbot\n"));
    auto [output, code] =
        run_command("DESTDIR='" + (dir.path() / "stage").string() + "' CHANNELBOT_UNIT_DIR='" +
                    (dir.path() / "units").string() + "' cmake --install '" + build_dir +
                    "' --prefix /opt/cb 2>&1");
    ASSERT_EQ(code, 0) << output;
    const std::string units = (dir.path() / "units").string();
    EXPECT_THAT(output, HasSubstr("channelbot: " + units +
                                  "/channelbot.service differs from the unit this version "
                                  "installs as /opt/cb/share/channelbot/examples/"
                                  "channelbot.service; /opt/cb/share/doc/channelbot/NEWS.md says "
                                  "what changed. Compare them with: diff -u " +
                                  units +
                                  "/channelbot.service "
                                  "/opt/cb/share/channelbot/examples/channelbot.service\n"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("channelbot@.service differs")));
}

// Both units are ones systemd takes (checked where systemd-analyze is
// installed), with the program they name being the one built here.
TEST(OperationsE2e, SystemdAcceptsBothUnits) {
    if (run_command("command -v systemd-analyze >/dev/null 2>&1").second != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    ScratchDir dir;
    for (const auto& [source, name] :
         {std::pair{"channelbot.service", "channelbot.service"},
          std::pair{"channelbot@.service", "channelbot@lobby.service"}}) {
        SCOPED_TRACE(name);
        std::ifstream example(std::string(SOURCE_DIR) + "/examples/" + source);
        std::string unit((std::istreambuf_iterator<char>(example)),
                         std::istreambuf_iterator<char>());
        const std::string installed = "/usr/local/bin/channelbot";
        const std::size_t at = unit.find(installed);
        ASSERT_NE(at, std::string::npos);
        unit.replace(at, installed.size(), CHANNELBOT_BINARY);
        ASSERT_TRUE(dir.write(name, unit));
        auto [output, code] =
            run_command("systemd-analyze verify '" + (dir.path() / name).string() + "' 2>&1");
        EXPECT_EQ(code, 0) << output;
        EXPECT_EQ(output, "");
    }
}

// The manual page is the reference: every configuration key, every command
// and every exit status is in it.
TEST(OperationsE2e, ManualPageNamesEveryKeyCommandAndExitStatus) {
    std::ifstream page_file(std::string(SOURCE_DIR) + "/docs/channelbot.1");
    const std::string page((std::istreambuf_iterator<char>(page_file)),
                           std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    for (const char* key : {"SERVER",      "PORT",          "NAME",
                            "PASS",        "CHAN",          "OWNER",
                            "LOGFILE",     "CHANNELBOTS",   "AWAY",
                            "TGREET",      "GUESTMSG",      "REGULARMSG",
                            "OPERATORMSG", "MASTERMSG",     "TIMEKICK",
                            "AUTOPURGE",   "SAVEDELAY",     "IGNOREGUESTS",
                            "BANCHAT",     "BANDIABLODEMO", "BANUNKNOWNPRODUCT",
                            "TAGBAN",      "WHISPERBACK",   "TALKBACK",
                            "COMMAND",     "METRICSFILE"}) {
        EXPECT_THAT(page, HasSubstr(std::string(".B ") + key + "\n")) << key;
    }
    for (const char* command :
         {"help",      "iam",      "notmynick", "seen",      "allseen", "whois",  "who",
          "operators", "regulars", "tagban",    "server",    "say",     "about",  "kick",
          "ban",       "unban",    "killuser",  "designate", "promote", "demote", "meeting",
          "mail",      "resign",   "reload",    "rehash",    "shutdown"}) {
        EXPECT_THAT(page, HasSubstr(std::string(".B ") + command + "\n")) << command;
    }
    for (const char* status : {"0", "1", "2", "3", "255", "130", "143"}) {
        EXPECT_THAT(page, HasSubstr(std::string(".B ") + status + "\n")) << status;
    }
    EXPECT_THAT(page, HasSubstr("SIGHUP"));
    EXPECT_THAT(page, HasSubstr(".B \\-\\-report\n"));
}

// The simulator's page describes every option its --help lists and every
// command of its interactive mode, and --help points at the page.
TEST(OperationsE2e, SimulatorManualPageNamesEveryOptionAndCommand) {
    std::ifstream page_file(std::string(SOURCE_DIR) + "/docs/channelbot-chatsim.1");
    const std::string page((std::istreambuf_iterator<char>(page_file)),
                           std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    auto [help, code] = run_command(std::string("'") + CHATSIM_BINARY + "' --help");
    ASSERT_EQ(code, 0) << help;
    EXPECT_THAT(help, HasSubstr("man channelbot-chatsim"));
    std::size_t options = 0;
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at)) {
        std::size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        const std::string option = help.substr(at + 2, end - at - 2);
        at = end;
        ++options;
        // The page writes each hyphen as "\-".
        std::string written = "\\-\\-";
        for (char c : option) written += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_THAT(page, HasSubstr(written)) << option;
    }
    EXPECT_GE(options, 13u);
    for (const char* command : {"join", "leave", "say", "whisper", "op", "deop", "whois", "raw",
                                "pause", "who", "help", "quit"}) {
        // Set in bold where it is described (".B who", ".BI join NAME"), or
        // inside an alternating line (`.BR op " [NAME], " deop`).
        EXPECT_THAT(page,
                    ::testing::ContainsRegex(std::string("(\\.B[IR]? |\" )") + command + "( |\n)"))
            << command;
    }
}

// The shipped unit stays well confined: "systemd-analyze security" rates it
// 3.0 or lower (checked where systemd-analyze is installed).
TEST(OperationsE2e, ServiceUnitExposureIsAtMostThree) {
    if (run_command("command -v systemd-analyze >/dev/null 2>&1").second != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    auto [output, code] = run_command(std::string("systemd-analyze security --offline=true '") +
                                      SOURCE_DIR + "/examples/channelbot.service' 2>&1");
    const std::string marker = "Overall exposure level for channelbot.service: ";
    const std::size_t at = output.find(marker);
    ASSERT_NE(at, std::string::npos) << output;
    const double level = std::strtod(output.c_str() + at + marker.size(), nullptr);
    EXPECT_LE(level, 3.0) << output.substr(at);

    // The template's instances are confined no less.
    ScratchDir dir;
    std::ifstream example(std::string(SOURCE_DIR) + "/examples/channelbot@.service");
    ASSERT_TRUE(dir.write(
        "channelbot@lobby.service",
        std::string((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>())));
    auto [instance, instance_code] =
        run_command("systemd-analyze security --offline=true '" +
                    (dir.path() / "channelbot@lobby.service").string() + "' 2>&1");
    const std::string instance_marker = "Overall exposure level for channelbot@lobby.service: ";
    const std::size_t instance_at = instance.find(instance_marker);
    ASSERT_NE(instance_at, std::string::npos) << instance;
    EXPECT_LE(std::strtod(instance.c_str() + instance_at + instance_marker.size(), nullptr), level)
        << instance.substr(instance_at);
}

}  // namespace
}  // namespace channelbot::e2e
