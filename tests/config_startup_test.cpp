/*
 * Tests the bot's start-up with a bundle of fakes. Each test puts file text into the in-memory
 * file system and calls start_up once. It then checks the console text, the sleeper's recorded
 * pauses, the network's connection attempts and the files left behind. A return of std::nullopt
 * means the start went on, and 255 means it stopped. One test runs every config case through both
 * check_files and start_up, so that the two report the same problems in the same order. The others
 * cover owner promotion, unreadable or dangling data files, unwritable folders, the lock file, and
 * the banner and its log copy.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bot/channel_bot.h"
#include "commands/dispatch.h"
#include "config/config_check.h"
#include "config/config_reading.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeServices;
using testing::MemoryFileSystem;

constexpr const char* kConfig = "SERVER sim\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n";

// The members build in declaration order: fakes comes first, so parts and bot can take its
// services. The tests read users through this same parts object afterwards.
struct StartupFixture {
    FakeServices fakes;
    BotParts parts{fakes.services()};
    ChannelBot bot{fakes.services(), parts};

    // database.txt is written only when a value is given, so an empty optional leaves no database
    // file at all, which is not the same as an empty one. start_up runs once per call.
    std::optional<int> start(const std::string& config, std::optional<std::string> database = {}) {
        fakes.files.files["config.txt"] = config;
        if (database) fakes.files.files["database.txt"] = *database;
        return bot.start_up();
    }
    // Reads back the same map entry that start() writes, so tests can compare the saved database
    // text byte for byte.
    std::string database() { return fakes.files.files["database.txt"]; }
};

// Every config fault must give exit code 255, exactly one recorded pause of 5000, no connection
// attempt and no database.txt. A stop on bad config therefore happens before the data files are
// touched.
TEST(StartupConfigFaults, EndWith255BeforeAnyNetworkActivity) {
    struct Case {
        const char* label;
        std::optional<std::string> config;
        std::string messages;  // after the start line
    };
    const std::string advice =
        "You must specify a name, password and channel!\n"
        "Make sure you have edited config.txt properly!\n";
    const Case cases[] = {
        {"no config.txt: the installed example named", std::nullopt,
         "Couldn't open config file!!\n" + describe_missing_config() + "\n" + advice},
        {"no NAME", std::string("SERVER s\nPASS pw\nCHAN c\nOWNER o\n"),
         "config.txt: NAME is missing\n" + advice},
        // The general advice would mislead where NAME, PASS and CHAN are given.
        {"no SERVER", std::string("NAME n\nPASS pw\nCHAN c\nOWNER o\n"),
         "config.txt: SERVER is missing\n"},
        {"bad PORT", std::string("SERVER s\nNAME n\nPASS pw\nCHAN c\nPORT 70000\nOWNER o\n"),
         "config.txt:5: PORT 70000 is not a whole number from 1 to 65535\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartupFixture f;
        // config.txt is stored only when the case has text, so the first case starts in a folder
        // with no config.txt at all.
        if (c.config) f.fakes.files.files["config.txt"] = *c.config;
        EXPECT_EQ(f.bot.start_up(), 255);
        // CHANNELBOT_VERSION is joined to the literals around it at compile time, so it has to
        // expand to a string literal. "." is the working folder the fakes report.
        EXPECT_EQ(f.fakes.console.output,
                  "Started channelbot " CHANNELBOT_VERSION " in .\n" + c.messages);
        EXPECT_EQ(f.fakes.sleeper.pauses, (std::vector<std::uint32_t>{5000}));
        EXPECT_TRUE(f.fakes.network.attempts.empty());
        EXPECT_FALSE(f.fakes.files.exists("database.txt"));
    }
}

// A FIFO (or a folder) named config.txt is never opened for reading, which
// would wait for a writer for ever: it is a fault of its own.
TEST(StartupConfigFaults, AConfigThatIsNoRegularFileIsNamedAsSuch) {
    StartupFixture f;
    // The file is marked not regular without any content being stored. The expected output shows
    // the start stops on that alone, with no "Couldn't open" line.
    f.fakes.files.not_regular.insert("config.txt");
    EXPECT_EQ(f.bot.start_up(), 255);
    EXPECT_EQ(f.fakes.console.output,
              "Started channelbot " CHANNELBOT_VERSION " in .\nconfig.txt is not a regular file\n");
}

// The start and --check read config.txt through one reader: each row is
// run both ways, and the start names every problem as --check does, in
// --check's order, with only its own lines around them.
TEST(StartupAndCheckReadAlike, OneReaderOneSetOfMessages) {
    // setup runs twice, once on a bare MemoryFileSystem for check_files and once on a fresh
    // fixture's files for start_up, so both see identical input. start_before and start_after hold
    // the lines only the start prints.
    struct Case {
        const char* label;
        std::function<void(MemoryFileSystem&)> setup;
        std::vector<std::string> problems;  // as --check prints them
        bool starts;
        std::string start_before = {};  // the start's own lines before the problems
        std::string start_after = {};   // and after them
    };
    const std::string advice =
        "You must specify a name, password and channel!\n"
        "Make sure you have edited config.txt properly!\n";
    const std::string good = kConfig;
    // A file of exactly `size` bytes that still reads as `good`.
    auto padded = [&good](std::size_t size) {
        // Pads with one comment line. For example, good is 49 bytes, so padded(1000) is 49 + "#" +
        // 949 x's + "\n", exactly 1000 bytes. size must be at least 51, or the unsigned
        // subtraction wraps.
        return good + "#" + std::string(size - good.size() - 2, 'x') + "\n";
    };
    const Case cases[] = {
        {"a good file", [&](MemoryFileSystem& f) { f.files["config.txt"] = good; }, {}, true},
        {"warnings",
         [&](MemoryFileSystem& f) {
             f.files["config.txt"] = good + "BANCHAT off\nCHAN Hall # second\n";
         },
         {"config.txt:6: BANCHAT takes no value; the words after it are ignored and the setting "
          "is on",
          "config.txt:7: CHAN given again: the bot joins only Lobby (line 4); Hall # second "
          "counts as its own channel only when the server moves it there, and it walks back to "
          "Lobby from it",
          "config.txt:7: CHAN ends in '# second'; a comment needs a line of its own"},
         true},
        {"a fault",
         [&](MemoryFileSystem& f) { f.files["config.txt"] = good + "PORT 0\n"; },
         {"config.txt:6: PORT 0 is not a whole number from 1 to 65535"},
         false},
        {"no config.txt",
         [](MemoryFileSystem&) {},
         {describe_missing_config()},
         false,
         "Couldn't open config file!!\n",
         advice},
        // It exists: the advice about missing keys would mislead.
        {"a config.txt that cannot be read",
         [&](MemoryFileSystem& f) {
             // The file has content but is marked unreadable. The start prints "Couldn't open
             // config file!!" yet no advice, since its keys may well be present.
             f.files["config.txt"] = good;
             f.unreadable.insert("config.txt");
         },
         {"config.txt: exists but cannot be read"},
         false,
         "Couldn't open config file!!\n"},
        {"a FIFO in its place",
         [](MemoryFileSystem& f) { f.not_regular.insert("config.txt"); },
         {"config.txt is not a regular file"},
         false},
        {"1 MB is read",
         [&](MemoryFileSystem& f) { f.files["config.txt"] = padded(kMaxConfigBytes); },
         {},
         true},
        {"a byte over 1 MB is not",
         [&](MemoryFileSystem& f) { f.files["config.txt"] = padded(kMaxConfigBytes + 1); },
         {"config.txt is larger than 1 MB; it is not read"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem check_files_only;
        c.setup(check_files_only);
        // is_command_word is passed as the check's word test, the same one dispatch uses.
        const CheckReport report = check_files(check_files_only, is_command_word);
        EXPECT_EQ(report.problems, c.problems);
        // report.ok must agree with whether the start goes on, so --check's verdict and start_up's
        // exit code cannot drift apart.
        EXPECT_EQ(report.ok, c.starts);

        StartupFixture f;
        c.setup(f.fakes.files);
        // A start that goes on returns no exit code; only a stop yields 255.
        EXPECT_EQ(f.bot.start_up(), c.starts ? std::nullopt : std::optional<int>(255));
        std::string expected = "Started channelbot " CHANNELBOT_VERSION " in .\n" + c.start_before;
        // The problems appear between the start line and the start's own closing lines, one per
        // line, in --check's order.
        for (const std::string& p : c.problems) expected += p + "\n";
        expected += c.start_after;
        const std::string& console = f.fakes.console.output;
        // A good start keeps printing the banner and more, so only the prefix is pinned. A stopped
        // start must print nothing beyond the expected text.
        if (c.starts) {
            // The start goes on: its banner and the rest follow.
            EXPECT_EQ(console.substr(0, expected.size()), expected);
        } else {
            EXPECT_EQ(console, expected);
        }
    }
}

TEST(StartupOwner, NewOwnerGetsAMasterRecordAtTheHead) {
    StartupFixture f;
    // A database holding one status-R record, for a user other than the configured owner Zed.
    const std::string old_line = "R [01BEBB4A EA8C7480] *alice\n";
    EXPECT_EQ(f.start(kConfig, old_line), std::nullopt);
    // Two records: the new owner plus the old one. The ASSERT makes the front() access below
    // valid.
    ASSERT_EQ(f.parts.users().size(), 2u);
    const UserRecord& head = f.parts.users().records().front();
    EXPECT_EQ(head.main_nick(), "Zed");
    EXPECT_EQ(head.status, Master);
    // The new record's last_seen is taken from the fake clock at start.
    EXPECT_EQ(head.last_seen, f.fakes.clock.now);
    const std::string db = f.database();
    // The saved file begins with the owner's M record, holds a "*Zed" entry, and ends with the old
    // line unchanged, so the new record is put in front rather than appended.
    EXPECT_EQ(db.substr(0, 1), "M");
    EXPECT_NE(db.find("] *Zed\n"), std::string::npos);
    EXPECT_EQ(db.substr(db.size() - old_line.size()), old_line);
}

TEST(StartupOwner, ExistingRecordFoundByAnyNickBecomesMasterEvenWhenBanned) {
    struct Case {
        const char* label;
        std::string line;
        std::string expected;
    };
    // The first case finds OWNER Zed through the second nick "zed", matched despite the case
    // difference. In both cases only the leading status letter changes, the rest of the line, ban
    // text included, is kept, and no record is added.
    const Case cases[] = {
        {"owner by another nick", "G [01BEBB4A EA8C7480] *zedd zed\n",
         "M [01BEBB4A EA8C7480] *zedd zed\n"},
        {"banned owner", "B [01BEBB4A EA8C7480] *Zed &x flooding\n",
         "M [01BEBB4A EA8C7480] *Zed &x flooding\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartupFixture f;
        EXPECT_EQ(f.start(kConfig, c.line), std::nullopt);
        EXPECT_EQ(f.parts.users().size(), 1u);
        EXPECT_EQ(f.database(), c.expected);
    }
}

TEST(StartupDatabase, AStartWithoutDatabaseWritesOne) {
    StartupFixture f;
    // This config has no OWNER, so no Master record is made. The database is still created, empty.
    EXPECT_EQ(f.start("SERVER sim\nNAME Bot\nPASS pw\nCHAN Lobby\n"), std::nullopt);
    EXPECT_TRUE(f.fakes.files.exists("database.txt"));
    EXPECT_EQ(f.database(), "");
}

TEST(StartupDatabase, AnUnreadableDatabaseStopsTheStartAndIsLeftAlone) {
    StartupFixture f;
    // The file exists with content but cannot be read. The start stops before connecting and does
    // not overwrite it with an empty database.
    f.fakes.files.unreadable.insert("database.txt");
    EXPECT_EQ(f.start(kConfig, std::string("R [01BEBB4A EA8C7480] *alice\n")), 255);
    EXPECT_EQ(f.database(), "R [01BEBB4A EA8C7480] *alice\n");
    EXPECT_TRUE(f.fakes.network.attempts.empty());
}

// A data file that is a link to a volume not mounted would read as a
// first start, and the first save would replace the link: the start stops
// instead, naming both, and leaves the link alone.
TEST(StartupDatabase, ALinkWhoseTargetIsMissingStopsTheStart) {
    // Each data file is tested alone. Neither file may be created, so the stop comes before either
    // is opened for writing.
    for (const char* file : {"database.txt", "mail.txt"}) {
        SCOPED_TRACE(file);
        StartupFixture f;
        f.fakes.files.dangling_links[file] = std::string("/srv/bot/") + file;
        EXPECT_EQ(f.start(kConfig), 255);
        EXPECT_EQ(f.fakes.console.output,
                  "Started channelbot " CHANNELBOT_VERSION " in .\n" + std::string(file) +
                      " links to /srv/bot/" + file +
                      ", which does not exist; stopping so that it is not replaced\n");
        EXPECT_FALSE(f.fakes.files.exists("database.txt"));
        EXPECT_FALSE(f.fakes.files.exists("mail.txt"));
    }
}

// A folder that takes no file says why at start, before any connection,
// in the system's words; only a full disk, which may pass, lets it go on.
TEST(StartupDatabase, AFolderThatTakesNoFileSaysWhyAtStart) {
    struct Case {
        const char* label;
        // The bool in each WriteProblem is true only for the full-disk case, which is the one case
        // that goes on (nullopt). The others stop with 255 and print the extra "Stopping" line.
        FileSystem::WriteProblem problem;
        std::optional<int> exit;
        std::string said;
    } cases[] = {
        {"no permission",
         {"Permission denied", false},
         255,
         "Couldn't write in the working folder .: Permission denied\n"
         "Stopping, since no change could be saved\n"},
        {"a read-only disk",
         {"Read-only file system", false},
         255,
         "Couldn't write in the working folder .: Read-only file system\n"
         "Stopping, since no change could be saved\n"},
        {"a full disk",
         {"No space left on device", true},
         std::nullopt,
         "Couldn't write in the working folder .: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartupFixture f;
        f.fakes.files.write_problem = c.problem;
        EXPECT_EQ(f.start(kConfig), c.exit);
        // rfind(..., 0) == 0 is a starts-with test: the message must follow the start line
        // directly, whatever the start prints afterwards.
        EXPECT_EQ(f.fakes.console.output.rfind(
                      "Started channelbot " CHANNELBOT_VERSION " in .\n" + c.said, 0),
                  0u)
            << f.fakes.console.output;
        EXPECT_TRUE(f.fakes.network.attempts.empty());
    }
}

TEST(StartupDatabase, ALockFileThatCannotBeMadeSaysWhy) {
    StartupFixture f;
    f.fakes.files.lock_fails = true;
    // The lock failure is followed by the same folder reason as the write-problem test.
    f.fakes.files.write_problem = FileSystem::WriteProblem{"Permission denied", false};
    EXPECT_EQ(f.start(kConfig), 255);
    // The whole output is pinned and holds no "Started" line, so the lock is taken before the
    // start line is printed.
    EXPECT_EQ(f.fakes.console.output,
              "Couldn't open lock file channelbot.lock!!\n"
              "Couldn't write in the working folder .: Permission denied\n");
}

TEST(StartupBanner, PrintedOnceAfterTheDataFilesAndLogged) {
    StartupFixture f;
    // No database is given, so the console also carries "Couldn't open database file!!". LOGFILE
    // sends the output to bot.log as well.
    EXPECT_EQ(f.start(std::string(kConfig) + "LOGFILE bot.log\n"), std::nullopt);
    // The banner must be the last thing printed: a name-and-version line, a description, four
    // lines of blanks of widths 44, 48, 44 and 52, and an empty line.
    const std::string banner =
        std::string("channelbot ") + CHANNELBOT_VERSION + "\n" +
        "A channel guard: bans, greetings, botmail and commands for one chat channel\n" +
        std::string(44, ' ') + "\n" + std::string(48, ' ') + "\n" + std::string(44, ' ') + "\n" +
        std::string(52, ' ') + "\n\n";
    const std::string& console = f.fakes.console.output;
    ASSERT_GE(console.size(), banner.size());
    EXPECT_EQ(console.substr(console.size() - banner.size()), banner);
    // "Couldn't open database file!!" comes before it: the files were read first.
    EXPECT_LT(console.find("Couldn't open database file!!\n"), console.find(banner));
    // The log holds the same lines from the start line on, each after the
    // date and time.
    const std::string stamp = "2000-01-01 00:00:00 ";
    std::string logged;
    // The console ends in a newline, so each piece cut here keeps its own "\n" and the rebuilt
    // text matches the log line for line.
    std::string_view rest = std::string_view(console).substr(console.find("Started channelbot"));
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        logged += stamp + std::string(rest.substr(0, lf + 1));
        rest.remove_prefix(lf + 1);
    }
    EXPECT_EQ(f.fakes.files.files["bot.log"], logged);
}

}  // namespace
}  // namespace channelbot
