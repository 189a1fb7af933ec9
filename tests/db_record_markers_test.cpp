// Names that begin with a file marker ("#", "*", "/", "&") must come back
// from database.txt as the same names: never as an account, a different main
// nick, a disowned nick or ban data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database_file.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

TEST(DbRecordMarkers, RecordsReadBackAsTheyWereWritten) {
    struct Case {
        const char* label;
        std::int32_t account;
        const char* main_nick;
        std::vector<std::string> nicks;
        const char* line;  // as written
    };
    const Case cases[] = {
        {"main nick with #", 0, "#777", {"#777"}, "G [00000000 00000000] *#777\n"},
        {"main nick with * and an account",
         77,
         "*Boss",
         {"*Boss"},
         "G [00000000 00000000] #77 **Boss\n"},
        {"main nick with /", 0, "/x", {"/x"}, "G [00000000 00000000] */x\n"},
        {"main nick with &", 0, "&Zed", {"&Zed"}, "G [00000000 00000000] *&Zed\n"},
        {"marked main nick behind a plain one",
         0,
         "#777",
         {"carl", "#777"},
         "G [00000000 00000000] carl *#777\n"},
        // Only an older file can hold such a plain nick; it must not slide
        // into the account's place when it becomes the latest nick.
        {"plain # nick first, no account",
         0,
         "fred",
         {"#777", "fred"},
         "G [00000000 00000000] #0 #777 *fred\n"},
        {"plain # nick first, an account",
         9,
         "fred",
         {"#777", "fred"},
         "G [00000000 00000000] #9 #777 *fred\n"},
        {"plain names as ever",
         1234567,
         "Zed",
         {"Zed", "zed_afk"},
         "G [00000000 00000000] #1234567 *Zed zed_afk\n"},
    };
    for (const Case& c : cases) {
        UserDatabase db;
        UserRecord r;
        r.account = c.account;
        r.set_main_nick(c.main_nick);
        for (const std::string& n : c.nicks) r.add_nick(n);
        db.add_back(r);
        const std::string text = format_database(db);
        EXPECT_EQ(text, c.line) << c.label;

        UserDatabase back;
        EXPECT_TRUE(parse_database(text, back).empty()) << c.label;
        ASSERT_EQ(back.size(), 1u) << c.label;
        const UserRecord& b = back.records().front();
        EXPECT_EQ(b.account, c.account) << c.label;
        EXPECT_EQ(b.main_nick(), c.main_nick) << c.label;
        EXPECT_EQ(names(b.nicks()), c.nicks) << c.label;
        EXPECT_TRUE(b.disowned().empty()) << c.label;
        EXPECT_FALSE(b.banned_by()) << c.label;
    }
}

TEST(DbRecordMarkers, MarkerNames) {
    for (const char* n : {"#1", "*Boss", "/x", "&Zed", "#", "*"}) {
        EXPECT_TRUE(begins_with_record_marker(n)) << n;
    }
    for (const char* n : {"", "Boss", "a#1", "b*", "!x", "-y"}) {
        EXPECT_FALSE(begins_with_record_marker(n)) << n;
    }
}

// A whois reply must not merge a record with a marked name into another, or
// the name would be stored as a plain nick and read back as a marker.
TEST(DbRecordMarkers, WhoisKeepsMarkedRecordsApart) {
    struct Case {
        const char* label;
        const char* joiner;
        bool merged;
    };
    const Case cases[] = {
        {"main-nick marker", "*Boss", false}, {"account marker", "#77", false},
        {"disowned marker", "/Boss", false},  {"ban marker", "&Boss", false},
        {"plain name", "Boss2", true},
    };
    for (const Case& c : cases) {
        BotHarness h(config_with("OWNER Boss\n"));
        h.enter_home_channel();
        const UserRecord& mallory = h.add_record("mallory", Guest);
        h.parts->users().set_account(mallory, 77);
        h.line(std::string("1002 JOIN ") + c.joiner + " 0000 [STAR]");
        h.line(std::string("1018 INFO \"") + c.joiner + " is logged on from account #77\"");
        EXPECT_EQ(h.parts->users().size(), c.merged ? 1u : 2u) << c.label;

        // Whatever was saved reads back with one record per name as it was.
        UserDatabase back;
        EXPECT_TRUE(parse_database(h.database_file(), back).empty()) << c.label;
        const UserRecord* joined = back.find_user(c.joiner);
        ASSERT_NE(joined, nullptr) << c.label;
        EXPECT_EQ(joined->account, 77) << c.label;
        EXPECT_EQ(back.find_user("Boss"), nullptr) << c.label;
        EXPECT_EQ(back.find_user("77"), nullptr) << c.label;
        for (const UserRecord& r : back.records()) {
            EXPECT_TRUE(r.disowned().empty()) << c.label;
            EXPECT_FALSE(r.banned_by()) << c.label;
        }
    }
}

}  // namespace
}  // namespace channelbot::testing
