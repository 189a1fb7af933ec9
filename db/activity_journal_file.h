#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/data_file.h"
#include "db/database_file.h"
#include "platform/clock.h"

namespace channelbot {

inline constexpr const char* kActivityJournalFile = "activity.txt";
inline constexpr DataFileNames kActivityJournalNames{
    kActivityJournalFile, nullptr, "activity journal", "", "", true};

// What happened in one UTC hour (or, at a stop, the part of it the bot ran).
struct ActivityHour {
    Ticks start = 0;  // the hour's first moment, UTC
    std::uint32_t joins = 0;
    // Distinct names seen; with `users_at_least`, the count stopped at the
    // cap of names an hour remembers and the true number is higher.
    std::uint32_t users = 0;
    bool users_at_least = false;
    std::uint32_t talk_lines = 0;
    std::uint32_t commands = 0;  // commands answered
    std::uint32_t kicks = 0;
    std::uint32_t bans = 0;
    std::uint32_t mail_queued = 0;
    std::uint32_t mail_delivered = 0;
    std::uint32_t peak_members = 0;
    std::uint32_t minutes_connected = 0;
    std::uint32_t minutes_with_ops = 0;
    bool operator==(const ActivityHour&) const = default;
};

// One hour a line, twelve fields parted by tabs, the hour first:
//
//   HOUR JOINS USERS TALK COMMANDS KICKS BANS MAILQUEUED MAILDELIVERED
//   PEAK MINUTESCONNECTED MINUTESWITHOPS
//
// e.g. "2026-12-12T21:00Z\t12\t9\t57\t4\t1\t0\t2\t1\t14\t60\t55\n"; USERS is
// written "500+" when it stopped at the cap. About 45 bytes an hour: a year
// is about 400 KB.
[[nodiscard]] std::string format_activity_hour(const ActivityHour& hour);

// Reads the hours of `text` in file order; damaged lines are skipped and
// returned (a last line without its line end as cut short).
std::vector<SkippedLine> parse_activity_journal(
    std::string_view text, const std::function<void(const ActivityHour&)>& found);
std::vector<SkippedLine> parse_activity_journal(std::string_view text,
                                                std::vector<ActivityHour>& hours);

}  // namespace channelbot
