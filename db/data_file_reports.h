#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/database_file.h"
#include "db/durable_file.h"
#include "net/log.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// Lines that could not be read are dropped at the next save: before that,
// the file exactly as it was read is kept beside it, under a name that
// tells when (`now`). Reports each skipped line, naming the copy; false when
// no copy could be written (the caller must then not save over the file).
[[nodiscard]] bool keep_damaged_file(Log& log, FileSystem& files, Ticks now, const char* file_name,
                                     const std::string& content,
                                     const std::vector<SkippedLine>& skipped);

}  // namespace channelbot
