#include "base/log_file.h"

#include <algorithm>

#include "base/missed_lines.h"
#include "base/text_format.h"
#include "platform/calendar.h"

namespace channelbot {

namespace {

constexpr std::string_view kDiskFull = "the disk was full";
constexpr std::string_view kNotWritable = "it could not be written";

}  // namespace

LogFile::LogFile(FileSystem& files, Clock& clock) : files_(files), clock_(clock) {}

void LogFile::set_name(std::optional<std::string> name) {
    // A new file starts with a new line, whatever the old one was left at.
    // Lines the old one missed are still counted in the new one.
    if (name != name_) {
        at_line_start_ = true;
        file_at_line_start_ = true;
        line_lost_ = false;
    }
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
        if (!stamp.empty() && at_line_start && (!part.empty() || ends_line)) {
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
    std::string_view rest = logged;
    if (line_lost_) {
        // The rest of a line that lost a part: counted already, and not to
        // be glued to whatever the file ends with.
        const std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) return false;
        rest.remove_prefix(lf + 1);
        line_lost_ = false;
        if (rest.empty()) return false;
    }

    std::string out;
    if (missed_lines_ > 0) {
        if (!file_at_line_start_) out.push_back('\n');
        out.append(stamp);
        out.push_back(' ');
        out +=
            missed_lines_notice("log", missed_lines_, missed_for_space_ ? kDiskFull : kNotWritable);
        out.push_back('\n');
    }
    const std::size_t text_begins = out.size();
    out.append(rest);

    const AppendResult result = files_.append_file(*name_, out);
    const std::size_t written = result.ok ? out.size() : std::min(result.written, out.size());
    if (written > 0) file_at_line_start_ = out[written - 1] == '\n';
    if (written >= text_begins) {  // the count is in the file
        missed_lines_ = 0;
        missed_for_space_ = false;
    }
    if (result.ok) return true;

    // Every line with a byte that did not reach the file is missed, the
    // unfinished one included; its later pieces are dropped.
    const std::string_view lost = std::string_view(out).substr(std::max(written, text_begins));
    const std::uint64_t before = missed_lines_;
    missed_lines_ += static_cast<std::uint64_t>(std::count(lost.begin(), lost.end(), '\n'));
    if (!lost.empty() && lost.back() != '\n') {
        ++missed_lines_;
        line_lost_ = true;
    }
    if (missed_lines_ > before && result.no_space) missed_for_space_ = true;
    lines_missed_ += missed_lines_ - before;
    return false;
}

}  // namespace channelbot
