#include "base/log.h"

namespace channelbot {

Log::Log(Console& console, FileSystem& files, Clock& clock)
    : console_(console), console_lines_(console), file_(files, clock) {}

void Log::to_console(std::string_view text) {
    if (console_.is_terminal()) {
        console_lines_.write(text);
        return;
    }
    console_lines_.write(LogFile::as_logged(text, {}, console_at_line_start_));
}

void Log::show(std::string_view text) {
    if (diverted_) {
        diverted_(text);
        return;
    }
    to_console(text);
    // A log that cannot be written is reported on the console once, and
    // again only after it has worked in between.
    if (file_.append(text)) {
        file_failure_reported_ = false;
    } else if (!file_failure_reported_) {
        file_failure_reported_ = true;
        to_console(format_text("Couldn't write log file %s; lines go to the console only\n",
                               {*file_.name()}, TextArgs::readable));
    }
}

}  // namespace channelbot
