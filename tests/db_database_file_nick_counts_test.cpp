// The reader gathers a line's nicks in a small fixed set of places and goes
// over to a growing list past eight; the writer marks the main nick with a
// quick exact comparison before the case-folding one. These cases sit on
// both sides of those edges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database_file.h"
#include "support/test_helpers.h"

namespace channelbot {
namespace {

using testing::names;

TEST(DbDatabaseFileNickCountsTest, NicksKeepTheirOrderOnEitherSideOfEight) {
    struct Case {
        const char* label;
        int nicks;
        int main_at;  // index of the "*" nick; -1: none
    } cases[] = {
        {"seven, no main", 7, -1},  {"eight, main last", 8, 7},   {"nine, main eighth", 9, 7},
        {"nine, main ninth", 9, 8}, {"nine, main first", 9, 0},   {"seventeen, main last", 17, 16},
        {"one, main", 1, 0},        {"sixteen, no main", 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string line = "R [01BEBB4A EA8C7480] #42";
        std::vector<std::string> expected;
        for (int i = 0; i < c.nicks; ++i) {
            const std::string nick = "n" + std::to_string(i);
            expected.push_back(nick);
            line += (i == c.main_at ? " *" : " ") + nick;
            // Disowned nicks among them belong to their own list.
            if (i % 3 == 1) line += " /gone" + std::to_string(i);
        }
        line += "\n";

        UserDatabase db;
        ASSERT_TRUE(parse_database(line, db).empty());
        ASSERT_EQ(db.size(), 1u);
        const UserRecord& r = db.records().front();
        EXPECT_EQ(names(r.nicks()), expected);
        EXPECT_EQ(r.main_nick(), expected[c.main_at < 0 ? 0 : static_cast<std::size_t>(c.main_at)]);
        EXPECT_EQ(r.disowned().size(), static_cast<std::size_t>((c.nicks + 1) / 3));
        EXPECT_EQ(r.account, 42);

        // What is read is written back as read, once the main nick is marked.
        UserDatabase again;
        const std::string text = format_database(db);
        ASSERT_TRUE(parse_database(text, again).empty());
        EXPECT_EQ(format_database(again), text);
        EXPECT_EQ(names(again.records().front().nicks()), expected);
    }
}

TEST(DbDatabaseFileNickCountsTest, TheMainNickIsMarkedWhateverItsCase) {
    struct Case {
        const char* label;
        const char* main_nick;
        std::vector<std::string> nicks;
        const char* line;
    } cases[] = {
        {"exact", "Zed", {"Zed", "zed_afk"}, "G [00000000 00000001] *Zed zed_afk\n"},
        {"other case", "ZED", {"Zed", "zed_afk"}, "G [00000000 00000001] *Zed zed_afk\n"},
        {"same length, other name", "Zod", {"Zed", "Zod"}, "G [00000000 00000001] Zed *Zod\n"},
        {"longer than eight bytes",
         "LongerName",
         {"longername", "x"},
         "G [00000000 00000001] *longername x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserDatabase db;
        UserRecord r;
        r.last_seen = 1;
        r.set_main_nick(c.main_nick);
        for (const std::string& n : c.nicks) r.add_nick(n);
        db.add_front(std::move(r));
        EXPECT_EQ(format_database(db), c.line);
    }
}

}  // namespace
}  // namespace channelbot
