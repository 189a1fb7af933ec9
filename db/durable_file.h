#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace channelbot {

enum class ReplaceResult { ok, open_failed, write_failed };

// Writes `content` to `temp_name` (made afresh, never through a link left
// in its place), checks every write and the close, syncs it, renames it
// over `name` in one step and syncs the directory. `name` keeps its mode
// and owner, unless it is a link: that is replaced by a private file. On a
// failure up to and including the rename, `name` is left exactly as it was
// and the temporary file is removed: open_failed when the temporary file
// cannot be created, write_failed for the write, sync, close or rename.
// When only the directory sync fails, `name` already holds `content` but
// may not survive a crash; that is reported as write_failed too.
ReplaceResult replace_file_durably(FileSystem& files, const std::string& name,
                                   const std::string& temp_name, std::string_view content);

// The same, with the content produced piece by piece: `produce` hands each
// piece to the writer it is given and returns false once a piece was refused.
using ContentWriter = std::function<bool(std::string_view)>;
using ContentProducer = std::function<bool(const ContentWriter&)>;
ReplaceResult replace_file_durably(FileSystem& files, const std::string& name,
                                   const std::string& temp_name, const ContentProducer& produce);

}  // namespace channelbot
