#include <gtest/gtest.h>

#include <string>

#include "net/event_parser.h"

namespace channelbot {
namespace {

struct ParseCase {
    const char* label;
    std::string line;
    int id;
    std::string name;
    std::uint32_t flags;
    std::string text;
};

TEST(EventParser, TableOfLines) {
    const std::string long_text(300, 'x');
    const ParseCase cases[] = {
        {"1002 with product", "1002 JOIN Alice 0010 [CHAT]", 1002, "Alice", 0x10, "CHAT"},
        {"1005 inner quotes kept", "1005 TALK Bob 0000 \"say \"hi\" now\"", 1005, "Bob", 0,
         "say \"hi\" now"},
        {"1007 name and flags stay empty", "1007 CHANNEL \"Clan Hall\"", 1007, "", 0, "Clan Hall"},
        {"2010 name only", "2010 NAME Bot#2", 2010, "Bot#2", 0, ""},
        {"1001 takes the last bracket", "1001 USER a[b] 0002 [x[STAR]", 1001, "a[b]", 2, "STAR"},
        {"1001 without bracket", "1001 USER Carol 0000", 1001, "Carol", 0, ""},
        {"1005 without quotes", "1005 TALK Bob 0000 hello", 1005, "Bob", 0, ""},
        {"1005 opening quote only keeps CR", "1005 TALK Bob 0000 \"open\r", 1005, "Bob", 0,
         "open\r"},
        {"flags not hexadecimal", "1009 USER Dan zz", 1009, "Dan", 0, ""},
        {"CR after flags", "1009 USER Dan 0012\r", 1009, "Dan", 0x12, ""},
        {"1018 name and flags empty", "1018 INFO \"text\"", 1018, "", 0, "text"},
        {"1019 keeps quotes rule", "1019 ERROR \"a \"b\"\"", 1019, "", 0, "a \"b\""},
        {"no keyword", "1003", 1003, "", 0, ""},
        {"text capped at 255", "1005 TALK Bob 0 \"" + long_text + "\"", 1005, "Bob", 0,
         long_text.substr(0, 255)},
        {"NUL ends the line", std::string("1005 TALK Bob 0 \"ab\0cd\"", 23), 1005, "Bob", 0, "ab"},
        {"bytes above 127 pass", "1018 INFO \"\xb7\xd4\"", 1018, "", 0, "\xb7\xd4"},
        {"huge id saturates", "99999999999999999999 X y 1", 2147483647, "y", 1, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        ServerEvent ev = parse_event_line(c.line);
        EXPECT_EQ(ev.id, c.id);
        EXPECT_EQ(ev.name, c.name);
        EXPECT_EQ(ev.flags, c.flags);
        EXPECT_EQ(ev.text, c.text);
    }
}

TEST(EventParser, NamesAreCutAt127Characters) {
    const std::string name(200, 'n');
    ServerEvent ev = parse_event_line("1002 JOIN " + name + " 0002 [STAR]");
    EXPECT_EQ(ev.name, name.substr(0, 127));
    EXPECT_EQ(ev.flags, 2u);
    EXPECT_EQ(ev.text, "STAR");
}

TEST(EventParser, TextEndsAtLastClosingMarkWithinTheCopy) {
    // The closing quote lies beyond the 255 copied characters: the text is
    // those 255 characters, cut at an earlier quote if the copy holds one.
    const std::string body = "a\"b" + std::string(300, 'c') + "\"";
    ServerEvent ev = parse_event_line("1005 TALK Bob 0 \"" + body);
    EXPECT_EQ(ev.text, "a");
}

}  // namespace
}  // namespace channelbot
