#pragma once

#include <map>

#include "db/activity_journal_file.h"

namespace channelbot {

// The hours of activity.txt the page shows: those at or after `recent_from`,
// one entry per hour. A bot stopped and started again within an hour writes
// two lines for it; they are added up (the peak and the users as the larger
// of the two, since the same users may be in both).
class ActivityDigest {
  public:
    explicit ActivityDigest(Ticks recent_from) : recent_from_(recent_from) {}

    void add(const ActivityHour& hour);
    [[nodiscard]] const std::map<Ticks, ActivityHour>& hours() const { return hours_; }

  private:
    Ticks recent_from_;
    std::map<Ticks, ActivityHour> hours_;
};

}  // namespace channelbot
