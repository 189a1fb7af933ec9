/*
 * Changes the working directory, giving strerror's text for errno when chdir fails.
 */
#include "platform/working_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace channelbot {

bool change_directory(const std::string& path, std::string& reason) {
    if (::chdir(path.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

}  // namespace channelbot
