#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/log.h"
#include "db/data_file.h"
#include "db/user_database.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// What must be on disk when a turn commits.
enum class Due {
    // Every change beyond sightings; sightings once SAVEDELAY has passed.
    at_turn_end,
    // Everything, sightings too: a line of the turn tells of them, or the
    // bot starts, stops or shuts down.
    everything,
    // Every change beyond sightings and never waiting sightings: a reload
    // reads the file over them, and must not write them over a hand edit.
    beyond_sightings,
    // Everything, and database.txt written even where it holds it all: the
    // start, which makes the file on a first start and learns at once
    // whether the disk takes it.
    written_now,
};

// The user store: the records (UserDatabase) and database.txt, which holds
// them between runs.
class UserStore {
  public:
    UserStore(FileSystem& files, Log& log, Clock& clock);

    UserDatabase& users() { return users_; }
    const UserDatabase& users() const { return users_; }

    // Reads database.txt into a new store, which replaces the records only
    // when it `loaded`: any other result leaves the records as they were
    // (empty at start-up), so that no save can put fewer records over the
    // file. Damaged lines are skipped and reported (lines_skipped counts
    // them), and so are lines read as Banned for an unknown status letter;
    // the rest still loads.
    [[nodiscard]] LoadResult load();
    std::size_t lines_skipped() const { return lines_skipped_; }

    // False when the save failed (the message has been printed): the file was
    // left as it was, or, after a failed directory sync only, it holds the
    // new content but may not survive a crash. Either way the changes stay
    // pending, and the next commit tries again.
    // The first save of each UTC day keeps the old file in the backups folder.
    bool save();

    // Every edit of the records counts (UserDatabase::changes), so one save
    // makes lasting every change since the last: the file ends up exactly as
    // saving after each would have left it, for the cost of one.
    [[nodiscard]] bool changed() const { return file_.behind(users_.changes()); }

    // Sightings (UserDatabase::changes_beyond_sightings) wait until
    // `seconds` have passed since the last save, or a line reports them;
    // 0: they are saved at once, as every other change is.
    void set_save_delay(std::uint32_t seconds) { save_delay_seconds_ = seconds; }
    // Saves what `due` asks to be on disk now, when the file lacks it. False
    // when that save failed: the file lacks something due.
    bool commit(Due due);
    // When the last save that worked ended (the wall clock); none before
    // the first.
    [[nodiscard]] std::optional<Ticks> last_saved() const { return last_saved_; }
    // The records as they stand count as what the file holds: for a caller
    // that put them in place as a load would have (a test's setting).
    void count_as_stored();
    // The last save failed and no save has worked since.
    [[nodiscard]] bool save_failing() const { return file_.failing(); }
    // Saves that failed since the start, each retry counted.
    [[nodiscard]] std::uint64_t failed_saves() const { return file_.failed_saves(); }

    // The database.txt lines, in list order, of every record made or
    // changed since the file last took the records (a save that worked, or
    // a load): what a stop that cannot save leaves to be put back by hand.
    // Records removed since are not among them, nor is anything that tells
    // of them; empty when no record that is left has changed.
    [[nodiscard]] std::string unsaved_record_lines() const;
    // A line for each record database.txt held at the last save that worked
    // (or the load) and that has gone since: "removed: bob bob_afk" (its
    // nicks, the main one first), or "merged into alice: al" when its nicks
    // went to another record. The line that holds those nicks is to go.
    [[nodiscard]] std::string gone_record_lines() const;
    // The whole database.txt as a save would write it now, when the file
    // lacks a change; none when it holds every one.
    [[nodiscard]] std::optional<std::string> unsaved_file() const;

  private:
    void keep_backup_of_the_day();
    // What the file lacks is sightings alone, and SAVEDELAY lets them wait.
    [[nodiscard]] bool only_sightings_that_may_wait() const {
        return save_delay_seconds_ != 0 &&
               users_.changes_beyond_sightings() == beyond_sightings_in_file_;
    }

    FileSystem& files_;
    Log& log_;
    Clock& clock_;
    UserDatabase users_;
    std::size_t lines_skipped_ = 0;
    DataFile file_;
    std::uint32_t save_delay_seconds_ = 0;
    // What the file holds of the changes beyond sightings, and when (the
    // steady clock) it last took the records.
    std::uint64_t beyond_sightings_in_file_ = 0;
    Ticks in_file_since_ = 0;
    std::optional<Ticks> last_saved_;
    // The UTC day (YYYYMMDD) whose backup has been seen to.
    std::string backup_day_;
};

}  // namespace channelbot
