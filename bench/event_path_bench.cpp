// The whole event path for channel lines: parse, dispatch and handlers, on
// the fake services (the pacing pause is recorded, not slept; the socket is
// in memory; database.txt lives in a MemoryFileSystem).
//
// Lines that save the database also report the cost of one save_database of
// the same database, timed right after the line in the same iteration, and
// the share of the line that is not the save:
//   non_save_share = (line time - save time) / save time.
// The target at 100,000 records is a non_save_share under 0.1.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/posix_file_system.h"
#include "support/bot_harness.h"

namespace channelbot::testing {
namespace {

constexpr std::string_view kBenchConfig =
    "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\n"
    "GUESTMSG Hello %name\nREGULARMSG Welcome back %name\n"
    "TAGBAN [XY]\nTAGBAN -=\nBANCHAT\n";

// Buffers of the fakes are emptied this often, outside the timed part.
constexpr int kDrainEvery = 256;

using SteadyClock = std::chrono::steady_clock;

double seconds_of(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string user_name(long i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "user%06ld", i);
    return buffer;
}

// A bot in its home channel with operator status, a handful of members
// present and `records` users in its database besides them (one in eight
// Regular, every one with an account and a second nick).
struct BenchBot {
    explicit BenchBot(long records) : h(kBenchConfig) {
        for (long i = 0; i < records; ++i) {
            UserRecord r =
                h.record_named(user_name(i), i % 8 == 0 ? Regular : Guest, {user_name(i) + "_alt"});
            r.account = static_cast<std::int32_t>(i + 1);
            h.add_record(std::move(r));
        }
        for (int i = 0; i < 3; ++i) {
            h.parts->mail.queue("sender", "absent" + std::to_string(i), "a waiting message");
        }
        h.enter_home_channel();
        h.list_user("Bot", 2, "CHAT");
        // Whoever is present has joined and so has a record, seen recently.
        for (int i = 0; i < 5; ++i) {
            h.add_record("present" + std::to_string(i), Guest);
            h.list_user("present" + std::to_string(i), 0, "SEXP");
        }
        drain();
    }

    void drain() {
        h.take_sent();
        h.take_console();
        h.fakes.sleeper.pauses.clear();
        h.fakes.files.operations.clear();
    }

    // The least recently seen user: the longest walk for every lookup.
    std::string oldest() const {
        return std::string(h.parts->users().records().back().main_nick());
    }

