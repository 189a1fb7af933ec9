// The program's costs beside the least the disk allows, each pair timed in
// the same iteration on the real file system (a scratch directory), so
// that a busy machine slows both alike:
//   raw_save_ms  one write of the same bytes, fsync, close and rename;
//   raw_save_dirsync_ms  the same and the fsync of the directory, which a
//                save does as well so that the rename lasts;
//   raw_read_ms  one read of the whole file.
// `x_raw_save` and `x_raw` are the program's time over its baseline.
//
// Goals (100,000 and 1,000,000 records): a save and a talk line within 1.2x
// a raw save; start-up within 2x a raw read and save; a burst of 300 joins
// within 3 raw saves. Figures only: nothing here fails on a time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bot/channel_bot.h"
#include "platform/posix_file_system.h"
#include "support/fakes.h"
#include "support/wired_bot.h"

namespace channelbot {
namespace {

using SteadyClock = std::chrono::steady_clock;

double ms_since(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

constexpr long kSmall = 1'000;
constexpr long kMedium = 100'000;
constexpr long kLarge = 1'000'000;

constexpr std::string_view kConfig = "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Boss\n";

// One write of `text`, fsync, close and rename; with `dir_sync`, the fsync
// of the directory too. Returns milliseconds, or a negative figure on failure.
double raw_save_ms(FileSystem& files, std::string_view text, bool dir_sync) {
    const auto t0 = SteadyClock::now();
    std::unique_ptr<WritableFile> file = files.create_file("rawtmp.txt");
    bool ok = file && file->write(text) && file->sync() && file->close();
    ok = ok && files.rename_file("rawtmp.txt", "raw.txt");
    if (dir_sync) ok = ok && files.sync_directory_of("raw.txt");
    const double ms = ms_since(t0);
    return ok ? ms : -1.0;
}

double raw_read_ms(FileSystem& files) {
    const auto t0 = SteadyClock::now();
    ReadResult file = files.read_file(kDatabaseFile);
    benchmark::DoNotOptimize(file.content.data());
    return ms_since(t0);
}

// One server line through the parser and the bot's routes.
void handle_line(testing::WiredBot& bot, std::string_view line) {
    bot.bot.on_event(bot.parts.client.read_line(line));
}

// Connects `bot` to a fake server that keeps the connection open, and the
// server puts it in its home channel.
void enter_home_channel(testing::WiredBot& bot, testing::FakeNetwork& network) {
    testing::FakeNetwork::Host host;
    host.close_after_script = false;
    const ConnectionSettings& settings = bot.parts.config.connection;
    for (const std::string& s : settings.servers) network.hosts[s] = host;
    bot.parts.client.connect_next_server(settings.servers, settings.port);
    handle_line(bot, "1007 CHANNEL \"Lobby\"");
    bot.bot.on_pass_end();
}

// A bot started as the program starts it (lock, configuration, database
// read, owner rule, save) in a scratch directory holding `records` records;
// the clock, console and network are fakes.
struct DiskBot {
    explicit DiskBot(long records) : files(directory.path()) {
        text = generated_file(records);
        std::ofstream(directory.path() + "/" + kDatabaseFile, std::ios::binary) << text;
        std::ofstream(directory.path() + "/config.txt", std::ios::binary) << kConfig;
    }

    // Starts the bot; returns milliseconds, negative when it refused to start.
    double start() {
        bot = std::make_unique<testing::WiredBot>(
            Services{fakes.clock, fakes.sleeper, fakes.console, fakes.network, files, fakes.stop,
                     fakes.reload, fakes.notifier});
        const auto t0 = SteadyClock::now();
        const bool started = !bot->bot.start_up().has_value();
        const double ms = ms_since(t0);
        return started ? ms : -1.0;
    }

    // Connects to a fake server and enters the home channel.
    void enter_channel() {
        enter_home_channel(*bot, fakes.network);
        drain();
    }

    void handle(std::string_view line) { handle_line(*bot, line); }

    void drain() {
        for (auto& c : fakes.network.connections) c->sent.clear();
        fakes.console.output.clear();
        fakes.sleeper.pauses.clear();
    }

    std::string current_file() { return files.read_file(kDatabaseFile).content; }

    ScratchDirectory directory;
    testing::FakeServices fakes;
    PosixFileSystem files;
    std::unique_ptr<testing::WiredBot> bot;
    std::string text;
};

void small_and_medium(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(kSmall)->Arg(kMedium);
}

// The 1M cases run a fixed, small number of times to keep a full run short.
void large(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(kLarge)->Iterations(3);
}

void add_ratio(benchmark::State& state, const char* name, double total_ms, double base_ms,
               const char* ratio_name) {
    const double n = static_cast<double>(state.iterations());
    state.counters[name] = base_ms / n;
    if (base_ms > 0) state.counters[ratio_name] = total_ms / base_ms;
}

// save_database beside a raw save of the same bytes.
void BM_SaveBesideRaw(benchmark::State& state) {
    DiskBot d(state.range(0));
    if (d.start() < 0) state.SkipWithError("start-up failed");
    const std::string text = d.current_file();
    double save = 0, raw = 0, raw_dir = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        if (!d.bot->parts.store.save()) state.SkipWithError("save failed");
        const double ms = ms_since(t0);
        state.SetIterationTime(ms / 1e3);
        save += ms;
        raw += raw_save_ms(d.files, text, false);
        raw_dir += raw_save_ms(d.files, text, true);
    }
    add_ratio(state, "raw_save_ms", save, raw, "x_raw_save");
    add_ratio(state, "raw_save_dirsync_ms", save, raw_dir, "x_raw_save_dirsync");
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}

BENCHMARK(BM_SaveBesideRaw)->Apply(small_and_medium);
BENCHMARK(BM_SaveBesideRaw)->Apply(large);

// load_database (records freed outside the timing) beside one raw read.
void BM_LoadBesideRaw(benchmark::State& state) {
    DiskBot d(state.range(0));
    if (d.start() < 0) state.SkipWithError("start-up failed");
    double load = 0, raw = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.bot->parts.users().clear();
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        if (d.bot->parts.store.load() != LoadResult::loaded) state.SkipWithError("load failed");
        const double ms = ms_since(t0);
        state.SetIterationTime(ms / 1e3);
        load += ms;
        raw += raw_read_ms(d.files);
    }
    add_ratio(state, "raw_read_ms", load, raw, "x_raw_read");
}
BENCHMARK(BM_LoadBesideRaw)->Apply(small_and_medium);
BENCHMARK(BM_LoadBesideRaw)->Apply(large);

// The program's start-up (lock, configuration, database read, owner rule,
// save, banner) beside a raw read and a raw save of the same file.
void BM_StartUpBesideRaw(benchmark::State& state) {
    DiskBot d(state.range(0));
    double start = 0, raw = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.bot.reset();  // freeing the previous bot's records is no part of a start
        state.ResumeTiming();
        const double ms = d.start();
        if (ms < 0) state.SkipWithError("start-up failed");
        state.SetIterationTime(ms / 1e3);
        start += ms;
        raw += raw_read_ms(d.files) + raw_save_ms(d.files, d.text, false);
    }
    add_ratio(state, "raw_read_save_ms", start, raw, "x_raw");
}
BENCHMARK(BM_StartUpBesideRaw)->Apply(small_and_medium);
BENCHMARK(BM_StartUpBesideRaw)->Apply(large);

