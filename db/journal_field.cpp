/*
 * Holds the field-level parts of the journal files. These are the escaping and unescaping of user
 * bytes, UTC times and whole hours in one fixed form, bounded decimal counts, the split of a text
 * into lines and of a line into tab-separated fields, and the capped list of damaged-line
 * warnings. Before utc_ticks turns a date and time into ticks, read_date_hour_minute checks that
 * it is a real calendar date. escape_journal_field writes only the "\\" and "\xNN" forms that
 * unescape_journal_field reads back, so a field read back gives the same bytes.
 */
#include "db/journal_field.h"

#include <cstdio>

#include "base/hex.h"
#include "base/text_format.h"
#include "db/database_file.h"
#include "platform/calendar.h"

namespace channelbot {

namespace {

// Fails when fewer than two bytes remain at `at`, so a short string is refused rather than read
// past its end.
bool two_digits(std::string_view s, std::size_t at, unsigned& value) {
    if (at + 2 > s.size()) return false;
    if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
    value = static_cast<unsigned>((s[at] - '0') * 10 + (s[at + 1] - '0'));
    return true;
}

// Indexes kDays by month - 1, so it must get a month from 1 to 12; read_date_hour_minute checks
// the month before it calls this. It uses the Gregorian leap rule: February 2000 has 29 days,
// February 1900 has 28.
unsigned days_in_month(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY-MM-DDTHH:MM" at the start of `s`, a real date and time.
std::optional<CalendarTime> read_date_hour_minute(std::string_view s) {
    // Only the separators are checked here: "2026-12-12T21:37" has '-' at 4 and 7, 'T' at 10 and
    // ':' at 13. The digits are checked next.
    if (s.size() < 16 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':') {
        return std::nullopt;
    }
    unsigned y1 = 0, y2 = 0;
    CalendarTime c;
    // The year is read as two two-digit halves, so a non-digit in any of its four bytes fails.
    if (!two_digits(s, 0, y1) || !two_digits(s, 2, y2) || !two_digits(s, 5, c.month) ||
        !two_digits(s, 8, c.day) || !two_digits(s, 11, c.hour) || !two_digits(s, 14, c.minute)) {
        return std::nullopt;
    }
    // Halves 20 and 26 give 20 * 100 + 26 = 2026.
    c.year = y1 * 100 + y2;
    // Time stamps begin in 1601.
    if (c.year < 1601 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > days_in_month(c.year, c.month) || c.hour > 23 || c.minute > 59) {
        return std::nullopt;
    }
    return c;
}

}  // namespace

// Walks the text byte by byte. ASCII is decided on the spot. A byte from 0x80 up is taken together
// with the whole UTF-8 sequence that utf8_sequence_length finds at it, so a valid multi-byte
// character is copied intact.
std::string escape_journal_field(std::string_view text, Blanks blanks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F || (byte == ' ' && blanks == Blanks::escape)) {
                append_byte_escape(out, byte);
            } else if (byte == '\\') {
                out += "\\\\";
            } else {
                out.push_back(text[i]);
            }
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        // The byte does not start a valid sequence. A stray byte from 0x80 to 0x9F is escaped; any
        // higher byte is copied as it is.
        if (length == 0) {
            if (byte <= 0x9F) {
                append_byte_escape(out, byte);
            } else {
                out.push_back(text[i]);
            }
            continue;
        }
        // U+0080 to U+009F, the C1 controls, are encoded as C2 80 to C2 9F. Both bytes are
        // escaped, so U+0085 is written as "\xC2\x85".
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            append_byte_escape(out, byte);
            append_byte_escape(out, static_cast<unsigned char>(text[i + 1]));
        } else {
            out.append(text.substr(i, length));
        }
        // The loop's own ++i adds the last step, so a 3-byte sequence moves i on by 3 in all.
        i += length - 1;
    }
    return out;
}

