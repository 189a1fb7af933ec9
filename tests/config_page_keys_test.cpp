// PAGEFILE and PAGEMINUTES: read as the other keys are, and --check tells
// of a page that could not be written or would replace one of the bot's own
// files.

#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "config/config_check.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::MemoryFileSystem;

constexpr const char* kGood = "SERVER s\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n";

TEST(ConfigPageKeys, ReadWithTheirDefaults) {
    ConfigReadResult none = parse_config(kGood);
    EXPECT_EQ(none.config.page_file, std::nullopt);
    // Without either key, no page file is set and the page interval is 15 minutes.
    EXPECT_EQ(none.config.page_minutes, 15);

    ConfigReadResult set =
        parse_config(std::string(kGood) + "PAGEFILE /var/www/channel.html\nPAGEMINUTES 5\n");
    ASSERT_TRUE(set.ok());
    EXPECT_TRUE(set.problems.empty());
    EXPECT_EQ(set.config.page_file, "/var/www/channel.html");
    EXPECT_EQ(set.config.page_file_line, 6u);
    EXPECT_EQ(set.config.page_minutes, 5);

    // A value that is not a number is reported but not fatal: the message says it reads as 0 and
    // is taken as 1.
    ConfigReadResult odd = parse_config(std::string(kGood) + "PAGEMINUTES soon\n");
    ASSERT_EQ(odd.problems.size(), 1u);
    EXPECT_EQ(describe_problem(odd.problems[0]),
              "config.txt:6: PAGEMINUTES is not a whole number of minutes; the bot reads it as 0 "
              "(taken as 1)");
    EXPECT_FALSE(odd.problems[0].fatal);
}

TEST(ConfigPageKeys, CheckNamesAPageThatCannotBeWrittenOrWouldReplaceABotFile) {
    struct Case {
        const char* label;
        std::string line;
        // An empty string means the check should report nothing for this case.
        std::string problem;  // "" when none
        // Expected report.ok: a page that cannot be written is only a warning, while a page that
        // would replace a bot file fails the check.
        bool ok;
    };
    const Case cases[] = {
        {"a folder that takes it", "PAGEFILE www/channel.html\n", "", true},
        {"a missing folder", "PAGEFILE gone/channel.html\n",
         "config.txt:6: PAGEFILE gone/channel.html cannot be written (its folder is missing or "
         "not writable); no page would be written",
         true},
        {"the database", "PAGEFILE database.txt\n",
         "config.txt:6: PAGEFILE database.txt names one of the bot's own files; the page would "
         "replace it",
         false},
        {"the journal in another spelling", "PAGEFILE ./moderation.txt\n",
         "config.txt:6: PAGEFILE ./moderation.txt names one of the bot's own files; the page "
         "would replace it",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh file system, so one case's files cannot affect the next.
        MemoryFileSystem files;
        files.files["config.txt"] = std::string(kGood) + c.line;
        // Refusing appends to gone/channel.html.tmp is what makes the missing-folder case fail to
        // write; www/channel.html has no such entry and passes.
        files.unappendable.insert("gone/channel.html.tmp");
        CheckReport report = check_files(files);
        if (c.problem.empty()) {
            EXPECT_TRUE(report.problems.empty());
        } else {
            // Comparing the whole vector also catches any extra problem beyond the expected one.
            EXPECT_EQ(report.problems, (std::vector<std::string>{c.problem}));
        }
        EXPECT_EQ(report.ok, c.ok);
    }
}

// The journals are read as the data files are: damaged lines are warnings
// (but a line marked cut short long ago), a journal that cannot be read is
// a fault.
TEST(CheckJournals, DamagedLinesWarnAndAnUnreadableJournalIsAFault) {
    MemoryFileSystem files;
    files.files["config.txt"] = kGood;
    files.files["moderation.txt"] =
        "1\t2026-12-12T21:37:00Z\tban\tZed\tx\t\n"
        "2\t2026-12-12T21:37:00Z\tslap\tZed\tx\t\n"
        "3\t2026-12-12T21:37:00Z\tkick\tZed\tx\tca\t\\(cut short)\n";
    // With no final newline, this line counts as cut short and is warned about.
    files.files["activity.txt"] = "2026-12-12T21:00Z\t1";
    CheckReport report = check_files(files);
    EXPECT_EQ(report.problems,
              (std::vector<std::string>{
                  "moderation.txt:2: damaged line (no action the bot knows), it would be skipped",
                  "activity.txt:1: damaged line (no line end: cut short by a crash or a full "
                  "disk), it would be skipped"}));
    // Damaged lines are only warnings, so the report still passes.
    EXPECT_TRUE(report.ok);

    files.unreadable.insert("moderation.txt");
    report = check_files(files);
    // Only the first problem is checked, because further problems may follow it.
    EXPECT_EQ(report.problems.front(), "moderation.txt: exists but cannot be read");
    EXPECT_FALSE(report.ok);
}

}  // namespace
}  // namespace channelbot