// A talk line of a known user, parse to saved file, beside a raw save of
// the file it leaves. The speaker is the least recently seen user: the
// longest walk of the list today.
void BM_TalkLineBesideRaw(benchmark::State& state) {
    DiskBot d(state.range(0));
    if (d.start() < 0) state.SkipWithError("start-up failed");
    d.enter_channel();
    const std::string text = d.current_file();
    double talk = 0, raw = 0;
    long n = 0;
    for (auto _ : state) {
        const std::string line = "1005 TALK " +
                                 std::string(d.bot->parts.users().records().back().main_nick()) +
                                 " 0000 \"hello there\"";
        const auto t0 = SteadyClock::now();
        d.handle(line);
        d.bot->bot.on_pass_end();
        const double ms = ms_since(t0);
        state.SetIterationTime(ms / 1e3);
        talk += ms;
        raw += raw_save_ms(d.files, text, false);
        if (++n % 64 == 0) d.drain();
    }
    add_ratio(state, "raw_save_ms", talk, raw, "x_raw_save");
}
BENCHMARK(BM_TalkLineBesideRaw)->Apply(small_and_medium);
BENCHMARK(BM_TalkLineBesideRaw)->Apply(large);

// Bytes written to database.txt per talk line of a known user, one line a
// second among 10,000 records, for ten minutes of the fake clock: without
// SAVEDELAY each line rewrites the whole file; with SAVEDELAY 60 the talk
// is saved once a minute. Counter `bytes_per_talk_line`; in memory, so the
// time is not the point.
void BM_TalkLineBytesWritten(benchmark::State& state) {
    testing::FakeServices fakes;
    fakes.files.files[kDatabaseFile] = generated_file(10'000);
    fakes.files.files["config.txt"] =
        std::string(kConfig) + "SAVEDELAY " + std::to_string(state.range(0)) + "\n";
    testing::WiredBot bot(fakes.services());
    if (bot.bot.start_up().has_value()) {
        state.SkipWithError("start-up failed");
        return;
    }
    enter_home_channel(bot, fakes.network);
    const std::string line =
        "1005 TALK " + std::string(bot.parts.users().records().back().main_nick()) + " 0000 \"hi\"";
    const std::string save = std::string("rename ") + kDatabaseTempFile + " " + kDatabaseFile;
    std::vector<std::string>& operations = fakes.files.operations;
    operations.clear();
    double bytes = 0;
    for (auto _ : state) {
        fakes.clock.advance_seconds(1);
        bot.bot.on_received();
        handle_line(bot, line);
        bot.bot.on_pass_end();
        bot.bot.on_tick();
        for (const std::string& op : operations) {
            if (op == save) bytes += static_cast<double>(fakes.files.files[kDatabaseFile].size());
        }
        operations.clear();
        for (auto& c : fakes.network.connections) c->sent.clear();
        fakes.console.output.clear();
    }
    state.counters["bytes_per_talk_line"] =
        benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TalkLineBytesWritten)->ArgName("savedelay")->Arg(0)->Arg(60)->Iterations(600);

// 300 known users join at once (a server restart, a netsplit), no
// greetings configured; `x_raw_save` counts the burst in raw saves of the
// file. A fresh bot each time, so that every joiner is a returning user.
void BM_JoinBurst300BesideRaw(benchmark::State& state) {
    constexpr int kJoiners = 300;
    double burst = 0, raw = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<DiskBot>(state.range(0));
        if (d->start() < 0) state.SkipWithError("start-up failed");
        d->enter_channel();
        std::vector<std::string> lines;
        for (auto it = d->bot->parts.users().records().rbegin();
             it != d->bot->parts.users().records().rend() && lines.size() < kJoiners; ++it) {
            lines.push_back("1002 JOIN " + std::string(it->main_nick()) + " 0000 [STAR]");
        }
        const std::string text = d->current_file();
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        // One receive: the changes of the whole burst are saved at the end
        // of its pass.
        for (const std::string& line : lines) d->handle(line);
        d->bot->bot.on_pass_end();
        const double ms = ms_since(t0);
        state.SetIterationTime(ms / 1e3);
        burst += ms;
        state.PauseTiming();
        raw += raw_save_ms(d->files, text, false);
        d.reset();
        state.ResumeTiming();
    }
    add_ratio(state, "raw_save_ms", burst, raw, "x_raw_save");
}
BENCHMARK(BM_JoinBurst300BesideRaw)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Arg(kMedium)
    ->Iterations(1);

