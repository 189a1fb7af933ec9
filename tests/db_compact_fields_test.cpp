#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/user_record.h"

// A record keeps its nicks and main nick packed in one string, and its ban
// data and disowned nicks behind one pointer that most records never fill;
// read back, each says exactly what was put in.

namespace channelbot {
namespace {

std::vector<std::string> names_in(PackedNames list) {
    return std::vector<std::string>(list.begin(), list.end());
}

TEST(DbCompactFields, NicksAndMainNickReadBackAsPutIn) {
    // Lengths on either side of where a length takes a second and a third
    // byte, an empty name, and main nicks spelt as a nick, in another case,
    // listed nowhere, or absent.
    const std::string long127(127, 'a');
    const std::string long128(128, 'b');
    const std::string long16384(16384, 'c');
    struct Case {
        const char* label;
        std::vector<std::string> nicks;
        std::string main;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"one nick, its main nick", {"bob"}, "bob"},
        {"main nick second", {"bobby", "bob"}, "bob"},
        {"main nick in another case", {"bob", "x"}, "BOB"},
        {"main nick listed nowhere", {"bob"}, "carl"},
        {"main nick without nicks", {}, "ghost"},
        {"nicks without a main nick", {"a", "b"}, ""},
        {"an empty nick", {"", "x"}, "x"},
        {"lengths around two length bytes", {long127, long128, "z"}, long128},
        {"a length of three bytes", {"a", long16384}, long16384},
        {"the same nick twice", {"Bob", "bob", "Bob"}, "bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserRecord r;
        for (const std::string& n : c.nicks) r.add_nick(n);
        r.set_main_nick(c.main);
        EXPECT_EQ(names_in(r.nicks()), c.nicks);
        EXPECT_EQ(r.nicks().size(), c.nicks.size());
        EXPECT_EQ(r.nicks().empty(), c.nicks.empty());
        EXPECT_EQ(r.main_nick(), c.main);
        EXPECT_EQ(r.has_main_nick(), !c.main.empty());
        for (std::size_t i = 0; i < c.nicks.size(); ++i) EXPECT_EQ(r.nicks()[i], c.nicks[i]);

        // Set the other way round: main nick first, then the nicks.
        UserRecord other;
        other.set_main_nick(c.main);
        for (const std::string& n : c.nicks) other.add_nick(n);
        EXPECT_EQ(names_in(other.nicks()), c.nicks);
        EXPECT_EQ(other.main_nick(), c.main);

        // Replaced by views of the record's own names.
        std::vector<std::string_view> own(r.nicks().begin(), r.nicks().end());
        std::reverse(own.begin(), own.end());
        r.set_nicks(own, r.main_nick());
        std::vector<std::string> reversed(c.nicks.rbegin(), c.nicks.rend());
        EXPECT_EQ(names_in(r.nicks()), reversed);
        EXPECT_EQ(r.main_nick(), c.main);
        EXPECT_TRUE(r.disowned().empty());
        EXPECT_FALSE(r.banned_by());
    }
}

TEST(DbCompactFields, CopiesOfRecordsShareNoBanTextOrDisownedNicks) {
    UserRecord a;
    a.set_banned_by("Olga");
    a.set_ban_reason("spam");
    a.add_disowned("old");
    UserRecord b = a;
    b.set_banned_by("Mark");
    b.set_ban_reason(std::nullopt);
    b.add_disowned("older");
    EXPECT_EQ(a.banned_by(), "Olga");
    EXPECT_EQ(a.ban_reason(), "spam");
    EXPECT_EQ(names_in(a.disowned()), (std::vector<std::string>{"old"}));
    EXPECT_EQ(names_in(b.disowned()), (std::vector<std::string>{"old", "older"}));

    a = b;
    EXPECT_EQ(a.banned_by(), b.banned_by());
    EXPECT_FALSE(a.ban_reason());
    UserRecord moved = std::move(a);
    EXPECT_EQ(moved.banned_by(), "Mark");
    EXPECT_EQ(moved.disowned().size(), 2u);

    moved.set_disowned({"x"});
    EXPECT_EQ(names_in(moved.disowned()), (std::vector<std::string>{"x"}));
    moved.set_disowned({});
    EXPECT_TRUE(moved.disowned().empty());
    EXPECT_EQ(moved.disowned().begin(), moved.disowned().end());
    moved.set_ban_data(std::nullopt, std::nullopt);
    EXPECT_FALSE(moved.banned_by());
    EXPECT_FALSE(moved.ban_reason());
}

}  // namespace
}  // namespace channelbot
