/*
 * Tests check_files, the routine behind --check, on an in-memory file system. Each test fills a
 * MemoryFileSystem with config.txt and, optionally, database.txt and mail.txt, and may mark names
 * as unreadable, not regular files or dangling links. It then reads the CheckReport that comes
 * back. The report holds an ok verdict, the problems with their file and line, a count of
 * warnings, and notes about data files not yet written; check_summary turns the report into one
 * sentence. Faults make ok false and warnings leave it true. The problem texts are compared
 * exactly, so any change to the checker's wording must be made here as well.
 */
#include "config/config_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::MemoryFileSystem;

// This is the smallest config that passes once the tests append OWNER Zed. It is four lines long,
// so the first line a case appends becomes the fifth line of config.txt, which is why the expected
// texts say config.txt:5.
constexpr const char* kGood = "SERVER s\nNAME Bot\nPASS pw\nCHAN Lobby\n";

// Each case plants at most one mistake in otherwise good files and expects exactly that one
// problem, so any extra message from the checker fails the row.
TEST(ConfigCheck, FindsEachPlantedFaultWithFileAndLine) {
    struct Case {
        const char* label;
        std::string config;
        std::string database;
        std::string mail;
        std::string expected;  // "" means no problem
        // The default true covers the rows that stop the bot. Warning rows must pass false, and
        // the loop then expects ok to be true, since ok is the opposite of this flag.
        bool fault = true;     // false: a warning, the bot would start all the same
        // A file in whose place stands a FIFO, a folder or a device.
        const char* not_regular = nullptr;
    };
    // At 130 characters this is three past the 127-character cap that the OWNER message names.
    const std::string long_name(130, 'x');
    const Case cases[] = {
        {"all well", kGood, "G [01BEBBC6 89A28200] newbie\n",
         "[01BEBBC6 89A28200] Zed newbie welcome\n", ""},
        {"required key missing", "SERVER s\nPASS pw\nCHAN Lobby\n", "", "",
         "config.txt: NAME is missing"},
        {"bad port", std::string(kGood) + "PORT 99999\n", "", "",
         "config.txt:5: PORT 99999 is not a whole number from 1 to 65535"},
        {"value over its cap", std::string(kGood) + "OWNER " + long_name + "\n", "", "",
         "config.txt:5: OWNER is longer than 127 characters"},
        {"key in the wrong case", std::string(kGood) + "Tagban [x]\n", "", "",
         "config.txt:5: Tagban is not a key (keys are upper case: TAGBAN); the line is ignored",
         false},
        {"command without template", std::string(kGood) + "COMMAND hi {oops\n", "", "",
         "config.txt:5: COMMAND hi has no complete {template}: it answers nothing", false},
        {"damaged database line", kGood, "G [01BEBBC6 89A28200] a\ngarbage\n", "",
         "database.txt:2: damaged line (no time stamp in brackets), it would be skipped", false},
        {"damaged mail line", kGood, "", "no brackets here\n",
         "mail.txt:1: damaged line (no time stamp in brackets), it would be skipped", false},
        {"unknown status letter", kGood, "G [01BEBBC6 89A28200] a\no [01BEBBC6 89A28200] b\n", "",
         "database.txt:2: status letter 'o' is read as Banned", false},
        {"config.txt no regular file", kGood, "", "", "config.txt is not a regular file", true,
         "config.txt"},
        {"database.txt no regular file", kGood, "", "", "database.txt is not a regular file", true,
         "database.txt"},
        {"mail.txt no regular file", kGood, "", "", "mail.txt is not a regular file", true,
         "mail.txt"},
    };
    // Each row gets a new MemoryFileSystem, so files or marks left by the row before cannot leak
    // into it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem files;
        // Without an owner every file would also be warned about that.
        files.files["config.txt"] = c.config + "OWNER Zed\n";
        // An empty string leaves the file out altogether rather than writing an empty file. A
        // missing data file yields only a note, not a problem, which is why the config-only rows
        // expect a single problem.
        if (!c.database.empty()) files.files["database.txt"] = c.database;
        if (!c.mail.empty()) files.files["mail.txt"] = c.mail;
        // This puts something that is not a regular file (a FIFO, folder or device) in place of
        // the named file. The checker must call that a fault, and the rows that do this leave
        // fault at true.
        if (c.not_regular) files.not_regular.insert(c.not_regular);
        // These rows use the one-argument form, without a command-word predicate; none of them has
        // a reply list to check.
        CheckReport report = check_files(files);
        if (c.expected.empty()) {
            EXPECT_TRUE(report.ok);
            EXPECT_TRUE(report.problems.empty());
        } else {
            // Every non-empty row expects exactly one problem, so the verdict follows that
            // problem's weight alone.
            EXPECT_EQ(report.ok, !c.fault);
            ASSERT_EQ(report.problems.size(), 1u);
            EXPECT_EQ(report.problems[0], c.expected);
        }
    }
}

