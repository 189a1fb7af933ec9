#pragma once

// What the benchmarks share: a generated database text and a scratch
// directory on the real file system.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "db/database_file.h"

namespace channelbot {
namespace {

// A database as a channel accumulates it: one to three nicks per record, a
// third with an account number, one in a hundred banned with a reason. The
// text is written record by record, so that generating it leaves no heap
// behind to blur the resident-size figure.
std::string generated_file(long records) {
    std::mt19937 random(12345);
    std::string text;
    Ticks t = 125911584000000000ULL;
    UserRecord r;
    for (long i = 0; i < records; ++i) {
        int pick = static_cast<int>(random() % 100);
        r.status = pick == 0   ? Banned
                   : pick < 80 ? Guest
                   : pick < 95 ? Regular
                   : pick < 99 ? Operator
                               : Master;
        t -= random() % (600 * kTicksPerSecond);
        r.last_seen = t;
        r.account = i % 3 == 0 ? static_cast<std::int32_t>(1'000'000 + i) : 0;
        char name[24];
        std::snprintf(name, sizeof name, "user%07ld", i);
        r.set_nicks({name}, name);
        int extra = static_cast<int>(random() % 3);
        if (extra >= 1) r.add_nick(std::string(name) + "_afk");
        if (extra >= 2) r.add_nick(std::string("[XY]") + name);
        r.set_banned_by(std::nullopt);
        r.set_ban_reason(std::nullopt);
        if (r.status == Banned) {
            r.set_banned_by("Zed");
            r.set_ban_reason("flooding the channel");
        }
        append_record_line(text, r);
    }
    return text;
}

// A scratch directory on the real file system, removed afterwards.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::random_device seed;
        path_ =
            std::filesystem::temp_directory_path() / ("channelbot_bench_" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace
}  // namespace channelbot
