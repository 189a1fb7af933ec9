#pragma once

#include <string>
#include <string_view>

#include "base/text_format.h"
#include "net/line_guard.h"

namespace channelbot {

// Whether the console and the log show a line sent to the server: all but
// the password's.
enum class Echo { shown, hidden };

// One whole line on its way out, formatted once for the server and once for
// the console and the log.
struct OutLine {
    // The server's bytes, line end included; empty for a line that only the
    // console and the log see.
    std::string wire;
    // What the console and the log show: the arguments' control bytes
    // escaped, the program's own bytes as they are sent.
    std::string shown;
    Echo echo = Echo::shown;

    // The console and the log say that what this line tells of is not on
    // disk yet (the disk refused it); the server gets the line as it was.
    void mark_not_saved();
};

// A line of the program's text `format` with `args`: a user's line breaks
// never reach the server.
template <class... A>
OutLine logged_line(std::string_view format, const A&... args) {
    return {format_text(format, {FormatArg(args)...}, TextArgs::without_line_breaks),
            format_text(format, {FormatArg(args)...}, TextArgs::readable_without_line_breaks)};
}

// A line for the server alone (the password): never shown or logged.
template <class... A>
OutLine quiet_line(std::string_view format, const A&... args) {
    return {format_text(format, {FormatArg(args)...}, TextArgs::without_line_breaks), std::string(),
            Echo::hidden};
}

// A line for the console and the log only.
template <class... A>
OutLine log_only_line(std::string_view format, const A&... args) {
    return {std::string(), format_text(format, {FormatArg(args)...}, TextArgs::readable)};
}

// The text of one line put together in parts (a name, then a list): each
// part formatted once for the server and once for the log, and the first
// character of the formats kept for the line-start guard, which judges the
// whole line once it is complete.
class LineText {
  public:
    template <class... A>
    LineText& add(std::string_view format, const A&... args) {
        note_format(format);
        wire_ += format_text(format, {FormatArg(args)...}, TextArgs::without_line_breaks);
        shown_ += format_text(format, {FormatArg(args)...}, TextArgs::readable_without_line_breaks);
        return *this;
    }
    // An operator's template, already expanded: the template is the format
    // the guard reads.
    LineText& add_expansion(std::string_view template_text, std::string_view expansion);
    // `other` after this text.
    LineText& append(const LineText& other);

    const std::string& wire() const { return wire_; }
    const std::string& shown() const { return shown_; }
    // The first character of the formats that is neither blank nor control.
    char format_lead() const { return format_lead_; }
    bool ends_line() const { return !wire_.empty() && wire_.back() == '\n'; }
    bool empty() const { return wire_.empty(); }

  private:
    void note_format(std::string_view format);
    std::string wire_;
    std::string shown_;
    char format_lead_ = '\0';
};

}  // namespace channelbot