// Warnings must come in the order of the file's lines. In this data, the third line is good. The
// first, fourth and fifth lines carry unknown status letters, the second has no bracketed stamp,
// and the sixth has no blank after G. That gives five warnings and no fault.
TEST(ConfigCheck, DatabaseWarningsComeInLineOrder) {
    MemoryFileSystem files;
    files.files["config.txt"] = std::string(kGood) + "OWNER Zed\n";
    files.files["database.txt"] =
        "x [01BEBBC6 89A28200] a\n"
        "garbage\n"
        "G [01BEBBC6 89A28200] b\n"
        "y [01BEBBC6 89A28200] c\n"
        "z [01BEBBC6 89A28200] d\n"
        "G[01BEBBC6 89A28200] e\n";
    const CheckReport report = check_files(files);
    // Unknown letters and damaged lines are only warnings, because the bot would read them as
    // Banned or skip them, so the verdict stays ok.
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.warnings, 5u);
    EXPECT_EQ(report.problems,
              (std::vector<std::string>{
                  "database.txt:1: status letter 'x' is read as Banned",
                  "database.txt:2: damaged line (no time stamp in brackets), it would be skipped",
                  "database.txt:4: status letter 'y' is read as Banned",
                  "database.txt:5: status letter 'z' is read as Banned",
                  "database.txt:6: damaged line (no blank after the status letter), it would be "
                  "skipped"}));
}

// With nothing on disk at all, the first problem must be exactly the text of
// describe_missing_config, and the bot cannot start.
TEST(ConfigCheck, MissingOrUnreadableFiles) {
    MemoryFileSystem files;
    CheckReport report = check_files(files);
    EXPECT_FALSE(report.ok);
    ASSERT_FALSE(report.problems.empty());
    EXPECT_EQ(report.problems[0], describe_missing_config());

    // The database is written empty before it is marked unreadable, so the checker sees a file
    // that exists but fails to read. That gives the "exists but cannot be read" fault rather than
    // the first-start note.
    files.files["config.txt"] = std::string(kGood) + "OWNER Zed\n";
    files.files["database.txt"] = "";
    files.unreadable.insert("database.txt");
    report = check_files(files);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0], "database.txt: exists but cannot be read");
}

// A data file that is a link to a volume not mounted is no first start:
// --check names it as the start-up does, a fault.
TEST(ConfigCheck, ADanglingLinkInPlaceOfADataFileIsAFault) {
    // Both data files go through the same path. A link whose target is absent is a fault, not the
    // note a new folder gets, so ok must turn false.
    for (const char* file : {"database.txt", "mail.txt"}) {
        SCOPED_TRACE(file);
        MemoryFileSystem files;
        files.files["config.txt"] = std::string(kGood) + "OWNER Zed\n";
        // Only the link is planted, not a file, so the message must name the link's target as
        // missing.
        files.dangling_links[file] = std::string("/srv/bot/") + file;
        const CheckReport report = check_files(files);
        EXPECT_FALSE(report.ok);
        EXPECT_EQ(report.problems,
                  (std::vector<std::string>{std::string(file) + " links to /srv/bot/" + file +
                                            ", which does not exist"}));
    }
}

}  // namespace
}  // namespace channelbot

namespace channelbot {
namespace {

// A new folder: what is not there yet is said, and only what is there
// "looks fine".
TEST(ConfigCheck, ANewFolderIsToldWhatItsFirstStartWrites) {
    // Each case says which data files exist, adds lines to the config, and gives the notes and
    // summary sentence it expects.
    struct Case {
        const char* label;
        bool database;
        bool mail;
        std::string config_extra;
        std::vector<std::string> notes;
        std::string summary;
    };
    // Notes are kept apart from problems, so they change neither the counts nor the verdict.
    const std::string no_database = "no database.txt yet: the first start writes one";
    const std::string no_mail = "no mail.txt yet: the first botmail writes one";
    // With no warning or fault, the summary names only the files that exist: one name, two joined
    // by "and", or three with a comma. Once there is a warning, the summary gives counts instead
    // while the notes stay. A fault empties the notes.
    const Case cases[] = {
        {"neither data file", false, false, "", {no_database, no_mail}, "config.txt looks fine"},
        {"no mail yet", true, false, "", {no_mail}, "config.txt and database.txt look fine"},
        {"no database", false, true, "", {no_database}, "config.txt and mail.txt look fine"},
        {"all three", true, true, "", {}, "config.txt, database.txt and mail.txt look fine"},
        {"with a warning",
         false,
         false,
         "BANCHAT on\n",
         {no_database, no_mail},
         "1 warning: the bot would start"},
        // Faults come first: the rest can wait until they are mended.
        {"with a fault",
         false,
         false,
         "PORT 0\n",
         {},
         "1 fault, 0 warnings: the bot would not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem files;
        files.files["config.txt"] = std::string(kGood) + "OWNER Zed\n" + c.config_extra;
        // Only one well-formed line is needed so the database counts as present and brings no
        // warning of its own.
        if (c.database) files.files["database.txt"] = "G [01BEBBC6 89A28200] newbie\n";
        if (c.mail) files.files["mail.txt"] = "[01BEBBC6 89A28200] Zed newbie welcome\n";
        const CheckReport report = check_files(files);
        // Notes are compared as a whole vector, so both their order and their wording count: the
        // database note comes before the mail note.
        EXPECT_EQ(report.notes, c.notes);
        EXPECT_EQ(check_summary(report), c.summary);
    }
}

}  // namespace
}  // namespace channelbot
