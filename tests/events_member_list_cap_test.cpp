// The member list under a server that reports joins without leaves: at most
// kMaxMembers entries, joins past them handled but not listed (reported once
// a run), and lookups through the name index that find exactly what a walk
// of the list with names_equal finds, in the same order of entries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>
#include <random>
#include <string>
#include <vector>

#include "events/channel.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

using ::testing::HasSubstr;

const std::string kFullLine =
    "The channel list is full (10000 members); further joins are not listed\n";

// Lists `count` members named m0, m1, ... straight into the channel.
void fill(Channel& channel, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_NE(channel.add_member("m" + std::to_string(i), 0, 4, 0), nullptr) << i;
    }
}

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

TEST(MemberListCap, JoinsJustBelowAtAndPastTheCap) {
    BotHarness h;
    h.enter_home_channel();
    Channel& channel = h.parts->channel;
    fill(channel, kMaxMembers - 1);

    // The last place is taken like any other.
    h.line("1002 JOIN last 0000 [STAR]");
    EXPECT_EQ(channel.members().size(), kMaxMembers);
    EXPECT_EQ(channel.members().front().name, "last");
    EXPECT_THAT(h.take_console(), ::testing::Not(HasSubstr("channel list is full")));

    // Past it: not listed, said once for the whole run of refusals.
    h.line("1002 JOIN over1 0000 [STAR]");
    h.line("1001 USER over2 0000 [STAR]");
    h.line("1002 JOIN over3 0000 [STAR]");
    EXPECT_EQ(count_of(h.take_console(), kFullLine), 1u);
    EXPECT_EQ(channel.members().size(), kMaxMembers);
    for (const char* name : {"over1", "over2", "over3"}) {
        EXPECT_EQ(channel.find_member(name), nullptr) << name;
    }

    // A listed name rejoining takes no new place: it moves to the front.
    h.line("1002 JOIN M17 0002 [SEXP]");
    EXPECT_EQ(channel.members().size(), kMaxMembers);
    EXPECT_EQ(&channel.members().front(), channel.find_member("m17"));
    EXPECT_EQ(channel.members().front().name, "M17");
    EXPECT_TRUE(channel.members().front().has_ops);
    EXPECT_THAT(h.take_console(), ::testing::Not(HasSubstr("channel list is full")));

    // A leave makes a place; the next refusal starts a new run and is said again.
    h.line("1003 LEAVE m5 0000");
    h.line("1002 JOIN again 0000 [STAR]");
    EXPECT_NE(channel.find_member("again"), nullptr);
    h.line("1002 JOIN over4 0000 [STAR]");
    h.line("1002 JOIN over5 0000 [STAR]");
    EXPECT_EQ(count_of(h.take_console(), kFullLine), 1u);

    // Entering a channel empties the list as before; joins are listed again.
    h.enter_home_channel();
    EXPECT_TRUE(channel.members().empty());
    EXPECT_EQ(channel.find_member("m1"), nullptr);
    h.line("1002 JOIN fresh 0000 [STAR]");
    ASSERT_EQ(channel.members().size(), 1u);
    EXPECT_EQ(channel.members().front().name, "fresh");
    EXPECT_THAT(h.take_console(), ::testing::Not(HasSubstr("channel list is full")));
}

