// A week of channel life on a fake clock: 100 users join, talk, use commands
// and leave every hour. Nothing may accumulate: the database, the member
// list, the mail queue and the heap end the week where they stood after the
// first day. Run under the sanitizer build, this is also the leak check.

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "support/bot_harness.h"

namespace channelbot {
namespace {

using testing::BotHarness;

struct Footprint {
    std::size_t records;
    std::size_t members;
    std::size_t mail;
    std::size_t database_bytes;
};

Footprint footprint(BotHarness& h) {
    return {h.parts->users().size(), h.parts->channel.members().size(),
            h.parts->mail.items().size(), h.database_file().size()};
}

std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return 0;  // the sanitizer's allocator keeps its own books
#else
    return mallinfo2().uordblks;
#endif
}

void live_one_hour(BotHarness& h, int hour) {
    constexpr int kUsers = 100;
    for (int u = 0; u < kUsers; ++u) {
        const std::string name = "user" + std::to_string(u);
        const char* product = (u % 10 == 0) ? "CHAT" : "STAR";
        h.line("1002 JOIN " + name + " 0000 [" + product + "]");
        if (u % 7 == 0)
            h.line("1018 INFO \"" + name + " is logged on from account #" +
                   std::to_string(1000 + u) + "\"");
        h.line("1005 TALK " + name + " 0000 \"hello at hour " + std::to_string(hour) + "\"");
        if (u % 5 == 0)
            h.line("1005 TALK " + name + " 0000 \"!seen user" + std::to_string((u + 1) % kUsers) +
                   "\"");
        if (u % 25 == 0) {
            h.line("1004 WHISPER " + name + " 0000 \"mail user" + std::to_string((u + 3) % kUsers) +
                   " see you\"");
        }
        h.line("1003 LEAVE " + name + " 0000");
    }
    for (int tick = 0; tick < 60; ++tick) {
        h.fakes.clock.advance_seconds(60);
        h.tick();
    }
    h.take_sent();
    h.take_console();
    // The fakes' own records of operations and pauses are not the bot's memory.
    h.fakes.files.operations.clear();
    h.fakes.sleeper.pauses.clear();
    h.fakes.notifier.messages.clear();
}

TEST(SimulatedWeek, HundredUsersLeaveNothingBehind) {
    BotHarness h(
        "SERVER sim\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\nAUTOPURGE 30\nTIMEKICK 30\n"
        "GUESTMSG Hi %name\nTGREET Welcome %name\n");
    h.enter_home_channel();
    h.list_user("Bot", 0x2, "CHAT");
    h.give_bot_ops();

    for (int hour = 0; hour < 24; ++hour) live_one_hour(h, hour);
    const Footprint after_day = footprint(h);
    const std::size_t heap_after_day = heap_in_use();

    for (int hour = 24; hour < 7 * 24; ++hour) live_one_hour(h, hour);
    const Footprint after_week = footprint(h);

    EXPECT_EQ(after_week.records, after_day.records);
    EXPECT_EQ(after_week.members, after_day.members);
    EXPECT_LE(after_week.mail, after_day.mail);
    EXPECT_LE(after_week.database_bytes, after_day.database_bytes + 64);
    if (heap_after_day != 0) {
        // Allow for the allocator's own slack, not for growth with time.
        EXPECT_LT(heap_in_use(), heap_after_day + 256 * 1024);
    }
}

}  // namespace
}  // namespace channelbot
