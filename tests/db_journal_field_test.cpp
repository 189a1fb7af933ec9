// The journals' fields and times: what a user controls is escaped so that a
// line stays one line and a tab stays in its field, and read back exactly.

#include <gtest/gtest.h>

#include <string>

#include "db/journal_field.h"
#include "platform/calendar.h"

namespace channelbot {
namespace {

// Each case is checked three ways: the exact escaped form, that no raw tab, CR or LF is left in
// it, and that unescaping gives back the raw bytes. Both bytes of a C1 control written in UTF-8,
// and a lone C1 byte, are escaped as upper-case \xNN, while valid UTF-8 and a Latin-1 letter are
// written unchanged.
TEST(JournalField, EscapesWhatCouldSplitALineOrDriveATerminalAndReadsItBack) {
    // blanks chooses whether a space is kept or written as \x20; the last case shows the escaped
    // form used for a name.
    struct Case {
        const char* label;
        std::string raw;
        Blanks blanks;
        std::string written;
    };
    const Case cases[] = {
        {"plain text stays", "spam links", Blanks::keep, "spam links"},
        {"a tab stays inside the field", "a\tb", Blanks::keep, "a\\x09b"},
        {"CR and LF cannot end the line", "x\r\nM [0 0] *forged", Blanks::keep,
         "x\\x0D\\x0AM [0 0] *forged"},
        {"a backslash is doubled", "C:\\x41", Blanks::keep, "C:\\\\x41"},
        {"an escape sequence for a terminal", "\x1B[2J", Blanks::keep, "\\x1B[2J"},
        {"DEL", "a\x7F", Blanks::keep, "a\\x7F"},
        {"a C1 control in UTF-8",
         "a\xC2\x9B"
         "b",
         Blanks::keep, "a\\xC2\\x9Bb"},
        {"a lone C1 byte",
         "a\x9B"
         "b",
         Blanks::keep, "a\\x9Bb"},
        {"valid UTF-8 stays", "caf\xC3\xA9 \xE2\x80\x94", Blanks::keep, "caf\xC3\xA9 \xE2\x80\x94"},
        {"a Latin-1 letter stays", "caf\xE9", Blanks::keep, "caf\xE9"},
        {"a NUL", std::string("a\0b", 3), Blanks::keep, "a\\x00b"},
        {"a blank in a name", "(bot) TAGBAN", Blanks::escape, "(bot)\\x20TAGBAN"},
        {"empty", "", Blanks::keep, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string written = escape_journal_field(c.raw, c.blanks);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(written.find_first_of("\t\r\n"), std::string::npos);
        EXPECT_EQ(unescape_journal_field(written), c.raw);
    }
}

// Only the writer's own forms are accepted, a doubled backslash or \x with exactly two hex digits;
// a raw tab or control byte, any other backslash and the cut-short mark give nullopt rather than a
// guess.
TEST(JournalField, AFieldTheWriterNeverMakesIsRefused) {
    struct Case {
        const char* label;
        std::string field;
    };
    const Case cases[] = {
        {"a raw tab", "a\tb"},
        {"a raw control byte", "a\x01"},
        {"a lone backslash at the end", "abc\\"},
        {"a backslash and another letter", "a\\n"},
        {"\\x with one digit", "a\\x4"},
        {"\\x with no hex", "a\\xZZ"},
        {"the cut-short mark", "spa\\(cut short)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(unescape_journal_field(c.field), std::nullopt);
    }
    EXPECT_EQ(unescape_journal_field("\\x1b"), "\x1B") << "lower-case hex is read too";
}

// Times are UTC to the second as YYYY-MM-DDThh:mm:ssZ and hours as YYYY-MM-DDThh:00Z. Parsing
// checks the calendar, so 2028-02-29 passes while 2027-02-29, February 30, month 13, hour 24,
// minute or second 60, year 1600, a missing T or Z, a sign, a trailing blank and the empty string
// are refused.
TEST(JournalTime, UtcToTheSecondAndOnlyRealDates) {
    const Ticks t = utc_ticks(CalendarTime{2026, 12, 12, 21, 37, 5});
    EXPECT_EQ(format_journal_time(t), "2026-12-12T21:37:05Z");
    EXPECT_EQ(parse_journal_time("2026-12-12T21:37:05Z"), t);
    EXPECT_EQ(format_journal_hour(hour_start(t)), "2026-12-12T21:00Z");
    EXPECT_EQ(parse_journal_hour("2026-12-12T21:00Z"), hour_start(t));
    EXPECT_EQ(parse_journal_time("2028-02-29T00:00:00Z"),
              utc_ticks(CalendarTime{2028, 2, 29, 0, 0, 0}));
    for (const char* bad : {"2026-12-12 21:37:05", "2026-12-12T21:37:05", "2026-02-30T00:00:00Z",
                            "2027-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-12T24:00:00Z",
                            "2026-12-12T21:60:00Z", "2026-12-12T21:37:60Z", "1600-12-31T00:00:00Z",
                            "2026-12-12T21:37:05Z ", "+026-12-12T21:37:05Z", ""}) {
        EXPECT_EQ(parse_journal_time(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(parse_journal_hour("2026-12-12T21:30Z"), std::nullopt) << "not a whole hour";
}

// A count is plain decimal with no sign, blank or leading zero and at most the given bound;
// "4294967296" fails against the 32-bit bound, and the 23-digit value fails without wrapping
// round.
TEST(JournalCount, DigitsOnlyWithinTheirBound) {
    EXPECT_EQ(parse_journal_count("0", 10), 0u);
    EXPECT_EQ(parse_journal_count("4294967295", 0xFFFFFFFFu), 4294967295u);
    for (const char* bad : {"", "01", "-1", "+1", "1 ", "4294967296", "99999999999999999999999"}) {
        EXPECT_EQ(parse_journal_count(bad, 0xFFFFFFFFu), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace channelbot
