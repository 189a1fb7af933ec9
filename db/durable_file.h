#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace channelbot {

enum class ReplaceResult { ok, open_failed, write_failed };

// Writes `content` to `temp_name`, checks every write and the close, syncs
// it, renames it over `name` in one step and syncs the directory. On any
// failure `name` is left exactly as it was and the temporary file is removed.
ReplaceResult replace_file_durably(FileSystem& files, const std::string& name,
                                   const std::string& temp_name, std::string_view content);

}  // namespace channelbot
