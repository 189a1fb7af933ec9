/*
 * Tests tag-ban matching, greeting or banning a user present under a nick, and which record pairs
 * must stay apart. They also cover how merge_users combines two records' status, nicks, disowned
 * names, account and greeting. Each case builds a BotHarness from configuration text through
 * config_with, adds records, calls events or UserDatabase, and then checks chat output, console
 * output and the stored records. Merge tests run on_pass_end before their checks, and the saved
 * database is compared with memory through expect_database_current.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// ---- match_tagban ----

struct TagCase {
    const char* label;
    const char* tag_lines;  // TAGBAN lines of the configuration
    // Null when the name has no record. Otherwise it adds the record that the name resolves to.
    std::function<void(BotHarness&)> setup;
    std::string name;
    bool matches;
    // The nick in which the tag was found. This need not be the name asked about.
    std::string matched;
    // The tag as configured: a match in "[Xy]" hands back "[XY]", so matching ignores case.
    std::string tag;
};

TEST(BansAndMerging, MatchTagbanTable) {
    // With 124 letters the tag fills positions 124 to 127 and so ends past the first 127
    // characters (0 to 126), giving no match. With 123 letters it fills 123 to 126 and matches.
    const std::string long_clean(124, 'a');
    const TagCase cases[] = {
        {"no record: the name itself", "TAGBAN [XY]\n", nullptr, "ab[xy]cd", true, "ab[xy]cd",
         "[XY]"},
        {"no record, clean name", "TAGBAN [XY]\n", nullptr, "abcd", false, "", ""},
        {"Regular is never matched", "TAGBAN [XY]\n",
         [](BotHarness& h) { h.add_record("ab[xy]", Regular); }, "ab[xy]", false, "", ""},
        {"Master is never matched", "TAGBAN [XY]\n",
         [](BotHarness& h) { h.add_record("boss[xy]", Master); }, "boss[xy]", false, "", ""},
        {"Guest matched through an older nick", "TAGBAN [XY]\n",
         [](BotHarness& h) { h.add_record("clean", Guest, {"old[Xy]"}); }, "clean", true, "old[Xy]",
         "[XY]"},
        {"Banned record is tested like a Guest", "TAGBAN [XY]\n",
         [](BotHarness& h) { h.add_record("clean", Banned, {"[xy]x"}); }, "CLEAN", true, "[xy]x",
         "[XY]"},
        {"first nick in list order wins", "TAGBAN [XY]\n",
         [](BotHarness& h) { h.add_record("one[xy]", Guest, {"two[xy]"}); }, "two[xy]", true,
         "one[xy]", "[XY]"},
        {"tag inside the first 127 characters", "TAGBAN [XY]\n", nullptr,
         std::string(123, 'a') + "[XY]", true, std::string(123, 'a') + "[XY]", "[XY]"},
        {"tag cut off by the 127-character limit", "TAGBAN [XY]\n", nullptr, long_clean + "[XY]",
         false, "", ""},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with(c.tag_lines));
        if (c.setup) c.setup(h);
        // Prefilled, so that a match which left them unwritten shows "unchanged".
        std::string matched = "unchanged";
        std::string tag = "unchanged";
        EXPECT_EQ(h.parts->events.match_tagban(c.name, &matched, &tag), c.matches);
        if (c.matches) {
            EXPECT_EQ(matched, c.matched);
            EXPECT_EQ(tag, c.tag);
        }
        // The call without out-parameters must give the same answer.
        EXPECT_EQ(h.parts->events.match_tagban(c.name), c.matches);  // places are optional
        // Matching alone never sends a line.
        EXPECT_EQ(h.take_sent(), "");
    }
}

// "[bb]" stands first in the name, yet "[AA]" is handed back: tags are tried in configured order,
// each against the whole name.
TEST(BansAndMerging, FirstTagInListOrderIsHandedBack) {
    BotHarness h(config_with("TAGBAN [AA]\nTAGBAN [BB]\n"));
    ASSERT_EQ(h.parts->bans.tagbans().size(), 2u);
    // Taken from tagbans() so that the check follows the tag's stored spelling.
    const std::string first = h.parts->bans.tagbans()[0];
    std::string matched;
    std::string tag;
    ASSERT_TRUE(h.parts->events.match_tagban("x[bb]y[aa]", &matched, &tag));
    EXPECT_EQ(tag, first);
    EXPECT_EQ(matched, "x[bb]y[aa]");
}

// ---- greet_or_ban ----

struct GreetCase {
    const char* label;
    int status;
    // The nick the user is present under, which the ban targets and which may differ from the main
    // nick.
    const char* present;
    bool bot_has_ops;
    std::optional<std::string> banned_by;
    std::optional<std::string> ban_reason;
    std::string sent;
    std::string console_tail;  // what the console ends with
};

TEST(BansAndMerging, GreetOrBanTable) {
    const GreetCase cases[] = {
        {"Banned without ban data", Banned, "bob", true, std::nullopt, std::nullopt,
         "/ban bob An operator banned Bob: You are banned\r\n", "****** Banned bob ******\n"},
        {"Banned with ban data, under another nick", Banned, "bobby", true, "Alice",
         "spamming links", "/ban bobby Alice banned Bob: spamming links\r\n",
         "****** Banned bobby ******\n"},
        {"Banned without operator rights", Banned, "bob", false, "Alice", "x", "", ""},
        {"Guest greeted under the main nick", Guest, "Bob", true, std::nullopt, std::nullopt,
         "Hello Bob\r\n", "Hello Bob\r\n"},
        {"case-only difference: no prefix", Regular, "BOB", false, std::nullopt, std::nullopt,
         "Welcome back Bob\r\n", "Welcome back Bob\r\n"},
        {"another nick gets the prefix", Regular, "bobby", false, std::nullopt, std::nullopt,
         "[bobby] Welcome back Bob\r\n", "Welcome back Bob\r\n"},
        {"Operator without a greeting", Operator, "bob", true, std::nullopt, std::nullopt, "", ""},
        {"Master greeting", Master, "bob", true, std::nullopt, std::nullopt, "Hail Bob\r\n",
         "Hail Bob\r\n"},
    };
    for (const GreetCase& c : cases) {
        SCOPED_TRACE(c.label);
        // No operator greeting is configured, which is why the Operator case expects nothing sent.
        BotHarness h(config_with(
            "GUESTMSG Hello %name\nREGULARMSG Welcome back %name\nMASTERMSG Hail %name\n"));
        // Ban fields, possibly nullopt, are set on a draft before it is moved into the database. r
        // refers to the stored record.
        UserRecord r_draft = h.record_named("Bob", c.status, {"bobby"});
        r_draft.set_banned_by(c.banned_by);
        r_draft.set_ban_reason(c.ban_reason);
        const UserRecord& r = h.add_record(std::move(r_draft));
        // Set in every case, because a ban goes out only while the bot holds ops.
        c.bot_has_ops ? h.parts->channel.bot_gained_ops() : h.parts->channel.bot_lost_ops();
        h.parts->events.greet_or_ban(&r, c.present);
        EXPECT_EQ(h.take_sent(), c.sent);
        const std::string console = h.take_console();
        // min keeps substr's start inside the string when the console is shorter than the expected
        // tail.
        EXPECT_EQ(console.substr(console.size() - std::min(console.size(), c.console_tail.size())),
                  c.console_tail);
        // An empty tail matches any console, so it must mean that the console stayed empty.
        if (c.console_tail.empty()) {
            EXPECT_EQ(console, "");
        }
    }
}

TEST(BansAndMerging, GreetOrBanWithoutRecordOrMainNickDoesNothing) {
    BotHarness h(config_with("GUESTMSG Hello %name\n"));
    h.parts->events.greet_or_ban(nullptr, "bob");
    UserRecord draft = h.record_named("Bob", Guest);
    draft.set_main_nick("");
    const UserRecord& r = h.add_record(std::move(draft));
    // The record has an empty main nick. Like the null record above, it yields no greeting, ban or
    // log line.
    h.parts->events.greet_or_ban(&r, "Bob");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_EQ(h.take_console(), "");
}

TEST(BansAndMerging, MailIsDeliveredWithOrWithoutGreetingButNeverToTheBanned) {
    struct Case {
        const char* label;
        int status;
        bool delivered;
    } cases[] = {
        {"Regular without REGULARMSG", Regular, true},
        {"Guest without GUESTMSG", Guest, true},
        {"Banned", Banned, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        const UserRecord& r = h.add_record("Bob", c.status);
        h.parts->mail.queue("carol", "bob", "see you");
        h.parts->events.greet_or_ban(&r, "Bob");
        const std::string sent = h.take_sent();
        if (c.delivered) {
            // rfind at position 0 checks that the sent text begins with the mail line.
            EXPECT_EQ(sent.rfind("/m Bob Botmail from carol: see you\r\n", 0), 0u) << sent;
            // Delivered mail leaves the queue only after on_received confirms it.
            h.bot->on_received();
            EXPECT_TRUE(h.parts->mail.items().empty());
        } else {
            EXPECT_EQ(sent, "");
            // A Banned user's mail is not sent and stays queued.
            EXPECT_EQ(h.parts->mail.items().size(), 1u);
        }
    }
}

// ---- records_kept_apart ----

TEST(BansAndMerging, RecordsKeptApartTable) {
    struct Case {
        const char* label;
        int a_status;
        int b_status;
        std::vector<std::string> a_disowns;
        std::vector<std::string> b_disowns;
        bool kept_apart;
    } cases[] = {
        {"Regular and Operator", Regular, Operator, {}, {}, true},
        {"Banned and Master", Banned, Master, {}, {}, true},
        {"Guest and Regular", Guest, Regular, {}, {}, false},
        {"Guest and Guest", Guest, Guest, {}, {}, false},
        {"a disowns a nick of b", Guest, Regular, {"BNICK2"}, {}, true},
        {"b disowns a nick of a", Regular, Guest, {}, {"anick"}, true},
        {"disowning an unrelated nick", Guest, Guest, {"zed"}, {"yan"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        UserRecord a = h.record_named("anick", c.a_status);
        UserRecord b = h.record_named("bnick", c.b_status, {"bnick2"});
        // "BNICK2" disowns b's "bnick2", which keeps the records apart, so disowned names are
        // compared without case.
        for (const auto& n : c.a_disowns) a.add_disowned(n);
        for (const auto& n : c.b_disowns) b.add_disowned(n);
        EXPECT_EQ(UserDatabase::records_kept_apart(a, b), c.kept_apart);
        // Both argument orders must agree.
        EXPECT_EQ(UserDatabase::records_kept_apart(b, a), c.kept_apart);
    }
}

// ---- merge_users ----

TEST(BansAndMerging, MergedStatusTable) {
    struct Case {
        const char* label;
        int from;
        int into;
        // Banned wins over Master, and Operator wins in either direction.
        int merged;
    } cases[] = {
        {"Guest into Banned", Guest, Banned, Banned},
        {"Banned into Master", Banned, Master, Banned},
        {"Guest into Operator", Guest, Operator, Operator},
        {"Operator into Guest", Operator, Guest, Operator},
        {"Guest into Guest", Guest, Guest, Guest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        const UserRecord& into = h.add_record("keeper", c.into);
        const UserRecord& from = h.add_record("leaver", c.from);
        // Arguments are the absorbed record, the record that stays, and the present nick.
        h.parts->events.merge_users(from, into, "leaver");
        h.bot->on_pass_end();
        // One record is left, so the absorbed record is removed.
        ASSERT_EQ(h.parts->users().size(), 1u);
        EXPECT_EQ(h.parts->users().records().front().status, c.merged);
        expect_database_current(h);
    }
}

TEST(BansAndMerging, MergeMovesNicksDisownedAndAccount) {
    BotHarness h;
    UserRecord into_draft = h.record_named("ia", Guest, {"ib"});
    into_draft.add_disowned("Y");
    const UserRecord& into = h.add_record(std::move(into_draft));
    // into has account 0 and from has 77. The merged record takes 77, while the test below shows a
    // non-zero account on into being kept.
    h.parts->users().set_account(into, 0);
    h.add_record("other", Regular);  // keeps `into` away from the head
    UserRecord from_draft = h.record_named("fa", Guest, {"fb"});
    from_draft.add_disowned("x");
    from_draft.add_disowned("y");
    const UserRecord& from = h.add_record(std::move(from_draft));
    h.parts->users().set_account(from, 77);
    // Moving the clock on makes the last_seen check prove that the merge sets it.
    h.fakes.clock.advance_seconds(60);

    h.parts->events.merge_users(from, into, "ib");

    h.bot->on_pass_end();

    ASSERT_EQ(h.parts->users().size(), 2u);
    const UserRecord& merged = h.parts->users().records().front();
    EXPECT_EQ(&merged, &into);  // touched: now at the head
    // The absorbed nicks stand reversed in front of the record's own; the
    // present nick then moves to the very front.
    EXPECT_EQ(nicks_of(merged), (std::vector<std::string>{"ib", "fb", "fa", "ia"}));
    // from's "y" is dropped as a case-blind duplicate of into's "Y", whose spelling stays. from's
    // "x" comes first.
    EXPECT_EQ(disowned_of(merged), (std::vector<std::string>{"x", "Y"}));
    EXPECT_EQ(merged.account, 77);
    // The main nick stays into's own even though "ib" now leads the nick list.
    EXPECT_EQ(merged.main_nick(), "ia");
    EXPECT_EQ(merged.last_seen, h.fakes.clock.now);
    EXPECT_EQ(h.parts->users().find_user("fa"), &into);
    // The whole merge costs one save.
    EXPECT_EQ(database_saves(h), 1);
    expect_database_current(h);
}

TEST(BansAndMerging, MergeKeepsTheAbsorbingAccount) {
    BotHarness h;
    const UserRecord& into = h.add_record("keeper", Guest);
    h.parts->users().set_account(into, 5);
    const UserRecord& from = h.add_record("leaver", Guest);
    h.parts->users().set_account(from, 9);
    h.parts->events.merge_users(from, into, "leaver");
    h.bot->on_pass_end();
    EXPECT_EQ(into.account, 5);
}

// No greeting only when status, a non-zero account and the main nick (compared without case:
// "KEEPER" and "keeper") all match. Any difference greets again.
TEST(BansAndMerging, MergeGreetsUnlessTheSamePersonWasAlreadyGreeted) {
    struct Case {
        const char* label;
        int from_status;
        std::int32_t from_account;
        const char* from_main;
        int into_status;
        bool greeted;
    } cases[] = {
        {"same status, account, main nick", Guest, 5, "KEEPER", Guest, false},
        {"absorbed record had no account", Guest, 0, "keeper", Guest, true},
        {"main nicks differ", Guest, 5, "leaver", Guest, true},
        {"status rises in the merge", Guest, 5, "keeper", Regular, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with("GUESTMSG Hello %name\nREGULARMSG Hi %name\n"));
        const UserRecord& into = h.add_record("keeper", c.into_status);
        h.parts->users().set_account(into, 5);
        const UserRecord& from = h.add_record(c.from_main, c.from_status, {"fnick"});
        h.parts->users().set_account(from, c.from_account);
        h.parts->events.merge_users(from, into, "keeper");
        h.bot->on_pass_end();
        const std::string greeting =
            c.into_status == Regular ? "Hi keeper\r\n" : "Hello keeper\r\n";
        EXPECT_EQ(h.take_sent(), c.greeted ? greeting : "");
    }
}

TEST(BansAndMerging, MergeIntoBannedBansWhenTheBotHoldsOps) {
    BotHarness h;
    h.parts->channel.bot_gained_ops();
    const UserRecord& into = h.add_record("villain", Banned);
    h.parts->users().set_account(into, 5);
    const UserRecord& from = h.add_record("newbie", Guest);
    h.parts->events.merge_users(from, into, "newbie");
    h.bot->on_pass_end();
    // The present nick "newbie" is banned, with the default wording naming the kept record's main
    // nick.
    EXPECT_EQ(h.take_sent(), "/ban newbie An operator banned villain: You are banned\r\n");
}

}  // namespace
}  // namespace channelbot::testing
