#pragma once

#include <string>

namespace channelbot {

// Makes `path` the process's working directory (`channelbot -C DIR`); false,
// with the system's reason, when it cannot.
[[nodiscard]] bool change_directory(const std::string& path, std::string& reason);

}  // namespace channelbot
