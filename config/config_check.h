#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/file_system.h"

namespace channelbot {

// What `channelbot --check` finds in the working directory, one line per
// problem ("config.txt:5: PORT 70000 is not a whole number from 1 to 65535").
// Faults are what would stop the bot at start; warnings are what it would
// accept, though probably not as its author meant.
struct CheckReport {
    std::vector<std::string> problems;
    // What is neither fault nor warning but worth knowing ("no database.txt
    // yet: the first start writes one"), printed after the problems; none
    // when the bot would not start.
    std::vector<std::string> notes;
    // The files that were there and could be read, config.txt first.
    std::vector<std::string> files_read;
    std::size_t faults = 0;
    std::size_t warnings = 0;
    bool ok = true;  // no fault: the bot would start
};

// Reads config.txt (as the start reads it: read_config_file), database.txt
// and mail.txt without connecting anywhere and without writing anything.
// `is_command` as for parse_config.
[[nodiscard]] CheckReport check_files(FileSystem& files, IsCommandWord is_command = nullptr);

// The line printed after the problems: the verdict and the counts.
[[nodiscard]] std::string check_summary(const CheckReport& report);

}  // namespace channelbot
