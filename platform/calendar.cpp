/*
 * Converts between tick time stamps and proleptic Gregorian UTC calendar readings, using whole-day
 * arithmetic over 400-year eras, and formats readings as text. utc_calendar_time and
 * days_from_civil are inverses over dates; utc_ticks builds on days_from_civil.
 */
#include "platform/calendar.h"

#include <cstdio>

namespace channelbot {

CalendarTime utc_calendar_time(Ticks t) {
    constexpr std::int64_t kSecondsPerDay = 86400;
    const std::int64_t seconds = static_cast<std::int64_t>(t / kTicksPerSecond) -
                                 static_cast<std::int64_t>(kUnixEpochInTicks / kTicksPerSecond);
    std::int64_t days = seconds / kSecondsPerDay;
    // Floor division for times before 1970: 1 second before 1970 gives days -1 and rest 86399,
    // that is 1969-12-31 23:59:59.
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    // Days since 1970-01-01 to a date, counted in 400-year eras that start
    // on 1 March, so that the leap day ends a year.
    days += 719468;
    // An era is 146097 days, the length of 400 Gregorian years. Subtracting 146096 first makes the
    // division round down for negative day counts.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // doe runs from 0 to 146096, yoe from 0 to 399, and doy from 0 (1 March) to 365. mp is the
    // month counted from March, so 0 is March and 11 is February.
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    CalendarTime c;
    c.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the following calendar year, because the era year starts in
    // March. Tracing day 0: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1970-01-01.
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = static_cast<unsigned>(rest / 3600);
    c.minute = static_cast<unsigned>(rest / 60 % 60);
    c.second = static_cast<unsigned>(rest % 60);
    return c;
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // The inverse of the era arithmetic above.
    year -= month <= 2 ? 1 : 0;
    // Floor division of the year into eras, as for days above. Tracing 1970-01-01: year 1969, era
    // 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t mp = month > 2 ? month - 3 : month + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Ticks utc_ticks(const CalendarTime& c) {
    const std::int64_t seconds = days_from_civil(c.year, c.month, c.day) * 86400 +
                                 static_cast<std::int64_t>(c.hour) * 3600 + c.minute * 60 +
                                 c.second;
    // A negative count of seconds converts to a large unsigned value, and the unsigned arithmetic
    // wraps back to the right tick count for any date from 1601 on.
    return kUnixEpochInTicks + static_cast<Ticks>(seconds) * kTicksPerSecond;
}

// The base version reports UTC, whatever the machine's time zone.
CalendarTime Clock::local_time(Ticks t) { return utc_calendar_time(t); }

std::string format_date_time(const CalendarTime& c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02u:%02u:%02u",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    return buffer;
}

std::string format_date(const CalendarTime& c) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(c.year),
                  c.month, c.day);
    return buffer;
}

}  // namespace channelbot