// "mail regulars" from an Operator to 3,000 Regulars, whisper to saved
// mail.txt; `x_raw_save` counts it in raw saves of the mail.txt it leaves.
void BM_MailRegularsBesideRaw(benchmark::State& state) {
    constexpr int kRegulars = 3000;
    double broadcast = 0, raw = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchDirectory directory;
        PosixFileSystem files(directory.path());
        {
            std::string text = "M [01DA0000 00000000] *Boss\n";
            for (int i = 0; i < kRegulars; ++i) {
                text += "R [01DA0000 00000000] *regular" + std::to_string(i) + "\n";
            }
            std::ofstream(directory.path() + "/" + kDatabaseFile, std::ios::binary) << text;
            std::ofstream(directory.path() + "/config.txt", std::ios::binary) << kConfig;
        }
        testing::FakeServices fakes;
        testing::WiredBot bot(Services{fakes.clock, fakes.sleeper, fakes.console, fakes.network,
                                       files, fakes.stop, fakes.reload, fakes.notifier});
        if (bot.bot.start_up().has_value()) state.SkipWithError("start-up failed");
        enter_home_channel(bot, fakes.network);
        handle_line(bot, "1001 USER Boss 0000 [STAR]");
        bot.bot.on_pass_end();
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        handle_line(bot, "1004 WHISPER Boss 0000 \"mail regulars meeting at noon\"");
        bot.bot.on_pass_end();
        const double ms = ms_since(t0);
        state.SetIterationTime(ms / 1e3);
        broadcast += ms;
        state.PauseTiming();
        const std::string mail = files.read_file(kMailFile).content;
        if (mail.size() < static_cast<std::size_t>(kRegulars) * 20) {
            state.SkipWithError("the broadcast was not saved");
        }
        raw += raw_save_ms(files, mail, false);
        state.ResumeTiming();
    }
    add_ratio(state, "raw_save_ms", broadcast, raw, "x_raw_save");
}
BENCHMARK(BM_MailRegularsBesideRaw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The formatting part of a save alone (write_database into a sink that
// keeps nothing), in memory. `order:0` walks the records in the order they
// were made; `order:1` after as many moves to the front of random records as
// there are records, as years of use leave the list (every record a cache
// miss away from the next).
void BM_FormatDatabase(benchmark::State& state) {
    UserDatabase db;
    {
        const std::string text = generated_file(state.range(0));
        (void)parse_database(text, db);
    }
    if (state.range(1) != 0) {
        std::vector<const UserRecord*> all;
        all.reserve(db.size());
        for (const UserRecord& r : db.records()) all.push_back(&r);
        std::mt19937 random(7);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const UserRecord& r = *all[random() % all.size()];
            db.touch_user(r, std::string(r.main_nick()), r.last_seen);
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        (void)write_database(db, [&](std::string_view piece) {
            bytes += piece.size();
            benchmark::DoNotOptimize(piece.data());
            return true;
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatDatabase)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"records", "order"})
    ->Args({kMedium, 0})
    ->Args({kLarge, 0})
    ->Args({kMedium, 1})
    ->Args({kLarge, 1});

// The parsing part of a load alone: parse_database of a text in memory
// (the records of the previous round are freed outside the timing).
void BM_ParseDatabase(benchmark::State& state) {
    const std::string text = generated_file(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<UserDatabase>();
        state.ResumeTiming();
        if (!parse_database(text, *db).empty()) state.SkipWithError("damaged lines");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseDatabase)->Unit(benchmark::kMillisecond)->Arg(kMedium)->Arg(kLarge);

}  // namespace
}  // namespace channelbot
