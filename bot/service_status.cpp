/*
 * Builds the single status line from ServiceStatusFacts. Warnings about failing saves and a
 * refused configuration come first, then the channel or its absence, the counts, the last save and
 * the version. Text from the server or config.txt is escaped and cut to kMaxPieceBytes, and the
 * whole line is cut to kMaxStatusBytes. cut_readable treats a \xNN escape or a UTF-8 sequence as
 * one unit, so no cut lands inside either.
 */
#include "bot/service_status.h"

#include "base/text_format.h"
#include "platform/calendar.h"

namespace channelbot {

namespace {

// The most bytes the channel's name and a refusal's fault take of the line
// (after escaping), so that what follows them still shows.
constexpr std::size_t kMaxPieceBytes = 100;
constexpr std::string_view kCutMark = "...";

constexpr std::string_view kNotSaved = "Not saved: the disk refused it; ";
constexpr std::string_view kRefused = "Configuration refused at %s: %s; ";
constexpr std::string_view kNoChannelYet = "Connected, in no channel yet: %s, %s waiting";
constexpr std::string_view kInChannel = "In %s%s %s operator status: %s, %s, %s waiting";
constexpr std::string_view kSaved = "; database saved %s";
constexpr std::string_view kVersion = "; channelbot %s";

// Only exactly 1 takes the singular, as in "1 record" but "0 records".
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return format_text("%u %s", {n, n == 1 ? one : many});
}

bool same_day(const CalendarTime& a, const CalendarTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// "22:05", or "2026-12-11 22:05" on another day than `now`.
std::string refusal_time(const CalendarTime& at, const CalendarTime& now) {
    const std::string date_time = format_date_time(at);
    // "YYYY-MM-DD HH:MM:SS" without the seconds, and without the date today.
    const std::string minutes = date_time.substr(0, date_time.size() - 3);
    return same_day(at, now) ? minutes.substr(minutes.size() - 5) : minutes;
}

// A piece of the line that a server or config.txt wrote.
std::string shown(std::string_view text) {
    return cut_readable(escape_to_utf8(text), kMaxPieceBytes);
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The bytes of the character or escape that starts at `text[i]`.
std::size_t unit_length(std::string_view text, std::size_t i) {
    // The check i + 3 < size ensures all four bytes of the escape exist before they are read.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && is_hex_digit(text[i + 2]) &&
        is_hex_digit(text[i + 3]))
        return 4;
    if (static_cast<unsigned char>(text[i]) < 0x80) return 1;
    const std::size_t length = utf8_sequence_length(text, i);
    // When utf8_sequence_length gives 0, the byte counts as one, so the walk always moves forward.
    return length == 0 ? 1 : length;
}

}  // namespace

std::string cut_readable(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    // With less room than the mark needs, only the first max_bytes dots of the mark are returned.
    if (max_bytes < kCutMark.size()) return std::string(kCutMark.substr(0, max_bytes));
    const std::size_t room = max_bytes - kCutMark.size();
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + unit_length(text, end);
        // Room is kept for the mark: with max_bytes 10, the text keeps at most 7 bytes, then
        // "...", 10 bytes in all.
        if (next > room) break;
        end = next;
    }
    return std::string(text.substr(0, end)) + std::string(kCutMark);
}

std::string service_status_text(const ServiceStatusFacts& facts) {
    std::string status;
    if (facts.saves_failing) status += kNotSaved;
    if (facts.refused) {
        status += format_text(kRefused, {refusal_time(facts.refused->at, facts.now),
                                         shown(facts.refused->first_fault)});
    }
    const std::string records = counted(facts.records, "record", "records");
    const std::string botmails = counted(facts.botmails, "botmail", "botmails");
    if (!facts.channel) {
        status += format_text(kNoChannelYet, {records, botmails});
    } else {
        // A channel other than its own adds " (not its channel)" right after the name; "with" or
        // "without" describes operator status.
        status += format_text(
            kInChannel, {shown(*facts.channel), facts.home_channel ? "" : " (not its channel)",
                         facts.operator_status ? "with" : "without",
                         counted(facts.members, "member", "members"), records, botmails});
    }
    if (facts.database_saved)
        status += format_text(kSaved, {format_date_time(*facts.database_saved)});
    status += format_text(kVersion, {facts.version});
    // The whole line is cut again, since pieces that each fit their own limit can still add up
    // past kMaxStatusBytes.
    return cut_readable(status, kMaxStatusBytes);
}

}  // namespace channelbot
