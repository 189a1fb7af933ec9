// Start-up of the real binary: the banner's place, the owner rule as the
// written database.txt shows it, and the command line (--check, --help,
// --version) run without any server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kLoginOnly = login_script({.named = false}) + "end\n";

std::string banner() {
    return std::string("channelbot ") + CHANNELBOT_VERSION +
           "\n"
           "A channel guard: bans, greetings, botmail and commands for one chat channel\n" +
           std::string(44, ' ') + "\n" + std::string(48, ' ') + "\n" + std::string(44, ' ') + "\n" +
           std::string(52, ' ') + "\n\n";
}

// Run as root, the bot warns once between the banner and the first connection.
std::string root_warning() {
    return ::geteuid() == 0 ? "Warning: running as root; give the bot a user of its own\n" : "";
}

// Without database.txt the loader's complaint, then the banner, then the
// first connection attempt; the same on the console and in the log file, as
// the configuration (and so LOGFILE) is known before the data files are read.
TEST(StartupE2e, BannerFollowsTheDataFilesAndPrecedesTheFirstConnection) {
    E2eRun run(
        {std::string(kLoginOnly), "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\nLOGFILE bot.log\n"});
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    run.stop_bot();

    const std::string start = "Started channelbot " CHANNELBOT_VERSION " in " +
                              std::filesystem::canonical(run.dir()).string() + "\n" +
                              "Couldn't open database file!!\n" + banner() + root_warning() +
                              "Connecting to 127.0.0.1...\n";
    EXPECT_THAT(run.console(), StartsWith(start));
    std::optional<std::string> log = without_log_times(run.read_file("bot.log"));
    ASSERT_TRUE(log.has_value()) << run.read_file("bot.log");
    EXPECT_THAT(*log, StartsWith(start));
    // The banner once per start.
    std::string console = run.console();
    EXPECT_EQ(console.find(banner()), console.rfind(banner()));

    // A start without database.txt writes one, holding the owner.
    EXPECT_EQ(mask_times(run.read_file("database.txt")), "M [T] *Zed\n");
    EXPECT_FALSE(run.file_exists("databasetmp.txt"));
}

TEST(StartupE2e, OwnerRuleAsWrittenToDatabaseTxt) {
    struct Case {
        const char* label;
        std::string database;
        std::string expected;  // after mask_times when `masked`
        bool masked;
    };
    // Records the owner rule must leave as they are, byte for byte.
    const std::string others =
        "R [01BEBB4A EA8C7480] #42 *alice al\n"
        "G [01BEBBC6 89A28200] *newbie\n";
    const Case cases[] = {
        {"an owner the database does not know gets a Master record at the head", others,
         "M [T] *Zed\n" + mask_times(others), true},
        {"an owner found by a nick that is not the main one: that record, no new one",
         "G [01BEB726 98042000] #7 *zedd Zed\n" + others,
         "M [01BEB726 98042000] #7 *zedd Zed\n" + others, false},
        {"a Banned owner becomes Master", "B [01BEB726 98042000] *Zed &mod flooding\n" + others,
         "M [01BEB726 98042000] *Zed &mod flooding\n" + others, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        E2eOptions options{std::string(kLoginOnly),
                           "SERVER 127.0.0.1\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n"};
        options.files = {{"database.txt", c.database}};
        E2eRun run(options);
        ASSERT_TRUE(run.start());
        // The database is written before the bot connects.
        ASSERT_TRUE(run.chatsim_passed(30));
        run.stop_bot();
        std::string written = run.read_file("database.txt");
        EXPECT_EQ(c.masked ? mask_times(written) : written, c.expected);
        if (c.masked) {
            EXPECT_THAT(written, HasSubstr(others));
        }
        EXPECT_THAT(run.console(), HasSubstr(banner()));
    }
}

// --check reads the three files of the working directory and reports every
// problem with its file and line, without connecting and without writing.
TEST(CommandLineE2e, CheckReportsEveryPlantedFaultWithItsFileAndLine) {
    ScratchDir dir;
    const std::string config =
        "SERVER 127.0.0.1\n"
        "NAME Bot\n"
        "PASS pw\n"
        "PORT 99999\n"
        "OWNER " +
        std::string(130, 'x') +
        "\n"
        "Tagban [x]\n"
        "COMMAND hi {oops\n"
        "# no CHAN line\n";
    const std::string database =
        "G [01BEBBC6 89A28200] *newbie\n"
        "garbage\n";
    const std::string mail = "no brackets here\n";
    ASSERT_TRUE(dir.write("config.txt", config));
    ASSERT_TRUE(dir.write("database.txt", database));
    ASSERT_TRUE(dir.write("mail.txt", mail));

    OneShotResult r = run_bot_once(dir, {"--check"}, 10);
    ASSERT_TRUE(r.status.has_value()) << r.output;
    EXPECT_TRUE(r.status->exited);
    EXPECT_EQ(r.status->code, 255);
    EXPECT_EQ(r.output,
              "config.txt:4: PORT 99999 is not a whole number from 1 to 65535\n"
              "config.txt:5: OWNER is longer than 127 characters\n"
              "config.txt:6: Tagban is not a key (keys are upper case: TAGBAN); the line is "
              "ignored\n"
              "config.txt:7: COMMAND hi has no complete {template}: it answers nothing\n"
              "config.txt: CHAN is missing\n"
              "database.txt:2: damaged line (no time stamp in brackets), it would be skipped\n"
              "mail.txt:1: damaged line (no time stamp in brackets), it would be skipped\n"
              "3 faults, 4 warnings: the bot would not start\n");
    // A check changes nothing.
    EXPECT_EQ(dir.read("database.txt"), database);
    EXPECT_EQ(dir.read("mail.txt"), mail);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "databasetmp.txt"));
}

