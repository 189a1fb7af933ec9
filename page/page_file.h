#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// `--page -` writes the page to standard output.
inline constexpr std::string_view kPageToStandardOutput = "-";

// The page of what the folder's files hold now, made as --report is: it only
// reads, takes no lock and writes nothing, so it is safe while a bot runs
// there. `notes` name what could not be used (damaged lines, a journal that
// cannot be read); `ok` is false when database.txt or mail.txt exists but
// cannot be read, and then there is no page.
struct ChannelPage {
    std::string html;
    std::vector<std::string> notes;
    bool ok = true;
};
[[nodiscard]] ChannelPage make_channel_page(FileSystem& files, Clock& clock,
                                            std::string_view title);

// Whether `path` names one of the bot's own files (by its last part, in any
// folder): a page never replaces one of them.
[[nodiscard]] bool names_a_bot_file(std::string_view path);

enum class PageWriteResult { written, refused, failed };
// Replaces `path` by `html` in one step, through "PATH.tmp" flushed and
// renamed over it (a reader or a web server sees the old page or the new,
// never half of one); the file keeps its mode, so a `chmod 644` for a web
// server stays. `refused` for a name of the bot's own files.
[[nodiscard]] PageWriteResult write_page_file(FileSystem& files, const std::string& path,
                                              std::string_view html);

}  // namespace channelbot
