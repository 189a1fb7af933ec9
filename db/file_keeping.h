#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// The folder of the daily copies of database.txt, and how many are kept.
inline constexpr const char* kBackupFolder = "backups";
inline constexpr std::size_t kBackupsKept = 7;

// `t` in UTC as "YYYYMMDD", and as "YYYYMMDD-HHMMSS".
std::string utc_date_stamp(Ticks t);
std::string utc_time_stamp(Ticks t);

// "backups/database-YYYYMMDD.txt" for the UTC day of `t`.
std::string backup_name(Ticks t);

// Writes `content` to a new file named `name`, or, when a file of that name
// exists already, "name-2", "name-3", ... so that no earlier copy is ever
// replaced. The name used, or none when no copy could be written.
std::optional<std::string> keep_copy(FileSystem& files, const std::string& name,
                                     std::string_view content);

enum class BackupResult { made, already_made, nothing_to_keep, failed };

// Keeps `data_file` as it stands as `backup` (a second name for the same
// file: the saves replace the data file by rename, so the backup never
// changes) and removes all but the kBackupsKept newest daily backups.
BackupResult keep_daily_backup(FileSystem& files, const std::string& data_file,
                               const std::string& backup);

}  // namespace channelbot