// A raw control byte fails the whole field, since the writer escapes every one. "\\" gives one
// backslash, and "\x" with two hex digits gives that byte: "\x09" is a tab.
std::optional<std::string> unescape_journal_field(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (byte < 0x20 || byte == 0x7F) return std::nullopt;
        if (byte != '\\') {
            out.push_back(field[i]);
            continue;
        }
        if (i + 1 < field.size() && field[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
            continue;
        }
        // Both digit positions must lie inside the field. A field that ends in "\x4" falls through
        // and fails.
        if (i + 3 < field.size() && field[i + 1] == 'x') {
            const int high = hex_value(field[i + 2]);
            const int low = hex_value(field[i + 3]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 3;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

// Writes the 20-byte form that parse_journal_time reads back. The year is cast to long long to
// match %lld.
std::string format_journal_time(Ticks t) {
    const CalendarTime c = utc_calendar_time(t);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02uZ",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    return buffer;
}

std::optional<Ticks> parse_journal_time(std::string_view text) {
    // Checks the length 20 and the ':' and 'Z' at 16 and 19. The first 16 bytes go to
    // read_date_hour_minute, and the seconds at 17 must be 00 to 59.
    if (text.size() != 20 || text[16] != ':' || text[19] != 'Z') return std::nullopt;
    std::optional<CalendarTime> c = read_date_hour_minute(text);
    if (!c || !two_digits(text, 17, c->second) || c->second > 59) return std::nullopt;
    return utc_ticks(*c);
}

std::string format_journal_hour(Ticks t) {
    const CalendarTime c = utc_calendar_time(t);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:00Z",
                  static_cast<long long>(c.year), c.month, c.day, c.hour);
    return buffer;
}

std::optional<Ticks> parse_journal_hour(std::string_view text) {
    // Takes 17 bytes, as in "2026-12-12T21:00Z". Only a whole hour is accepted, so any minute
    // other than 00 fails.
    if (text.size() != 17 || text[16] != 'Z') return std::nullopt;
    std::optional<CalendarTime> c = read_date_hour_minute(text);
    if (!c || c->minute != 0) return std::nullopt;
    return utc_ticks(*c);
}

// Drops the part of `t` past the last whole hour. For example, a `t` of 2.5 hours of ticks gives 2
// hours of ticks.
Ticks hour_start(Ticks t) { return t - t % kTicksPerHour; }

std::optional<std::uint64_t> parse_journal_count(std::string_view text, std::uint64_t most) {
    // At most 20 digits, the length of the largest 64-bit value. A leading zero is allowed only
    // for "0" itself, so "007" fails.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests value * 10 + digit against `most` before computing it. With most 255, "255" passes
        // because 25 is not above (255 - 5) / 10 = 25, but "256" fails because 25 > (255 - 6) / 10
        // = 24.
        if (value > (most - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool for_each_journal_line(std::string_view text,
                           const std::function<void(const JournalLine&)>& f) {
    std::size_t number = 0;
    std::size_t pos = 0;
    // The mark without its final "\n". A line here has already lost its line end, so this is what
    // a marked line ends with.
    constexpr std::string_view kMarkWithoutEnd = kCutShortMark.substr(0, kCutShortMark.size() - 1);
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool has_end = end != std::string_view::npos;
        if (!has_end) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // A CR is dropped only when it comes before an LF. A last line without a line end keeps
        // its CR.
        if (has_end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        pos = end + 1;
        // Blank lines are still counted, so each line's number matches its line in the file.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;  // blank
        JournalLine l;
        l.text = line;
        l.number = number;
        l.cut_short = !has_end;
        l.marked = line.size() >= kMarkWithoutEnd.size() &&
                   line.substr(line.size() - kMarkWithoutEnd.size()) == kMarkWithoutEnd;
        f(l);
    }
    // False tells the caller that the text's last line has no line end.
    return text.empty() || text.back() == '\n';
}

// Example: 13 skipped lines, one of them marked cut short, give 10 warnings and one line counting
// 2 more.
std::vector<std::string> damaged_line_warnings(std::string_view file,
                                               const std::vector<SkippedLine>& skipped) {
    std::vector<std::string> out;
    std::size_t more = 0;
    for (const SkippedLine& s : skipped) {
        if (s.reason == kMarkedCutShort) continue;
        if (out.size() == kMostDamagedLinesLogged) {
            ++more;
            continue;
        }
        out.push_back(
            format_text("Skipped damaged line %u of %s (%s)", {s.line_number, file, s.reason}));
    }
    if (more > 0) {
        out.push_back(format_text("Skipped %s more damaged lines of %s; they stay in the file",
                                  {with_thousands_separators(more), file}));
    }
    return out;
}

// Returns how many fields the line has, even when there are more than `most`, but stores only the
// first `most` in `fields`. "a\tb\t" counts 3 fields, the last one empty; an empty line counts as
// one empty field.
std::size_t split_journal_fields(std::string_view line, std::string_view* fields,
                                 std::size_t most) {
    std::size_t count = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', pos);
        const std::string_view field =
            line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos);
        if (count < most) fields[count] = field;
        ++count;
        if (tab == std::string_view::npos) break;
        pos = tab + 1;
    }
    return count;
}

}  // namespace channelbot