// A user the full list refuses is still judged, greeted, asked about and
// recorded as any joiner is.
TEST(MemberListCap, AJoinPastTheCapIsHandledAsUsual) {
    struct Case {
        const char* label;
        std::string name;
        int status;  // -1: no record yet
        std::string line;
        std::string expected_sent;
    } cases[] = {
        {"banned record", "evil", Banned, "1002 JOIN evil 0000 [STAR]",
         "/ban evil An operator banned evil: You are banned\r\n"},
        {"known guest", "bob", Guest, "1002 JOIN bob 0000 [STAR]", "Hello bob\r\n"},
        {"first-timer", "newbie", -1, "1002 JOIN newbie 0000 [STAR]", "Welcome newbie\r\n"},
        {"barred product", "chatter", -1, "1002 JOIN chatter 0000 [CHAT]",
         "/ban chatter No chat users allowed!!\r\n"},
        {"listing with ops held", "evil", Banned, "1001 USER evil 0000 [STAR]",
         "/ban evil An operator banned evil: You are banned\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with("GUESTMSG Hello %name\nTGREET Welcome %name\nBANCHAT\n"));
        h.enter_home_channel();
        h.give_bot_ops();
        fill(h.parts->channel, kMaxMembers);
        const std::string& name = c.name;
        if (c.status >= 0) h.add_record(name, c.status);
        h.take_sent();
        h.take_console();

        h.line(c.line);
        EXPECT_THAT(h.take_sent(), HasSubstr(c.expected_sent));
        EXPECT_EQ(h.parts->channel.find_member(name), nullptr);
        EXPECT_EQ(h.parts->channel.members().size(), kMaxMembers);
        EXPECT_EQ(count_of(h.take_console(), kFullLine), 1u);
        if (c.line.rfind("1002", 0) == 0) {
            EXPECT_NE(h.parts->users().find_user(name), nullptr);
        }
    }
}

// The index folds exactly the bytes names_equal folds: every pair of bytes,
// in the part of a name compared eight at a time and in its tail.
TEST(MemberListIndex, FindsExactlyTheNamesThatNamesEqualCallsEqual) {
    for (std::size_t position : {std::size_t{3}, std::size_t{10}}) {
        int mismatches = 0;
        for (int a = 0; a < 256; ++a) {
            std::string listed = "abCDefGHijKL";
            listed[position] = static_cast<char>(a);
            Channel channel;
            ASSERT_NE(channel.add_member(listed, 0, 4, 0), nullptr);
            for (int b = 0; b < 256; ++b) {
                std::string asked = "ABcdEFghIJkl";
                asked[position] = static_cast<char>(b);
                const bool found = channel.find_member(asked) != nullptr;
                if (found != names_equal(listed, asked)) {
                    ++mismatches;
                    ADD_FAILURE() << "bytes " << a << " and " << b << " at " << position;
                }
                if (mismatches > 5) return;
            }
        }
    }
}

// The list as the index-free version kept it: newest first, one entry per
// name (a relisting moves it to the front under the new spelling), at most
// kMaxMembers, every lookup a walk from the front.
class WalkedList {
  public:
    bool add(const std::string& name) {
        for (auto it = names_.begin(); it != names_.end(); ++it) {
            if (names_equal(*it, name)) {
                names_.erase(it);
                names_.push_front(name);
                return true;
            }
        }
        if (names_.size() >= kMaxMembers) return false;
        names_.push_front(name);
        return true;
    }
    const std::string* find(const std::string& name) const {
        for (const std::string& n : names_) {
            if (names_equal(n, name)) return &n;
        }
        return nullptr;
    }
    void remove(const std::string& name) {
        for (auto it = names_.begin(); it != names_.end(); ++it) {
            if (names_equal(*it, name)) {
                names_.erase(it);
                return;
            }
        }
    }
    void clear() { names_.clear(); }
    const std::list<std::string>& names() const { return names_; }

  private:
    std::list<std::string> names_;
};

::testing::AssertionResult same_order(const Channel& channel, const WalkedList& walked) {
    if (channel.members().size() != walked.names().size()) {
        return ::testing::AssertionFailure()
               << channel.members().size() << " entries, expected " << walked.names().size();
    }
    auto expected = walked.names().begin();
    std::size_t i = 0;
    for (const ChannelMember& m : channel.members()) {
        if (m.name != *expected) {
            return ::testing::AssertionFailure()
                   << "entry " << i << " is " << m.name << ", expected " << *expected;
        }
        ++expected;
        ++i;
    }
    return ::testing::AssertionSuccess();
}

// Random joins, relistings in other letter cases, leaves and channel
// entries, compared step by step with the walked list: first in a small
// channel, then with the list filled to just below its cap.
TEST(MemberListIndex, AgreesWithAWalkOfTheListThroughRandomJoinsAndLeaves) {
    struct Phase {
        const char* label;
        std::size_t filler;
        int steps;
        int full_compare_every;
    } phases[] = {
        {"small channel", 0, 20000, 1},
        {"around the cap", kMaxMembers - 12, 1500, 100},
    };
    const std::vector<std::string> pool = {
        "al", "bo",  "cy", "di",  "ed",   "fay", "gus", "hal", "ivy", "jo",  "kim",      "lu",
        "mo", "ned", "oz", "pam", "quin", "ru",  "sy",  "ty",  "[x]", "z_z", "\xC9t\xE9"};
    std::mt19937 random(19);
    auto spelling = [&](const std::string& base) {
        std::string s = base;
        for (char& c : s) {
            if (random() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return s;
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.label);
        Channel channel;
        WalkedList walked;
        for (std::size_t i = 0; i < phase.filler; ++i) {
            const std::string name = "f" + std::to_string(i);
            ASSERT_NE(channel.add_member(name, 0, 4, 0), nullptr);
            walked.add(name);
        }
        for (int step = 0; step < phase.steps; ++step) {
            const std::string name = spelling(pool[random() % pool.size()]);
            const unsigned what = random() % 100;
            if (what < 55) {
                const bool listed = channel.add_member(name, 0, 4, 0) != nullptr;
                ASSERT_EQ(listed, walked.add(name)) << "step " << step << ": join " << name;
            } else if (what < 98) {
                if (ChannelMember* m = channel.find_member(name)) channel.remove_member(*m);
                walked.remove(name);
            } else if (what < 99 && phase.filler == 0) {
                channel.entered("Elsewhere");
                walked.clear();
            }
            // Every name of the pool, in a spelling of its own, right after
            // the change.
            for (const std::string& base : pool) {
                const std::string asked = spelling(base);
                const ChannelMember* m = channel.find_member(asked);
                const std::string* expected = walked.find(asked);
                ASSERT_EQ(m != nullptr, expected != nullptr) << "step " << step << ": " << asked;
                if (m) {
                    ASSERT_EQ(m->name, *expected) << "step " << step;
                }
            }
            if (step % phase.full_compare_every == 0) {
                ASSERT_TRUE(same_order(channel, walked)) << "step " << step;
            }
        }
        EXPECT_TRUE(same_order(channel, walked));
    }
}

// An entry removed by pointer after it was relisted in another spelling is
// gone under every spelling; a stale pointer's twin is left alone.
TEST(MemberListIndex, RemovalAfterARelistingLeavesNothingBehind) {
    Channel channel;
    ChannelMember* first = channel.add_member("Bob", 0, 4, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(channel.add_member("alice", 0, 4, 0), nullptr);
    ChannelMember* again = channel.add_member("BOB", 2, 5, 7);
    ASSERT_EQ(again, first);  // the same entry, moved to the front
    EXPECT_EQ(channel.find_member("bob"), first);
    channel.set_designated(first);

    channel.remove_member(*first);
    EXPECT_EQ(channel.find_member("bob"), nullptr);
    EXPECT_EQ(channel.find_member("BOB"), nullptr);
    EXPECT_EQ(channel.designated(), nullptr);
    ASSERT_EQ(channel.members().size(), 1u);
    EXPECT_EQ(channel.find_member("ALICE"), &channel.members().front());

    // Listed again, it is a new entry that lookups find.
    ChannelMember* back = channel.add_member("bob", 0, 4, 9);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(channel.find_member("Bob"), back);
    EXPECT_EQ(back->listed_at, 9u);
}

}  // namespace
}  // namespace channelbot::testing
