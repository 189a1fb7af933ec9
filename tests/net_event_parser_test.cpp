/*
 * Checks that parse_event_line turns one server text line into the expected ServerEvent. Most
 * cases go through a table and are compared via testing::event_text, which writes the event as its
 * kind followed by the fields that kind carries. The table covers each event kind, the rules for
 * quotes and brackets, malformed lines, the length caps and saturation of the id. Two further
 * tests build the expected typed event directly: one for the 127-character name cut, one for a
 * closing quote that lies past the 255-character copy. Each TEST builds its own input, so no state
 * is shared.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/products.h"
#include "net/event_parser.h"
#include "support/event_text.h"

namespace channelbot {
namespace {

// Each line as the event it becomes, written by event_text: the kind, then
// the fields that kind carries.
struct ParseCase {
    // Streamed into the failure message so a failing row can be found without counting table rows.
    const char* label;
    std::string line;
    // The flags field is read as hexadecimal: 0010 gives 16, 0012 gives 18, and a field that is
    // not hex, such as zz, gives 0.
    std::string event;
};

TEST(EventParser, TableOfLines) {
    // 300 characters is more than the 255-character text cap, so the capped row expects only the
    // first 255 of them.
    const std::string long_text(300, 'x');
    // The last row shows overflow handling: a 20-digit id saturates to 2147483647, the largest
    // 32-bit signed value, and is reported as unknown rather than wrapping.
    const ParseCase cases[] = {
        {"1002 with product", "1002 JOIN Alice 0010 [CHAT]", "join|Alice|16|chat"},
        {"1005 inner quotes kept", "1005 TALK Bob 0000 \"say \"hi\" now\"",
         "talk|Bob|say \"hi\" now"},
        {"1007 names the channel", "1007 CHANNEL \"Clan Hall\"", "channel|Clan Hall"},
        {"2010 name only", "2010 NAME Bot#2", "name|Bot#2"},
        {"1001 takes the last bracket", "1001 USER a[b] 0002 [x[STAR]", "user|a[b]|2|Starcraft"},
        {"1001 without bracket", "1001 USER Carol 0000", "user|Carol|0|unknown client"},
        {"1005 without quotes", "1005 TALK Bob 0000 hello", "talk|Bob|"},
        {"1005 opening quote only keeps CR", "1005 TALK Bob 0000 \"open\r", "talk|Bob|open\r"},
        {"flags not hexadecimal", "1009 USER Dan zz", "flags|Dan|0"},
        {"CR after flags", "1009 USER Dan 0012\r", "flags|Dan|18"},
        {"1018 names nobody", "1018 INFO \"text\"", "info|text"},
        {"1019 keeps quotes rule", "1019 ERROR \"a \"b\"\"", "error|a \"b\""},
        {"1004 from whom", "1004 WHISPER Eve 0000 \"seen bob\"", "whisper|Eve|seen bob"},
        {"1023 an emote", "1023 EMOTE Eve 0000 \"waves\"", "emote|Eve|waves"},
        {"no keyword: nobody named", "1003", "nameless|1003"},
        {"a blank where the name belongs", "1005 TALK  Bob 0 \"hi\"", "nameless|1005"},
        {"text capped at 255", "1005 TALK Bob 0 \"" + long_text + "\"",
         "talk|Bob|" + long_text.substr(0, 255)},
        {"NUL ends the line", std::string("1005 TALK Bob 0 \"ab\0cd\"", 23), "talk|Bob|ab"},
        {"bytes above 127 pass", "1018 INFO \"\xb7\xd4\"", "info|\xb7\xd4"},
        {"an unused id", "1013 X y 0", "unused|1013"},
        {"huge id saturates", "99999999999999999999 X y 1", "unknown|2147483647"},
    };
    for (const ParseCase& c : cases) {
        // Each row is checked with EXPECT_EQ, so one failing row does not stop the rows after it.
        EXPECT_EQ(testing::event_text(parse_event_line(c.line)), c.event) << c.label;
    }
}

TEST(EventParser, NamesAreCutAt127Characters) {
    // The name is 200 characters, well past the 127-character limit.
    const std::string name(200, 'n');
    const ServerEvent ev = parse_event_line("1002 JOIN " + name + " 0002 [STAR]");
    // Besides the name cut to 127 characters, the flags 0002 give 2 and the bracketed product is
    // looked up through product_index.
    EXPECT_EQ(ev, ServerEvent(event::Join{name.substr(0, 127), 2, product_index("STAR")}));
}

TEST(EventParser, TextEndsAtLastClosingMarkWithinTheCopy) {
    // The closing quote lies beyond the 255 copied characters: the text is
    // those 255 characters, cut at an earlier quote if the copy holds one.
    const std::string body = "a\"b" + std::string(300, 'c') + "\"";
    const ServerEvent ev = parse_event_line("1005 TALK Bob 0 \"" + body);
    // The copy holds a quote right after "a", which is the last quote within the 255 characters,
    // so the text is just "a".
    EXPECT_EQ(ev, ServerEvent(event::Talk{"Bob", "a"}));
}

}  // namespace
}  // namespace channelbot
