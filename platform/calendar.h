#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace channelbot {

// `t` in UTC (proleptic Gregorian calendar).
[[nodiscard]] CalendarTime utc_calendar_time(Ticks t);

// "YYYY-MM-DD HH:MM:SS", and the date alone, "YYYY-MM-DD".
[[nodiscard]] std::string format_date_time(const CalendarTime& c);
[[nodiscard]] std::string format_date(const CalendarTime& c);

}  // namespace channelbot