TEST(CommandLineE2e, CheckPassesTheExampleConfiguration) {
    ScratchDir dir;
    std::ifstream example(std::string(SOURCE_DIR) + "/examples/config.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(dir.write("config.txt", text));

    OneShotResult r = run_bot_once(dir, {"--check"}, 10);
    ASSERT_TRUE(r.status.has_value()) << r.output;
    EXPECT_EQ(r.status->describe(), "exit code 0") << r.output;
    // A new folder: what the first start writes is said, and only what is
    // there looks fine.
    EXPECT_EQ(r.output,
              "no database.txt yet: the first start writes one\n"
              "no mail.txt yet: the first botmail writes one\n"
              "config.txt looks fine\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "database.txt"));
}

// A sparse config.txt of 2 GB takes no room on the disk; read whole it
// would take 2 GB of memory and many seconds. It is refused by its size.
TEST(CommandLineE2e, AConfigurationOverOneMegabyteIsAFaultFoundByItsSize) {
    ScratchDir dir;
    ASSERT_TRUE(dir.write("config.txt", "SERVER 127.0.0.1\nNAME Bot\nPASS pw\nCHAN Lobby\n"));
    std::filesystem::resize_file(dir.path() / "config.txt", std::uintmax_t{2} << 30);
    OneShotResult checked = run_bot_once(dir, {"--check"}, 10);
    ASSERT_TRUE(checked.status.has_value()) << checked.output;
    EXPECT_EQ(checked.status->describe(), "exit code 255");
    EXPECT_EQ(checked.output,
              "config.txt is larger than 1 MB; it is not read\n"
              "1 fault, 0 warnings: the bot would not start\n");
}

// Opening a FIFO to read waits for a writer: --check must not.
TEST(CommandLineE2e, CheckNeverWaitsOnAFileThatIsNoRegularFile) {
    struct Case {
        const char* label;
        const char* fifo;
        const char* folder;
        std::string output;
    } cases[] = {
        {"config.txt a FIFO", "config.txt", nullptr,
         "config.txt is not a regular file\n"
         "1 fault, 0 warnings: the bot would not start\n"},
        {"database.txt a folder, mail.txt a FIFO", "mail.txt", "database.txt",
         "database.txt is not a regular file\n"
         "mail.txt is not a regular file\n"
         "2 faults, 0 warnings: the bot would not start\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        if (std::string_view(c.fifo) != "config.txt") {
            ASSERT_TRUE(dir.write("config.txt",
                                  "SERVER 127.0.0.1\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n"));
        }
        ASSERT_EQ(::mkfifo((dir.path() / c.fifo).c_str(), 0600), 0);
        if (c.folder) {
            ASSERT_TRUE(std::filesystem::create_directory(dir.path() / c.folder));
        }
        OneShotResult r = run_bot_once(dir, {"--check"}, 10);
        ASSERT_TRUE(r.status.has_value()) << "still waiting after 10 s\n" << r.output;
        EXPECT_EQ(r.status->describe(), "exit code 255");
        EXPECT_EQ(r.output, c.output);
    }
}

TEST(CommandLineE2e, HelpVersionAndUnknownArguments) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int code;
        std::string output_starts;
    };
    const Case cases[] = {
        {"--help", {"--help"}, 0, "Usage: channelbot [-C DIR] [--check"},
        {"--version", {"--version"}, 0, std::string("channelbot ") + CHANNELBOT_VERSION + "\n"},
        {"unknown", {"--frobnicate"}, 2, "channelbot: unknown argument '--frobnicate'\nUsage: "},
        {"a word after --check is not ignored",
         {"--check", "now"},
         2,
         "channelbot: unknown argument 'now'\nUsage: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        OneShotResult r = run_bot_once(dir, c.args, 10);
        ASSERT_TRUE(r.status.has_value()) << r.output;
        EXPECT_TRUE(r.status->exited);
        EXPECT_EQ(r.status->code, c.code);
        EXPECT_THAT(r.output, StartsWith(c.output_starts));
        if (c.args[0] == "--version") {
            EXPECT_EQ(r.output, c.output_starts);
        }
        // None of these starts the bot: no data file appears.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "database.txt"));
    }
}

}  // namespace
}  // namespace channelbot::e2e
