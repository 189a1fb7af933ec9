#include "db/file_keeping.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/calendar.h"

namespace channelbot {

namespace {

constexpr std::string_view kBackupPrefix = "database-";
constexpr std::string_view kBackupSuffix = ".txt";

// Only names of the form the program gives its backups: anything else a
// user put in the folder is left alone.
bool is_backup_name(std::string_view name) {
    if (name.size() != kBackupPrefix.size() + 8 + kBackupSuffix.size()) return false;
    if (name.substr(0, kBackupPrefix.size()) != kBackupPrefix) return false;
    if (name.substr(name.size() - kBackupSuffix.size()) != kBackupSuffix) return false;
    std::string_view digits = name.substr(kBackupPrefix.size(), 8);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool write_new_file(FileSystem& files, const std::string& name, std::string_view content) {
    std::unique_ptr<WritableFile> file = files.create_new_file(name);
    if (!file) return false;
    bool ok = file->write(content) && file->sync();
    ok = file->close() && ok;
    if (!ok) (void)files.remove_file(name);
    return ok;
}

}  // namespace

std::string utc_date_stamp(Ticks t) {
    const CalendarTime c = utc_calendar_time(t);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld%02u%02u", static_cast<long long>(c.year), c.month,
                  c.day);
    return buffer;
}

std::string utc_time_stamp(Ticks t) {
    const CalendarTime c = utc_calendar_time(t);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld%02u%02u-%02u%02u%02u",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    return buffer;
}

std::string backup_name(Ticks t) {
    return std::string(kBackupFolder) + "/" + std::string(kBackupPrefix) + utc_date_stamp(t) +
           std::string(kBackupSuffix);
}

std::optional<std::string> keep_copy(FileSystem& files, const std::string& name,
                                     std::string_view content) {
    // Two damaged loads within one second (a start-up, then a reload) must
    // not lose the first copy.
    constexpr int kMostTries = 100;
    for (int n = 1; n <= kMostTries; ++n) {
        std::string candidate = n == 1 ? name : name + "-" + std::to_string(n);
        if (files.attributes(candidate)) continue;
        if (write_new_file(files, candidate, content)) return candidate;
        // Not there a moment ago, yet not creatable: a real failure, unless
        // it has just appeared.
        if (!files.attributes(candidate)) return std::nullopt;
    }
    return std::nullopt;
}

BackupResult keep_daily_backup(FileSystem& files, const std::string& data_file,
                               const std::string& backup) {
    if (!files.attributes(data_file)) return BackupResult::nothing_to_keep;
    if (!files.make_directory(kBackupFolder)) return BackupResult::failed;
    BackupResult result = BackupResult::made;
    if (files.attributes(backup)) {
        // Made by an earlier run today: it holds the day's first state.
        result = BackupResult::already_made;
    } else if (!files.link_file(data_file, backup)) {
        return BackupResult::failed;
    }
    std::optional<std::vector<std::string>> names = files.list_directory(kBackupFolder);
    if (!names) return result;
    std::vector<std::string> backups;
    for (const std::string& n : *names) {
        if (is_backup_name(n)) backups.push_back(n);
    }
    // The date in the name orders them; the newest come last.
    std::sort(backups.begin(), backups.end());
    for (std::size_t i = 0; i + kBackupsKept < backups.size(); ++i) {
        (void)files.remove_file(std::string(kBackupFolder) + "/" + backups[i]);
    }
    return result;
}

}  // namespace channelbot
