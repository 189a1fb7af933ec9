#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace channelbot {

// What the two journals (moderation.txt, activity.txt) share: one record a
// line, fields parted by tabs, and every byte a user controls escaped so
// that a line stays one line and a tab stays inside its field.

// A field as the journals write it: a backslash as "\\", and as "\xNN"
// (upper-case hex) every byte below 0x20 (tab, CR and LF among them), DEL,
// the C1 controls in their UTF-8 form and a byte 0x80 to 0x9F outside valid
// UTF-8, so that reading the file with `cat` cannot drive a terminal either.
// With `Blanks::escape` a blank is written "\x20" too: a user's name in a
// field that a blank would mark as the bot's.
enum class Blanks { keep, escape };
[[nodiscard]] std::string escape_journal_field(std::string_view text, Blanks blanks = Blanks::keep);
// The bytes a field stands for; none when it holds a raw control byte (below
// 0x20, or DEL) or a backslash that is neither "\\" nor "\x" with two hex
// digits: no such field was ever written by the bot.
[[nodiscard]] std::optional<std::string> unescape_journal_field(std::string_view field);

// "2026-12-12T21:37:00Z": a time in UTC, to the second.
[[nodiscard]] std::string format_journal_time(Ticks t);
// Exactly that form, a real date; none otherwise.
[[nodiscard]] std::optional<Ticks> parse_journal_time(std::string_view text);
// "2026-12-12T21:00Z": the UTC hour that begins at `t` (a whole hour).
[[nodiscard]] std::string format_journal_hour(Ticks t);
[[nodiscard]] std::optional<Ticks> parse_journal_hour(std::string_view text);
// The start of the UTC hour that holds `t`.
[[nodiscard]] Ticks hour_start(Ticks t);
inline constexpr Ticks kTicksPerHour = 3600 * kTicksPerSecond;

// A decimal count as the journals write it: digits only, no leading zero
// (0 itself excepted), at most `most`.
[[nodiscard]] std::optional<std::uint64_t> parse_journal_count(std::string_view text,
                                                               std::uint64_t most);

// A journal line cut short (a crash, a full disk) is marked before the next
// line is appended, so that the next line starts a line of its own and the
// fragment can never be read as a whole record: a backslash followed by "("
// is no escape the writer makes. The mark ends the line.
inline constexpr std::string_view kCutShortMark = "\t\\(cut short)\n";
// Why the readers skip a line.
inline constexpr std::string_view kNoLineEnd = "no line end: cut short by a crash or a full disk";
inline constexpr std::string_view kMarkedCutShort = "cut short by a crash or a full disk";

// The lines of a journal's text in order, each without its line end (a CR
// before the LF is dropped too), with its 1-based number. A last line
// without a line end is handed over with `cut_short` set; blank lines are
// left out. True when the text ends with a line end (or is empty).
struct JournalLine {
    std::string_view text;
    std::size_t number = 0;
    bool cut_short = false;
    // The line ends with kCutShortMark (without its line end).
    bool marked = false;
};
bool for_each_journal_line(std::string_view text, const std::function<void(const JournalLine&)>& f);

// The warnings a journal's load gives about its damaged lines: one for each
// of the first few, then one that counts the rest, so that a journal with
// many damaged lines cannot flood the log at every start (they stay in the
// file, and would be reported again). Lines marked cut short were reported
// when they were found and are left out. The lines to log, without their
// line ends.
inline constexpr std::size_t kMostDamagedLinesLogged = 10;
struct SkippedLine;
[[nodiscard]] std::vector<std::string> damaged_line_warnings(
    std::string_view file, const std::vector<SkippedLine>& skipped);

// The tab-separated fields of a line.
[[nodiscard]] std::size_t split_journal_fields(std::string_view line, std::string_view* fields,
                                               std::size_t most);

}  // namespace channelbot