    BotHarness h;
};

// Times `line` (from a fresh string each iteration) and, when `with_save`,
// one save_database right after it.
template <class Before, class After>
void run_lines(benchmark::State& state, BenchBot& b, Before before, After after, bool with_save) {
    double line_total = 0;
    double save_total = 0;
    long n = 0;
    for (auto _ : state) {
        const std::string line = before();
        const auto t0 = SteadyClock::now();
        b.h.line(line);
        const auto t1 = SteadyClock::now();
        state.SetIterationTime(seconds_of(t1 - t0));
        line_total += seconds_of(t1 - t0);
        if (with_save) {
            const auto s0 = SteadyClock::now();
            b.h.parts->store.save();
            save_total += seconds_of(SteadyClock::now() - s0);
        }
        after();
        if (++n % kDrainEvery == 0) b.drain();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["records"] = static_cast<double>(b.h.parts->users().size());
    if (with_save && n > 0) {
        state.counters["save_us"] = save_total / static_cast<double>(n) * 1e6;
        state.counters["line_us"] = line_total / static_cast<double>(n) * 1e6;
        state.counters["non_save_share"] = (line_total - save_total) / save_total;
    }
}

// A known user joins (found at the far end of the list), then leaves.
void BM_JoinKnownUser(benchmark::State& state) {
    BenchBot b(state.range(0));
    std::string name;
    run_lines(
        state, b,
        [&] {
            name = b.oldest();
            return "1002 JOIN " + name + " 0000 [STAR]";
        },
        [&] { b.h.line("1003 LEAVE " + name + " 0000"); }, true);
}

// A known user leaves; the join before it is not timed.
void BM_LeaveKnownUser(benchmark::State& state) {
    BenchBot b(state.range(0));
    run_lines(
        state, b,
        [&] {
            const std::string name = b.oldest();
            b.h.line("1002 JOIN " + name + " 0000 [STAR]");
            return "1003 LEAVE " + name + " 0000";
        },
        [] {}, true);
}

// Somebody the database has never seen joins: every lookup misses, and a
// record is made. Their record is dropped again outside the timing.
void BM_JoinNewUser(benchmark::State& state) {
    BenchBot b(state.range(0));
    run_lines(
        state, b, [] { return std::string("1002 JOIN stranger 0000 [STAR]"); },
        [&] {
            b.h.line("1003 LEAVE stranger 0000");
            if (const UserRecord* r = b.h.parts->users().find_user("stranger"))
                b.h.parts->users().remove(*r);
        },
        true);
}

// save_database alone, for reference.
void BM_SaveDatabase(benchmark::State& state) {
    BenchBot b(state.range(0));
    long n = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        b.h.parts->store.save();
        state.SetIterationTime(seconds_of(SteadyClock::now() - t0));
        if (++n % kDrainEvery == 0) b.drain();
    }
    state.SetItemsProcessed(state.iterations());
}

// The same save on the real file system (a fresh temporary directory): what
// the program pays at every lasting change, with the file synced to disk.
void BM_SaveDatabaseOnDisk(benchmark::State& state) {
    FakeServices fakes;
    std::error_code error;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "channelbot_event_bench";
    std::filesystem::remove_all(dir, error);
    std::filesystem::create_directories(dir, error);
    PosixFileSystem disk(dir.string());
    BotParts bot(Services{fakes.clock, fakes.sleeper, fakes.console, fakes.network, disk,
                          fakes.stop, fakes.reload, fakes.notifier});
    for (long i = 0; i < state.range(0); ++i) {
        UserRecord r;
        r.status = i % 8 == 0 ? Regular : Guest;
        r.account = static_cast<std::int32_t>(i + 1);
        r.set_nicks({user_name(i), user_name(i) + "_alt"}, user_name(i));
        bot.users().add_front(std::move(r));
    }
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        bot.store.save();
        state.SetIterationTime(seconds_of(SteadyClock::now() - t0));
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(dir, error);
}

// The one walk of the user list that a join of the least recently seen user
// makes (the lookup of its record), alone.
void BM_LookupOldest(benchmark::State& state) {
    BenchBot b(state.range(0));
    const std::string name = b.oldest();
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        auto entry = b.h.parts->users().find_user(name);
        benchmark::DoNotOptimize(entry);
        state.SetIterationTime(seconds_of(SteadyClock::now() - t0));
    }
    state.SetItemsProcessed(state.iterations());
}

// Lines that save nothing.
void BM_FlagChange(benchmark::State& state) {
    BenchBot b(state.range(0));
    bool ops = false;
    run_lines(
        state, b,
        [&] {
            ops = !ops;
            return std::string(ops ? "1009 USER present0 0002" : "1009 USER present0 0000");
        },
        [] {}, false);
}

// Another user listed while the bot holds operator status: judged at once
// (a lookup that misses, then the tag test); the entry is removed again.
void BM_ListingJudged(benchmark::State& state) {
    BenchBot b(state.range(0));
    run_lines(
        state, b, [] { return std::string("1001 USER stranger 0000 [STAR]"); },
        [&] {
            if (ChannelMember* m = b.h.parts->channel.find_member("stranger"))
                b.h.parts->channel.remove_member(*m);
        },
        false);
}

void BM_InfoLine(benchmark::State& state) {
    BenchBot b(state.range(0));
    run_lines(
        state, b, [] { return std::string("1018 INFO \"There are 5 users in this channel.\""); },
        [] {}, false);
}

// A whois reply for the least recently seen user, whose record already has
// that account: two lookups, nothing changes.
void BM_WhoisReplyKnownAccount(benchmark::State& state) {
    BenchBot b(state.range(0));
    const UserRecord& oldest = b.h.parts->users().records().back();
    const std::string line = "1018 INFO \"" + std::string(oldest.main_nick()) +
                             " is logged on from account #" + std::to_string(oldest.account) + "\"";
    run_lines(
        state, b, [&] { return line; }, [] {}, false);
}

void BM_ErrorLine(benchmark::State& state) {
    BenchBot b(state.range(0));
    run_lines(
        state, b, [] { return std::string("1019 ERROR \"That user is not logged on.\""); }, [] {},
        false);
}

// 1,000,000 records too: the non-save work should not grow with the store.
void record_counts(benchmark::internal::Benchmark* bench) {
    bench->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_JoinKnownUser)->Apply(record_counts);
BENCHMARK(BM_LeaveKnownUser)->Apply(record_counts);
BENCHMARK(BM_JoinNewUser)->Apply(record_counts);
BENCHMARK(BM_SaveDatabase)->Apply(record_counts);
BENCHMARK(BM_SaveDatabaseOnDisk)->Apply(record_counts);
BENCHMARK(BM_LookupOldest)->Apply(record_counts);
BENCHMARK(BM_FlagChange)->Apply(record_counts);
BENCHMARK(BM_ListingJudged)->Apply(record_counts);
BENCHMARK(BM_InfoLine)->Apply(record_counts);
BENCHMARK(BM_WhoisReplyKnownAccount)->Apply(record_counts);
BENCHMARK(BM_ErrorLine)->Apply(record_counts);

}  // namespace
}  // namespace channelbot::testing
