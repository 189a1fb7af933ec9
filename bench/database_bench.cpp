// The user database against real files: save and load of 1,000, 100,000
// and 1,000,000 records, each next to a baseline that moves the same bytes
// with the least work possible; a lookup at the far end of 100,000
// records; and the resident size of 1,000,000 loaded records.
//
// Targets: save within 1.5x its baseline (100k, 1M); load within 3x its
// baseline; find_user under 2 ms; 1M records under 300 MB resident.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_files.h"
#include "bot/bot_parts.h"
#include "db/database_file.h"
#include "platform/posix_file_system.h"
#include "platform/process_memory.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

constexpr long kSmall = 1'000;
constexpr long kMedium = 100'000;
constexpr long kLarge = 1'000'000;
// The 1M cases run a fixed, small number of times to keep a full run short.
constexpr int kLargeIterations = 3;
constexpr double kMegabyte = 1024.0 * 1024.0;

// A bot whose files live in a scratch directory; the other services are fakes.
struct FileBot {
    explicit FileBot(long records)
        : files(directory.path()),
          bot(Services{fakes.clock, fakes.sleeper, fakes.console, fakes.network, files, fakes.stop,
                       fakes.reload, fakes.notifier}) {
        text = generated_file(records);
        std::ofstream(directory.path() + "/" + kDatabaseFile, std::ios::binary) << text;
        (void)bot.store.load();
        fakes.console.output.clear();
    }

    ScratchDirectory directory;
    testing::FakeServices fakes;
    PosixFileSystem files;
    BotParts bot;
    std::string text;  // database.txt as generated
};

void small_and_medium(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Arg(kSmall)->Arg(kMedium);
}

void large(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Arg(kLarge)->Iterations(kLargeIterations);
}

void report_size(benchmark::State& state, const FileBot& f) {
    state.counters["records"] = static_cast<double>(f.bot.users().size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.text.size()));
}

void BM_DatabaseSave(benchmark::State& state) {
    FileBot f(state.range(0));
    for (auto _ : state) {
        if (!f.bot.store.save()) state.SkipWithError("save failed");
    }
    report_size(state, f);
}
BENCHMARK(BM_DatabaseSave)->Apply(small_and_medium);
BENCHMARK(BM_DatabaseSave)->Apply(large);

// The same bytes, already formatted: one write, fsync, close and rename.
void BM_DatabaseSaveBaseline(benchmark::State& state) {
    FileBot f(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<WritableFile> file = f.files.create_file(kDatabaseTempFile);
        bool ok = file && file->write(f.text) && file->sync() && file->close();
        ok = ok && f.files.rename_file(kDatabaseTempFile, kDatabaseFile);
        if (!ok) state.SkipWithError("write failed");
    }
    report_size(state, f);
}
BENCHMARK(BM_DatabaseSaveBaseline)->Apply(small_and_medium);
BENCHMARK(BM_DatabaseSaveBaseline)->Apply(large);

void BM_DatabaseLoad(benchmark::State& state) {
    FileBot f(state.range(0));
    for (auto _ : state) {
        // Freeing the previous records is the reload command's cost, not the
        // load's. The freed memory stays with the process, as at a reload.
        state.PauseTiming();
        f.bot.users().clear();
        state.ResumeTiming();
        if (f.bot.store.load() != LoadResult::loaded) state.SkipWithError("load failed");
    }
    report_size(state, f);
}
BENCHMARK(BM_DatabaseLoad)->Apply(small_and_medium);
BENCHMARK(BM_DatabaseLoad)->Apply(large);

// The same file read the same way and cut into lines, nothing more: the
// lines are views into the text read.
void BM_DatabaseLoadBaseline(benchmark::State& state) {
    FileBot f(state.range(0));
    std::vector<std::string_view> lines;
    for (auto _ : state) {
        ReadResult file = f.files.read_file(kDatabaseFile);
        lines.clear();
        std::string_view rest = file.content;
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            if (end == std::string_view::npos) end = rest.size();
            lines.push_back(rest.substr(0, end));
            rest.remove_prefix(end == rest.size() ? end : end + 1);
        }
        benchmark::DoNotOptimize(lines.data());
    }
    report_size(state, f);
}
BENCHMARK(BM_DatabaseLoadBaseline)->Apply(small_and_medium);
BENCHMARK(BM_DatabaseLoadBaseline)->Apply(large);

// As a line reader hands them out: each line a string of its own.
void BM_DatabaseLoadBaselineLines(benchmark::State& state) {
    FileBot f(state.range(0));
    for (auto _ : state) {
        ReadResult file = f.files.read_file(kDatabaseFile);
        std::vector<std::string> lines;
        std::string_view rest = file.content;
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            if (end == std::string_view::npos) end = rest.size();
            lines.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end == rest.size() ? end : end + 1);
        }
        benchmark::DoNotOptimize(lines.data());
        // Releasing the lines is not part of reading them.
        state.PauseTiming();
        lines = {};
        state.ResumeTiming();
    }
    report_size(state, f);
}
BENCHMARK(BM_DatabaseLoadBaselineLines)->Apply(small_and_medium);
BENCHMARK(BM_DatabaseLoadBaselineLines)->Apply(large);

// The nick of the last record: once a walk of the whole list, now one probe
// of the nick index, as for any other nick.
void BM_DatabaseFindUserLastOf100k(benchmark::State& state) {
    FileBot f(kMedium);
    const PackedNames last = f.bot.users().records().back().nicks();
    const std::string nick(last[last.size() - 1]);
    for (auto _ : state) {
        const UserRecord* found = f.bot.users().find_user(nick);
        if (found != &f.bot.users().records().back()) state.SkipWithError("not found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_DatabaseFindUserLastOf100k)->Unit(benchmark::kMicrosecond);

// What 1,000,000 records loaded from the file hold in memory. Buffers the
// load used and freed are handed back before the figure is taken, as a
// fresh process at start-up would have had them from the system and
// returned them; `resident_at_load_MB` is the figure before that.
void BM_DatabaseResidentOf1M(benchmark::State& state) {
    ScratchDirectory directory;
    PosixFileSystem files(directory.path());
    {
        std::string text = generated_file(kLarge);
        std::ofstream(directory.path() + "/" + kDatabaseFile, std::ios::binary) << text;
    }
    testing::FakeServices fakes;
    std::size_t before = 0;
    std::size_t at_load = 0;
    std::size_t after = 0;
    for (auto _ : state) {
        BotParts bot(Services{fakes.clock, fakes.sleeper, fakes.console, fakes.network, files,
                              fakes.stop, fakes.reload, fakes.notifier});
        // Heap left free by earlier benchmarks would be reused unseen.
        release_free_memory();
        before = resident_bytes();
        if (bot.store.load() != LoadResult::loaded) state.SkipWithError("load failed");
        at_load = resident_bytes();
        release_free_memory();
        after = resident_bytes();
    }
    state.counters["resident_MB"] = static_cast<double>(after) / kMegabyte;
    state.counters["resident_at_load_MB"] = static_cast<double>(at_load) / kMegabyte;
    state.counters["records_MB"] = static_cast<double>(after - before) / kMegabyte;
    state.counters["bytes_per_record"] = static_cast<double>(after - before) / kLarge;
}
BENCHMARK(BM_DatabaseResidentOf1M)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace channelbot
