#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/file_system.h"

namespace channelbot {

// The largest config.txt that is read. A configuration holds a few
// kilobytes; a file of gigabytes (a sparse one takes no room on the disk)
// must cost neither the memory nor the time of reading it.
inline constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

// What is said of a file (its name the argument) that is there but was not
// read, by --check and at start alike.
inline constexpr std::string_view kFileUnreadable = "%s: exists but cannot be read";
inline constexpr std::string_view kFileNotRegular = "%s is not a regular file";

// config.txt as the start, a reload and --check read it: one read of the
// file, one parse, one list of problems. What each does with it is its own.
struct ConfigReading {
    // How the read of the file went; the rest says something only when ok.
    ReadStatus file = ReadStatus::ok;
    Config config;
    // The problems of the lines (ConfigReadResult::problems), then those
    // only the file system shows (a LOGFILE or METRICSFILE that cannot be
    // written); none when the file was not read.
    std::vector<ConfigProblem> problems;

    // The file was read and has no fault: the configuration can be used.
    [[nodiscard]] bool ok() const;
    // The faults: the file's own, or those of its lines.
    [[nodiscard]] std::size_t faults() const;
    // The first fault, as a reload's answer names it ("config.txt:5: ...",
    // "config.txt: missing"); empty when there is none.
    [[nodiscard]] std::string first_fault() const;
    // No config.txt, or no NAME, PASS or CHAN in it: the one case the
    // start-up's general advice fits.
    [[nodiscard]] bool login_key_missing() const;
};

// Reads config.txt (at most kMaxConfigBytes) and everything its lines name
// that the file system can check, writing nothing. `is_command` as for
// parse_config.
[[nodiscard]] ConfigReading read_config_file(FileSystem& files, IsCommandWord is_command);

// What --check and the start say of a config.txt that could not be read
// (`status` is not ok): "config.txt is not a regular file", the missing one
// with the installed example.
[[nodiscard]] std::string describe_unread_config(ReadStatus status);

}  // namespace channelbot
