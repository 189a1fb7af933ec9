#pragma once

#include <cstddef>
#include <string>

#include "db/save_state.h"
#include "db/user_database.h"
#include "net/log.h"
#include "net/report_barrier.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// What a load of database.txt found. `copy_failed`: lines were skipped and
// the file as read could not be kept beside it, so it must not be saved over.
enum class DatabaseLoad { loaded, missing, unreadable, copy_failed };

// The user store: the records (UserDatabase) and database.txt, which holds
// them between runs.
class UserStore : public ReportBarrier {
  public:
    UserStore(FileSystem& files, Log& log, Clock& clock);

    UserDatabase& users() { return users_; }
    const UserDatabase& users() const { return users_; }

    // Reads database.txt into a new store, which replaces the records only
    // when it `loaded`: a file that is missing, unreadable, or whose damaged
    // lines could not be kept aside leaves the records as they were (empty
    // at start-up), so that no save can put fewer records over the file.
    // Damaged lines are skipped and reported (lines_skipped counts them);
    // the rest still loads.
    [[nodiscard]] DatabaseLoad load();
    std::size_t lines_skipped() const { return lines_skipped_; }

    // False when the save failed (the message has been printed): the file was
    // left as it was, or, after a failed directory sync only, it holds the
    // new content but may not survive a crash. Either way the changes stay
    // pending, and the next save_if_changed() tries again.
    // The first save of each UTC day keeps the old file in the backups folder.
    bool save();

    // Every edit of the records counts (UserDatabase::changes), so one save
    // makes lasting every change since the last: the file ends up exactly as
    // saving after each would have left it, for the cost of one.
    [[nodiscard]] bool changed() const { return state_.behind(users_.changes()); }
    // Saves when the records hold changes the file does not.
    bool save_if_changed() { return !changed() || save(); }
    // save_if_changed() before a line that may report a change goes out;
    // changes whose save has just failed wait for the next retry instead.
    void save_before_report() override {
        if (state_.worth_trying(users_.changes())) save();
    }
    // The records as they stand count as what the file holds: for a caller
    // that put them in place as a load would have (a test's setting).
    void count_as_stored() { state_.file_holds(users_.changes()); }
    // The last save failed and no save has worked since.
    [[nodiscard]] bool save_failing() const { return state_.failing(); }

  private:
    void keep_backup_of_the_day();

    FileSystem& files_;
    Log& log_;
    Clock& clock_;
    UserDatabase users_;
    std::size_t lines_skipped_ = 0;
    SaveState state_;
    // The UTC day (YYYYMMDD) whose backup has been seen to.
    std::string backup_day_;
};

}  // namespace channelbot
