#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/user_record.h"

// Ban data and disowned nicks take one pointer while a record holds none;
// read and set they behave as a std::optional<std::string> and a
// std::vector<NickEntry> would.

namespace channelbot {
namespace {

std::vector<std::string> names_in(const std::vector<NickEntry>& list) {
    std::vector<std::string> out;
    for (const NickEntry& n : list) out.push_back(n.name);
    return out;
}

TEST(DbCompactFields, BanTextSetAndReadLikeAnOptionalString) {
    struct Case {
        const char* label;
        void (*set)(OptionalText&);
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"left alone", [](OptionalText&) {}, std::nullopt},
        {"a literal", [](OptionalText& t) { t = "Olga"; }, "Olga"},
        {"a string", [](OptionalText& t) { t = std::string("spam"); }, "spam"},
        {"an empty string is a value", [](OptionalText& t) { t = std::string(); }, ""},
        {"an optional holding a value",
         [](OptionalText& t) { t = std::optional<std::string>("x y"); }, "x y"},
        {"an empty optional",
         [](OptionalText& t) {
             t = "before";
             t = std::optional<std::string>();
         },
         std::nullopt},
        {"nullopt",
         [](OptionalText& t) {
             t = "before";
             t = std::nullopt;
         },
         std::nullopt},
        {"reset",
         [](OptionalText& t) {
             t = "before";
             t.reset();
         },
         std::nullopt},
        {"replaced",
         [](OptionalText& t) {
             t = "before";
             t = "after";
         },
         "after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OptionalText text;
        c.set(text);
        EXPECT_EQ(text.get(), c.expected);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(static_cast<bool>(text), c.expected.has_value());
        EXPECT_EQ(text.has_value(), c.expected.has_value());
        EXPECT_EQ(text.value_or("none"), c.expected.value_or("none"));
        if (c.expected) {
            EXPECT_EQ(*text, *c.expected);
            EXPECT_EQ(text->size(), c.expected->size());
            EXPECT_EQ(text, c.expected->c_str());
        }
        // Read through a reference to a real optional, as older code does.
        const std::optional<std::string>& as_optional = text;
        EXPECT_EQ(as_optional, c.expected);
    }
}

TEST(DbCompactFields, CopiesOfRecordsShareNoBanTextOrDisownedNicks) {
    UserRecord a;
    a.banned_by = "Olga";
    a.ban_reason = "spam";
    a.disowned.push_back(NickEntry{"old"});
    UserRecord b = a;
    b.banned_by = "Mark";
    b.ban_reason.reset();
    b.disowned.push_back(NickEntry{"older"});
    EXPECT_EQ(a.banned_by, "Olga");
    EXPECT_EQ(a.ban_reason, "spam");
    EXPECT_EQ(names_in(a.disowned), (std::vector<std::string>{"old"}));
    EXPECT_EQ(names_in(b.disowned), (std::vector<std::string>{"old", "older"}));

    a = b;
    EXPECT_EQ(a.banned_by, b.banned_by);
    EXPECT_FALSE(a.ban_reason);
    UserRecord moved = std::move(a);
    EXPECT_EQ(moved.banned_by, "Mark");
    EXPECT_EQ(moved.disowned.size(), 2u);

    moved.disowned = {NickEntry{"x"}};
    EXPECT_EQ(names_in(moved.disowned), (std::vector<std::string>{"x"}));
    moved.disowned.clear();
    EXPECT_TRUE(moved.disowned.empty());
    EXPECT_EQ(moved.disowned.begin(), moved.disowned.end());
}

}  // namespace
}  // namespace channelbot
