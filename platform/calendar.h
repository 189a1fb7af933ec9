#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace channelbot {

// `t` in UTC (proleptic Gregorian calendar).
[[nodiscard]] CalendarTime utc_calendar_time(Ticks t);
// The other way: the time stamp of a UTC calendar reading (no check that the
// reading is a real date; callers check their fields).
[[nodiscard]] Ticks utc_ticks(const CalendarTime& c);
// Days from 1970-01-01 to the date (negative before it).
[[nodiscard]] std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// "YYYY-MM-DD HH:MM:SS", and the date alone, "YYYY-MM-DD".
[[nodiscard]] std::string format_date_time(const CalendarTime& c);
[[nodiscard]] std::string format_date(const CalendarTime& c);

}  // namespace channelbot
