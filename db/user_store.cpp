#include "db/user_store.h"

#include <utility>
#include <vector>

#include "db/data_file_reports.h"
#include "db/database_file.h"
#include "db/durable_file.h"
#include "db/file_keeping.h"

namespace channelbot {

namespace {

// Said of a missing file at a load and of a failed create at a save alike.
constexpr std::string_view kCouldNotOpen = "Couldn't open database file!!\n";

}  // namespace

UserStore::UserStore(FileSystem& files, Log& log, Clock& clock)
    : files_(files),
      log_(log),
      clock_(clock),
      state_({kCouldNotOpen, "Couldn't write database file!!\n", "Database saved again\n"}) {}

DatabaseLoad UserStore::load() {
    lines_skipped_ = 0;
    ReadResult file = files_.read_file(kDatabaseFile);
    if (file.status == ReadStatus::missing) {
        log_.log_line(kCouldNotOpen);
        return DatabaseLoad::missing;
    }
    if (file.status != ReadStatus::ok) {
        log_.log_line("Couldn't read database file!!\n");
        return DatabaseLoad::unreadable;
    }
    UserDatabase fresh;
    const std::vector<SkippedLine> skipped = parse_database(file.content, fresh);
    lines_skipped_ = skipped.size();
    if (!keep_damaged_file(log_, files_, clock_.now_ticks(), kDatabaseFile, file.content,
                           skipped)) {
        return DatabaseLoad::copy_failed;
    }
    users_ = std::move(fresh);
    // What was read is what the file holds.
    state_.file_holds(users_.changes());
    return DatabaseLoad::loaded;
}

void UserStore::keep_backup_of_the_day() {
    const Ticks t = clock_.now_ticks();
    std::string today = utc_date_stamp(t);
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
    ReplaceResult result = replace_file_durably(
        files_, kDatabaseFile, kDatabaseTempFile,
        [this](const ContentWriter& write) { return write_database(users_, write); });
    return state_.record(log_, result, users_.changes());
}

}  // namespace channelbot
