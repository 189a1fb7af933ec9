/*
 * UserStore keeps the in-memory records and database.txt in step, with a DataFile that knows which
 * change count the file holds. load parses into a fresh UserDatabase and swaps it in only when the
 * result is loaded. save writes through the DataFile, then marks the records saved and notes the
 * change counters and clocks. commit uses Due to decide whether sightings alone may wait out the
 * save delay. The line-listing methods report what differs from the file when no save can be made.
 */
#include "db/user_store.h"

#include <string_view>
#include <utility>
#include <vector>

#include "db/database_file.h"
#include "db/file_keeping.h"

namespace channelbot {

UserStore::UserStore(FileSystem& files, Log& log, Clock& clock)
    : files_(files), log_(log), clock_(clock), file_(files, log, clock, kDatabaseNames) {}

LoadResult UserStore::load() {
    // Reset first, because the parse callback that sets it may not run for every result.
    lines_skipped_ = 0;
    UserDatabase fresh;
    // The callback parses into `fresh` and hands the skipped lines back to the DataFile; odd
    // status lines are only logged.
    const LoadResult result = file_.load([&](std::string_view text) {
        std::vector<OddStatusLine> odd_status;
        std::vector<SkippedLine> skipped = parse_database(text, fresh, &odd_status);
        // Said as --check says it.
        for (const OddStatusLine& odd : odd_status) {
            log_.log_line("%s\n", describe_odd_status(kDatabaseFile, odd));
        }
        lines_skipped_ = skipped.size();
        return skipped;
    });
    // Any other result keeps the old records, so a partial read can never be saved over the file.
    if (result != LoadResult::loaded) return result;
    users_ = std::move(fresh);
    // What was read is what the file holds.
    count_as_stored();
    return result;
}

void UserStore::count_as_stored() {
    // The file now counts as holding this change count, so changed() stays false until the next
    // edit.
    file_.holds(users_.changes());
    users_.mark_all_saved();
    beyond_sightings_in_file_ = users_.changes_beyond_sightings();
    in_file_since_ = clock_.steady_ticks();
}

void UserStore::keep_backup_of_the_day() {
    const Ticks t = clock_.now_ticks();
    std::string today = utc_date_stamp(t);
    // One backup attempt per UTC day, whatever the number of saves.
    if (today == backup_day_) return;
    // Tried once a day: a failing backup must not fill the console at every save.
    backup_day_ = std::move(today);
    const std::string name = backup_name(t);
    if (keep_daily_backup(files_, kDatabaseFile, name) == BackupResult::failed) {
        log_.log_line("Couldn't back up database file to %s!!\n", name);
    }
}

bool UserStore::save() {
    keep_backup_of_the_day();
    // The change count is handed over with the writer, so the DataFile knows which edits the file
    // now holds if the write succeeds.
    const bool saved =
        file_.save([this](const ContentWriter& write) { return write_database(users_, write); },
                   users_.changes());
    // On failure nothing is marked saved, so changed() stays true and the next commit retries.
    if (saved) {
        users_.mark_all_saved();
        beyond_sightings_in_file_ = users_.changes_beyond_sightings();
        in_file_since_ = clock_.steady_ticks();
        // The steady time measures the sightings delay, and the wall time is what last_saved
        // reports.
        last_saved_ = clock_.now_ticks();
    }
    return saved;
}

bool UserStore::commit(Due due) {
    if (due == Due::written_now) return save();
    // With nothing pending, every Due except written_now succeeds without touching the disk.
    if (!changed()) return true;
    if (only_sightings_that_may_wait()) {
        if (due == Due::beyond_sightings) return true;
        // Sightings alone: the file may lag by up to the delay.
        const Ticks delay = Ticks{save_delay_seconds_} * kTicksPerSecond;
        // Example: with a delay of 30 s and the file last taken 10 s ago, at_turn_end returns true
        // and skips the save; at 30 s or later it saves. Due everything falls through and saves.
        if (due == Due::at_turn_end && clock_.steady_ticks() - in_file_since_ < delay) return true;
    }
    return save();
}

std::string UserStore::unsaved_record_lines() const {
    std::string lines;
    for (const UserRecord& record : users_.records()) {
        if (users_.changed_since_saved(record)) append_record_line(lines, record);
    }
    return lines;
}

std::string UserStore::gone_record_lines() const {
    std::string lines;
    for (const UserDatabase::GoneRecord& gone : users_.gone_since_saved()) {
        if (gone.merged_into) {
            lines += "merged into " + *gone.merged_into + ":";
        } else {
            lines += "removed:";
        }
        for (const std::string& nick : gone.nicks) lines += " " + nick;
        lines += "\n";
    }
    return lines;
}

std::optional<std::string> UserStore::unsaved_file() const {
    if (!changed()) return std::nullopt;
    std::string text;
    (void)write_database(users_, [&text](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

}  // namespace channelbot
