/*
 * Checks that tick counts, whose zero is 1601-01-01 00:00:00 UTC, turn into UTC calendar text. The
 * cases cover three epochs, a leap day's edge, the non-leap year 2100 and a fraction of a second.
 */
#include <gtest/gtest.h>

#include "platform/calendar.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

// Offsets Unix seconds by the Unix epoch's tick count; for example, 59 gives kUnixEpochInTicks +
// 59 * kTicksPerSecond.
Ticks at_unix_seconds(long long s) {
    return kUnixEpochInTicks + static_cast<Ticks>(s) * kTicksPerSecond;
}

TEST(Calendar, UtcDatesAndTimes) {
    struct Case {
        const char* label;
        Ticks t;
        const char* shown;
    } cases[] = {
        {"the file format's zero", 0, "1601-01-01 00:00:00"},
        {"the Unix epoch", kUnixEpochInTicks, "1970-01-01 00:00:00"},
        {"the tests' epoch", testing::kTestEpoch, "2000-01-01 00:00:00"},
        {"a leap day's last second", at_unix_seconds(1709251199), "2024-02-29 23:59:59"},
        {"the day after it", at_unix_seconds(1709251200), "2024-03-01 00:00:00"},
        {"not a leap year: 2100", at_unix_seconds(4107542400), "2100-03-01 00:00:00"},
        {"a part of a second is cut, not rounded", at_unix_seconds(59) + kTicksPerSecond - 1,
         "1970-01-01 00:00:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The last case is one tick short of second 60 yet shows :59, so seconds are truncated.
        EXPECT_EQ(format_date_time(utc_calendar_time(c.t)), c.shown);
    }
    // format_date gives the date part alone.
    EXPECT_EQ(format_date(utc_calendar_time(testing::kTestEpoch)), "2000-01-01");
}

}  // namespace
}  // namespace channelbot
