// The example lines the manual page gives for moderation.txt and
// activity.txt are lines the readers take as cases and hours.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "db/activity_journal_file.h"
#include "db/moderation_journal_file.h"

namespace channelbot {
namespace {

// The page's example lines (four blanks of indent in the source) that hold a
// tab: the journals' lines.
std::string journal_examples() {
    std::ifstream in(std::string(FIXTURES_DIR) + "/../../docs/channelbot.1", std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::istringstream lines(page);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) == 0 && line.find('\t') != std::string::npos) {
            out += line.substr(4) + "\n";
        }
    }
    return out;
}

TEST(ManualPageJournalExamples, ReadAsCasesAndHours) {
    const std::string examples = journal_examples();
    std::vector<ModerationCase> cases;
    (void)parse_moderation_journal(examples, cases);
    ASSERT_EQ(cases.size(), 2u) << examples;
    EXPECT_EQ(cases[0].number, 17u);
    EXPECT_EQ(cases[0].reason, "advertising gold");
    EXPECT_TRUE(cases[1].by.bot);
    EXPECT_EQ(cases[1].by.name, "TAGBAN");
    std::vector<ActivityHour> hours;
    (void)parse_activity_journal(examples, hours);
    ASSERT_EQ(hours.size(), 1u) << examples;
    EXPECT_EQ(hours[0].talk_lines, 57u);
}

}  // namespace
}  // namespace channelbot
