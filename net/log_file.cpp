#include "net/log_file.h"

#include "net/text_format.h"
#include "platform/calendar.h"

namespace channelbot {

LogFile::LogFile(FileSystem& files, Clock& clock) : files_(files), clock_(clock) {}

void LogFile::set_name(std::optional<std::string> name) {
    // A new file starts with a new line, whatever the old one was left at.
    if (name != name_) at_line_start_ = true;
    name_ = std::move(name);
}

std::string LogFile::as_logged(std::string_view text, std::string_view stamp, bool& at_line_start) {
    std::string out;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t lf = text.find('\n', begin);
        const bool ends_line = lf != std::string_view::npos;
        std::string_view part = text.substr(begin, ends_line ? lf - begin : std::string_view::npos);
        // The CR of a server line's CR LF is the protocol's, not the text's.
        if (ends_line && !part.empty() && part.back() == '\r') part.remove_suffix(1);
        if (at_line_start && (!part.empty() || ends_line)) {
            out.append(stamp);
            out.push_back(' ');
        }
        out += escape_controls(part);
        if (ends_line) {
            out.push_back('\n');
            at_line_start = true;
            begin = lf + 1;
        } else {
            if (!part.empty()) at_line_start = false;
            break;
        }
    }
    return out;
}

bool LogFile::append(std::string_view text) {
    if (!name_ || text.empty()) return true;
    const std::string stamp = format_date_time(clock_.local_time(clock_.now_ticks()));
    const std::string logged = as_logged(text, stamp, at_line_start_);
    return files_.append_file(*name_, logged);
}

}  // namespace channelbot
