/*
 * Before a save can drop a data file's damaged lines, writes the file as read to a time-stamped
 * copy and logs each skipped line, naming the copy when one was written.
 */
#include "db/data_file_reports.h"

#include <optional>

#include "db/file_keeping.h"

namespace channelbot {

bool keep_damaged_file(Log& log, FileSystem& files, Ticks now, const char* file_name,
                       const std::string& content, const std::vector<SkippedLine>& skipped) {
    // With nothing skipped, nothing would be lost, so no copy is written and the save may go on.
    if (skipped.empty()) return true;
    const std::string base = std::string(file_name) + ".damaged-" + utc_time_stamp(now);
    std::optional<std::string> copy = keep_copy(files, base, content);
    for (const SkippedLine& s : skipped) {
        if (copy) {
            log.log_line("Skipped damaged line %u of %s (kept in %s)\n", s.line_number, file_name,
                         *copy);
        } else {
            log.log_line("Skipped damaged line %u of %s\n", s.line_number, file_name);
        }
    }
    // One closing line for the whole file, not one per skipped line.
    if (!copy) log.log_line("Couldn't keep a copy of %s with its damaged lines!!\n", file_name);
    return copy.has_value();
}

}  // namespace channelbot
