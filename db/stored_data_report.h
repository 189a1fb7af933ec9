#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

enum class ReportStyle {
    readable,       // grouped by status, for people
    tab_separated,  // one record a line, for scripts
};

// What `channelbot --report` prints: the text for standard output, and
// notes about the files (damaged lines, a file that cannot be read) for
// standard error.
struct StoredDataReport {
    std::string text;
    std::vector<std::string> notes;
    bool ok = true;  // false: a file exists but could not be read
};

// database.txt and mail.txt as they stand: the records grouped by status
// (Master first), then the botmail waiting; for each ban that stands, when it
// was made, as moderation.txt tells it. Only reads, takes no lock and
// writes nothing, so it is safe while a bot runs in the folder. Times are
// shown as local dates, never as the files' hex; names and texts from users
// have their control bytes escaped (and so their tabs, in the tab-separated
// form).
[[nodiscard]] StoredDataReport report_stored_data(FileSystem& files, Clock& clock,
                                                  ReportStyle style);

}  // namespace channelbot
