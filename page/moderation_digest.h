#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "db/ban_times.h"
#include "db/moderation_case.h"

namespace channelbot {

// What the page shows of moderation.txt, fed its cases in file order and
// bounded whatever the file's length: the latest cases, the times of the
// recent ones (for the cases per day), and when each ban that stands was
// made.
class ModerationDigest {
  public:
    static constexpr std::size_t kLatestKept = 50;

    // Cases at or after `recent_from` count for the days.
    explicit ModerationDigest(Ticks recent_from) : recent_from_(recent_from) {}

    void add(const ModerationCase& c);

    // Newest last.
    [[nodiscard]] const std::deque<ModerationCase>& latest() const { return latest_; }
    struct Moment {
        Ticks time;
        bool by_bot;
    };
    [[nodiscard]] const std::vector<Moment>& recent() const { return recent_; }
    [[nodiscard]] const BanTimes& ban_times() const { return ban_times_; }
    [[nodiscard]] std::uint64_t total() const { return total_; }

  private:
    Ticks recent_from_;
    std::deque<ModerationCase> latest_;
    std::vector<Moment> recent_;
    BanTimes ban_times_;
    std::uint64_t total_ = 0;
};

}  // namespace channelbot
