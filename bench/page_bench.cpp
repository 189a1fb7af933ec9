// The page of the channel's story from a large folder: 100,000 records, a
// year of activity (8,760 hours) and 10,000 cases, read from the files and
// made into HTML, as `channelbot --page` does it. Goal: under a second and
// under 1 MB of page.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_files.h"
#include "db/activity_journal_file.h"
#include "db/moderation_journal_file.h"
#include "page/page_file.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

// An hour in ticks: it sets the fake clock's offset, each activity hour's start and the spacing of
// the cases.
constexpr Ticks kHour = 3600 * kTicksPerSecond;

// The whole input lives in memory and is built once, so the timed loop only reads the files and
// renders the page.
struct LargeFolder {
    testing::MemoryFileSystem files;
    testing::FakeClock clock;
    LargeFolder() {
        // Half an hour past the epoch, after every generated hour and case.
        clock.now = testing::kTestEpoch + kHour / 2;
        files.files["database.txt"] = generated_file(100'000);
        std::string mail;
        for (int i = 0; i < 2'000; ++i) {
            // Senders cycle through 300 names and recipients through 700, so 2,000 messages fall
            // on repeated names.
            mail += "[01C35B2F 8D1B0000] user" + std::to_string(i % 300) + " user" +
                    std::to_string(i % 700) + " see you at the match tonight\n";
        }
        files.files["mail.txt"] = mail;
        std::string activity;
        ActivityHour h;
        // Counting down keeps the hours oldest first: i=8760 starts 8,760 hours before the epoch,
        // and i=1 starts one hour before it.
        for (int i = 8760; i > 0; --i) {
            h.start = testing::kTestEpoch - static_cast<Ticks>(i) * kHour;
            h.joins = 40 + i % 17;
            h.users = 30 + i % 23;
            h.talk_lines = 300 + (i * 7) % 400;
            h.commands = 20 + i % 9;
            h.kicks = i % 3;
            h.bans = i % 2;
            h.mail_queued = i % 5;
            h.mail_delivered = i % 4;
            h.peak_members = 60 + i % 40;
            h.minutes_connected = 60;
            h.minutes_with_ops = 55;
            activity += format_activity_hour(h);
        }
        files.files["activity.txt"] = activity;
        std::string cases;
        for (std::uint64_t n = 1; n <= 10'000; ++n) {
            ModerationCase c;
            c.number = n;
            // Cases are spaced 0.876 hours apart, so case 10,000 is at the epoch and case 1 is
            // about 8,759 hours earlier, the same year as the activity.
            c.time = testing::kTestEpoch - (10'000 - n) * (kHour * 876 / 1000);
            c.action = static_cast<ModerationAction>(n % kModerationActionCount);
            c.by = n % 4 == 0 ? ModerationActor::rule("TAGBAN") : ModerationActor::user("Zed");
            char target[24];
            // Seven digits of n*7, for example n=3 gives user0000021; at most 70,000 fits.
            std::snprintf(target, sizeof target, "user%07llu",
                          static_cast<unsigned long long>(n * 7));
            c.target = target;
            c.reason = "flooding the channel with links";
            cases += format_moderation_case(c);
        }
        files.files["moderation.txt"] = cases;
    }
};

void BM_PageOfAYear(benchmark::State& state) {
    LargeFolder folder;
    std::size_t bytes = 0;
    for (auto _ : state) {
        ChannelPage page = make_channel_page(folder.files, folder.clock, "Watch Tower");
        // The size of the last page made; DoNotOptimize keeps the rendering from being discarded.
        bytes = page.html.size();
        benchmark::DoNotOptimize(page.html.data());
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
    state.counters["input_bytes"] = static_cast<double>(
        folder.files.files["database.txt"].size() + folder.files.files["mail.txt"].size() +
        folder.files.files["activity.txt"].size() + folder.files.files["moderation.txt"].size());
}
// Five fixed runs, since each one reads and renders the full year.
BENCHMARK(BM_PageOfAYear)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace channelbot
