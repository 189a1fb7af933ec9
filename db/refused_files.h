#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// A data file whose save the disk refused to a stop: its name in the
// working folder ("database.txt"), the word its copy is named by
// ("database") and its whole text as a save would write it; none when the
// file holds every change.
struct RefusedFile {
    std::string_view file;
    std::string_view word;
    std::optional<std::string> content;
};

// What a stop that cannot save leaves where it can: each file whole, written
// and synced like a data file, under a name of its own that replaces nothing
// ("channelbot-database-20261212-213700.txt", then "-2", ...), in the first
// of `folders` that takes it; and a line that says where, with the command
// that puts it back into `home`, the working folder. The bytes are the
// file's own: what the console shows escaped is not. Says nothing when there
// are no folders to try.
void keep_refused_files(FileSystem& files, Log& log, Ticks now,
                        const std::vector<std::string>& folders, std::string_view home,
                        const std::vector<RefusedFile>& refused);

}  // namespace channelbot
