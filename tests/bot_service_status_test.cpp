// What `systemctl status` shows of a bot in a session: where it is and with
// what rights, the members, records and botmail, when the database was
// last saved, and first of all a disk that refuses the saves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/calendar.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

std::string last_status(const BotHarness& h) {
    const std::vector<std::string>& m = h.fakes.notifier.messages;
    for (auto it = m.rbegin(); it != m.rend(); ++it) {
        if (it->rfind("STATUS=", 0) == 0) return *it;
    }
    return "";
}

TEST(ServiceStatus, SaysWhereTheBotIsWhenItSavedAndWhenTheDiskRefuses) {
    BotHarness h;
    h.enter_home_channel();
    h.line("1002 JOIN Zed 0000 [CHAT]");
    h.tick();
    EXPECT_EQ(last_status(h),
              "STATUS=In Lobby without operator status: 1 member, 1 record, 0 botmails "
              "waiting; database saved " +
                  format_date_time(utc_calendar_time(h.fakes.clock.now)));

    h.fakes.clock.advance_seconds(90);
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
    h.line("1002 JOIN newbie 0000 [CHAT]");
    h.tick();
    EXPECT_THAT(last_status(h), ::testing::StartsWith("STATUS=Not saved: the disk refused it; "
                                                      "In Lobby without operator status: 2 "
                                                      "members, 2 records"));
}

}  // namespace
}  // namespace channelbot::testing
