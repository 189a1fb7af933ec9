#include "base/console_lines.h"

#include <algorithm>
#include <string>

#include "base/missed_lines.h"

namespace channelbot {

void ConsoleLines::write(std::string_view text) {
    if (line_lost_) {
        // The rest of a line that lost a part: counted already.
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
        line_lost_ = false;
    }
    if (text.empty()) return;

    std::string out;
    if (missed_untold_ > 0) {
        if (!at_line_start_) out.push_back('\n');
        out += missed_lines_notice("console", missed_untold_);
        out.push_back('\n');
    }
    const std::size_t text_begins = out.size();
    out.append(text);

    const std::size_t written = std::min(console_.write(out), out.size());
    if (written > 0) at_line_start_ = out[written - 1] == '\n';
    if (written >= text_begins) missed_untold_ = 0;  // the count is on the console
    if (written == out.size()) return;

    // Every line with a byte the console did not take is missed, the
    // unfinished one included.
    const std::string_view lost = std::string_view(out).substr(std::max(written, text_begins));
    std::uint64_t lines = static_cast<std::uint64_t>(std::count(lost.begin(), lost.end(), '\n'));
    if (!lost.empty() && lost.back() != '\n') {
        ++lines;
        line_lost_ = true;
    }
    missed_untold_ += lines;
    missed_total_ += lines;
}

}  // namespace channelbot
