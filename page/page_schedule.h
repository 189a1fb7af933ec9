#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace channelbot {

// When the running bot rewrites its PAGEFILE: only when something the page
// shows changed, and at most once every PAGEMINUTES, so that a busy channel
// costs one page every few minutes and a quiet one none. Times are the
// steady clock's: a wall clock set back must not hold the page for hours.
class PageSchedule {
  public:
    static constexpr std::int32_t kDefaultMinutes = 15;

    // `minutes` below 1 count as 1.
    explicit PageSchedule(std::int32_t minutes) { set_minutes(minutes); }
    void set_minutes(std::int32_t minutes);

    // Something the page shows changed.
    void changed() { changed_ = true; }
    // Whether a page is due at `steady_now`: something changed and the last
    // page is at least the interval old (the first is due at once).
    [[nodiscard]] bool due(Ticks steady_now) const;
    // A page was written at `steady_now`; a failed write leaves the change
    // to be tried again once the interval has passed.
    void written(Ticks steady_now);
    void failed(Ticks steady_now) { last_ = steady_now; }

  private:
    Ticks interval_ = 0;
    bool changed_ = true;  // the first page shows the files as they are
    std::optional<Ticks> last_;
};

}  // namespace channelbot
