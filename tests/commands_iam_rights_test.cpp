// iam must never lift a caller into a record of higher standing unless a
// shared known account shows that both records belong to one person, and it
// must never store a name with a file marker as a plain nick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// This is the refusal whispered to Carl when the claimed name is not one he may take.
constexpr std::string_view kRefused = "/m Carl Use one of your nicks; !whois Carl to see them\r\n";
// This is the answer whispered when Carl's nick joins Bob's record.
constexpr std::string_view kMoved = "/m Carl You have been moved to Bob's database entry\r\n";

// The main nick of the record that holds `nick`, or "" if none does.
std::string find_nick_owner(BotHarness& h, std::string_view nick) {
    // find_user looks for the nick among the records; an empty result string means no record holds
    // it.
    const UserRecord* r = h.parts->users().find_user(nick);
    return r ? std::string(r->main_nick()) : std::string();
}

// A move happens when the claimed record stands no higher than the caller's, or when both records
// share one nonzero account. Two different known accounts always refuse. An account on only one
// side refuses when the claimed record stands higher.
TEST(CommandIamRights, StatusAndAccountDecideTheMove) {
    struct Case {
        const char* label;
        int caller_status;
        std::int32_t caller_account;
        int claimed_status;
        std::int32_t claimed_account;
        bool moved;
    };
    const Case cases[] = {
        {"unverified guest claims the owner's Master record", Guest, 0, Master, 0, false},
        {"unverified guest claims an Operator", Guest, 0, Operator, 0, false},
        {"unverified guest claims a Regular", Guest, 0, Regular, 0, false},
        {"unverified regular claims an Operator", Regular, 0, Operator, 0, false},
        {"guest with an account claims an unverified Master", Guest, 77, Master, 0, false},
        {"unverified guest claims a Master with an account", Guest, 0, Master, 77, false},
        {"different known accounts", Guest, 5, Guest, 6, false},
        {"two unverified guests", Guest, 0, Guest, 0, true},
        {"unverified operator claims a guest", Operator, 0, Guest, 0, true},
        {"unverified equals at Regular", Regular, 0, Regular, 0, true},
        {"unverified guest claims a Banned record", Guest, 0, Banned, 0, true},
        {"same known account, Guest to Master", Guest, 77, Master, 77, true},
    };
    for (const Case& c : cases) {
        BotHarness h;
        h.enter_home_channel();
        h.list_user("Carl");
        const UserRecord& bob = h.add_record("Bob", c.claimed_status);
        h.parts->users().set_account(bob, c.claimed_account);
        const UserRecord& carl = h.add_record("Carl", c.caller_status, {"carl_old"});
        h.parts->users().set_account(carl, c.caller_account);
        h.parts->store.count_as_stored();
        h.take_sent();
        // This snapshot of the saved file is what a refusal must leave byte for byte.
        const std::string file_before = h.database_file();

        EXPECT_EQ(whisper(h, "Carl", "iam bob"), c.moved ? kMoved : kRefused) << c.label;
        EXPECT_EQ(find_nick_owner(h, "Carl"), c.moved ? "Bob" : "Carl") << c.label;
        if (!c.moved) {
            EXPECT_EQ(h.database_file(), file_before) << c.label;
        }
    }
}

// A name beginning with one of the characters the database uses as markers may not be moved into
// another record as a plain nick. iam therefore refuses, and Bob's nicks stay as they were.
TEST(CommandIamRights, NamesWithFileMarkersStayMainNicks) {
    struct Case {
        const char* label;
        const char* caller;
    };
    const Case cases[] = {
        {"account marker", "#777"},
        {"main-nick marker", "*Boss"},
        {"disowned marker", "/x"},
        {"ban marker", "&Zed"},
    };
    for (const Case& c : cases) {
        BotHarness h;
        h.enter_home_channel();
        h.list_user(c.caller);
        const UserRecord& bob = h.add_record("Bob", Guest);
        h.add_record(c.caller, Guest);
        h.take_sent();
        EXPECT_EQ(whisper(h, c.caller, "iam bob"), "/m " + std::string(c.caller) +
                                                       " Use one of your nicks; !whois " +
                                                       c.caller + " to see them\r\n")
            << c.label;
        EXPECT_EQ(nicks_of(bob), (std::vector<std::string>{"Bob"})) << c.label;
    }
}

TEST(CommandIamRights, AMarkedMainNickIsNotDemotedToAPlainNick) {
    BotHarness h;
    h.enter_home_channel();
    h.list_user("Carl");
    // Carl joined the record of "#777" earlier; "#777" is its main nick.
    const UserRecord& r = h.add_record("#777", Guest, {"Carl"});
    h.take_sent();
    // Taking "carl" would leave "#777" behind in a record Carl's nick has left, so iam refuses and
    // the marked main nick stays in place.
    EXPECT_EQ(whisper(h, "Carl", "iam carl"), kRefused);
    EXPECT_EQ(r.main_nick(), "#777");
    // Claiming the main nick itself is harmless and still answered.
    EXPECT_EQ(whisper(h, "Carl", "iam #777"), "/m Carl Changed name to #777\r\n");
}

}  // namespace
}  // namespace channelbot::testing
