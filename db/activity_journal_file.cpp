/*
 * Writes one ActivityHour as a tab-separated line and reads such lines back. format_activity_hour
 * puts out the hour stamp and eleven counts, with a '+' straight after the users count when it
 * stopped at the cap. read_hour undoes that. parse_activity_journal walks the text line by line,
 * hands each good hour to a callback in file order, and collects every unusable line with its
 * reason. The vector overload only appends the hours it is handed.
 */
#include "db/activity_journal_file.h"

#include <optional>

#include "db/journal_field.h"

namespace channelbot {

namespace {

// The hour plus eleven counts; a line that splits into any other number of fields is refused.
constexpr std::size_t kFields = 12;
// Passed as the cap to parse_journal_count, so an accepted count fits the 32-bit fields and the
// cast below keeps its value.
constexpr std::uint64_t kMostCount = 0xFFFFFFFFu;

constexpr std::string_view kNotTwelveFields = "not twelve fields parted by tabs";
constexpr std::string_view kNoHour = "no UTC hour such as 2026-12-12T21:00Z";
constexpr std::string_view kNotCounts = "a count that is not a whole number";

// Stops at the first problem, with `fault` set to one of the reasons above: the wrong number of
// fields, then a bad hour, then the first bad count in field order.
std::optional<ActivityHour> read_hour(std::string_view line, std::string_view& fault) {
    std::string_view f[kFields];
    if (split_journal_fields(line, f, kFields) != kFields) {
        fault = kNotTwelveFields;
        return std::nullopt;
    }
    ActivityHour h;
    const std::optional<Ticks> start = parse_journal_hour(f[0]);
    if (!start) {
        fault = kNoHour;
        return std::nullopt;
    }
    h.start = *start;
    std::string_view users = f[2];
    // A trailing '+' marks a users count that hit the cap: "500+" gives users 500 with
    // users_at_least set. It is stripped before the digits are read.
    if (!users.empty() && users.back() == '+') {
        h.users_at_least = true;
        users.remove_suffix(1);
    }
    // counts and texts pair up by index: field 1 is joins, the stripped field 2 is users, and
    // fields 3 to 11 follow in file order. The order must match format_activity_hour's.
    std::uint32_t* counts[] = {&h.joins,           &h.users,
                               &h.talk_lines,      &h.commands,
                               &h.kicks,           &h.bans,
                               &h.mail_queued,     &h.mail_delivered,
                               &h.peak_members,    &h.minutes_connected,
                               &h.minutes_with_ops};
    const std::string_view texts[] = {f[1], users, f[3], f[4],  f[5], f[6],
                                      f[7], f[8],  f[9], f[10], f[11]};
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        const std::optional<std::uint64_t> n = parse_journal_count(texts[i], kMostCount);
        if (!n) {
            fault = kNotCounts;
            return std::nullopt;
        }
        *counts[i] = static_cast<std::uint32_t>(*n);
    }
    return h;
}

}  // namespace

std::string format_activity_hour(const ActivityHour& h) {
    std::string out = format_journal_hour(h.start);
    auto field = [&out](std::uint32_t n) {
        out.push_back('\t');
        out += std::to_string(n);
    };
    field(h.joins);
    field(h.users);
    // The '+' follows the users digits with no tab between them, which is what read_hour expects
    // to strip.
    if (h.users_at_least) out.push_back('+');
    for (std::uint32_t n :
         {h.talk_lines, h.commands, h.kicks, h.bans, h.mail_queued, h.mail_delivered,
          h.peak_members, h.minutes_connected, h.minutes_with_ops}) {
        field(n);
    }
    out.push_back('\n');
    return out;
}

std::vector<SkippedLine> parse_activity_journal(
    std::string_view text, const std::function<void(const ActivityHour&)>& found) {
    std::vector<SkippedLine> skipped;
    // A last line without its line end, or a line already marked as cut short, is skipped before
    // any field is read.
    for_each_journal_line(text, [&](const JournalLine& line) {
        if (line.cut_short) {
            skipped.push_back({line.number, kNoLineEnd});
            return;
        }
        if (line.marked) {
            skipped.push_back({line.number, kMarkedCutShort});
            return;
        }
        std::string_view fault;
        if (std::optional<ActivityHour> h = read_hour(line.text, fault)) {
            found(*h);
        } else {
            skipped.push_back({line.number, fault});
        }
    });
    return skipped;
}

std::vector<SkippedLine> parse_activity_journal(std::string_view text,
                                                std::vector<ActivityHour>& hours) {
    return parse_activity_journal(text, [&hours](const ActivityHour& h) { hours.push_back(h); });
}

}  // namespace channelbot
