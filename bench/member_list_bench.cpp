// The member list at its sizes: a join and a leave cost the same with ten
// members present as with the list at its cap (lookups go through the name
// index, not along the list). At the cap the join is refused.

#include <benchmark/benchmark.h>

#include <string>

#include "events/channel.h"
#include "support/bot_harness.h"

namespace channelbot::testing {
namespace {

constexpr int kDrainEvery = 256;

// The bot watches a channel that is not its own, so that a join is only
// listed (no record, no save, nothing sent), with `members` present; each
// iteration a stranger joins and leaves again.
void BM_JoinAndLeaveAmongMembers(benchmark::State& state) {
    BotHarness h;
    h.line("1007 CHANNEL \"Elsewhere\"");
    for (long i = 0; i < state.range(0); ++i) {
        (void)h.parts->channel.add_member("member" + std::to_string(i), 0, 4, 0);
    }
    long n = 0;
    for (auto _ : state) {
        h.line("1002 JOIN stranger 0000 [STAR]");
        h.line("1003 LEAVE Stranger 0000");
        if (++n % kDrainEvery == 0) {
            state.PauseTiming();
            h.take_console();
            h.take_sent();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["members"] = static_cast<double>(h.parts->channel.members().size());
}

BENCHMARK(BM_JoinAndLeaveAmongMembers)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(static_cast<long>(kMaxMembers) - 1)
    ->Arg(static_cast<long>(kMaxMembers));

}  // namespace
}  // namespace channelbot::testing
