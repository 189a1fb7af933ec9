#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/log.h"
#include "db/activity_journal_file.h"
#include "db/data_file.h"
#include "db/journal_appender.h"
#include "platform/file_system.h"

namespace channelbot {

// activity.txt: the counts of each hour, one line an hour, appended when the
// hour turns and at a stop (for the part of the hour the bot ran). The hour
// being counted lives in memory only: a kill, a crash or a power cut loses
// it, never an hour already closed. An hour the disk refuses waits and is
// tried again at the next commit.
//
// The bot counts through the named operations as things happen, calls
// close_hour() from its tick (it appends when the hour has turned) and
// close_at_stop() when it stops.
class ActivityJournal {
  public:
    // The distinct names one hour remembers; beyond them the hour's count of
    // users says "at least".
    static constexpr std::size_t kMostNamesAnHour = 2000;

    // Counting begins with the hour that holds `now`.
    ActivityJournal(FileSystem& files, Log& log, Ticks now);

    // Reads the file at start only to report damaged lines (they stay in the
    // file) and to mark a last line a crash cut short; the hours themselves
    // are read by whoever shows them.
    [[nodiscard]] LoadResult load();

    void join() { ++hour_.joins; }
    void talk_line() { ++hour_.talk_lines; }
    void command_answered() { ++hour_.commands; }
    void kick() { ++hour_.kicks; }
    void ban() { ++hour_.bans; }
    void botmail_queued() { ++hour_.mail_queued; }
    void botmail_delivered() { ++hour_.mail_delivered; }
    void minute_connected() { ++hour_.minutes_connected; }
    void minute_with_ops() { ++hour_.minutes_with_ops; }
    // A name seen this hour (joined, talked, whispered); counted once
    // however often, letter case ignored as names compare.
    void user_seen(std::string_view name);
    // The members listed now; the hour keeps the most.
    void members(std::size_t count);

    // When `now` lies in another hour than the one counted (the hour turned,
    // or the clock was set back), closes the counted hour: its line waits to
    // be appended and counting begins with the hour of `now`. Then appends
    // whatever waits. True when the file holds every closed hour.
    [[nodiscard]] bool close_hour(Ticks now);
    // At a stop: closes the hour so far, whatever `now` says, and appends.
    [[nodiscard]] bool close_at_stop(Ticks now);
    // Appends what waits; true when nothing is left waiting.
    [[nodiscard]] bool commit();

    [[nodiscard]] const ActivityHour& current() const { return hour_; }
    [[nodiscard]] bool pending() const { return appender_.pending(); }
    [[nodiscard]] bool failing() const { return appender_.failing(); }
    // The closed hours the file has not taken, in its form.
    [[nodiscard]] std::string unsaved_lines() const { return appender_.unsaved_text(); }

  private:
    void close_counted(Ticks now);

    FileSystem& files_;
    Log& log_;
    JournalAppender appender_;
    ActivityHour hour_;
    std::unordered_set<std::string> names_;  // folded
    bool usable_ = true;
};

}  // namespace channelbot
