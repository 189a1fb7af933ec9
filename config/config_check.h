#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace channelbot {

// What `channelbot --check` finds in the working directory, one line per
// problem ("config.txt:5: PORT 70000 is not a whole number from 1 to 65535").
struct CheckReport {
    std::vector<std::string> problems;
    bool ok = true;  // no problem that stops the bot or loses data
};

// Reads config.txt, database.txt and mail.txt without connecting anywhere.
CheckReport check_files(FileSystem& files);

}  // namespace channelbot
