#include "config/channel_bot.h"

namespace channelbot {

namespace {

// The server takes a said line as a command when its first non-blank
// character is "/".
bool reads_as_command(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '/';
}

}  // namespace

bool ChannelBot::refuse_line_start(std::string_view format, std::string_view line,
                                   std::string_view caller) {
    if (reads_as_command(format) || !reads_as_command(line)) return false;
    log_line("Refused to say a line for %s: it would begin with \"/\"\n", caller);
    return true;
}

bool ChannelBot::expand_template(const std::optional<std::string>& text, std::string_view name,
                                 LineStart start, std::string_view caller) {
    if (!text) return false;
    TemplateContext context{name, own_name, home_channel_name(), &template_args};
    std::string expansion = channelbot::expand_template(*text, context);
    // A user's name or words must never turn a greeting into a server
    // command ("/ban", "/designate"); only the operator's own template may.
    if (start == LineStart::starts_line && refuse_line_start(*text, expansion, caller)) return false;
    send_logged("%s", expansion);
    return true;
}

void ChannelBot::send_format_span(Ticks t) { send_logged("%s", format_span(seconds_since(t))); }

}  // namespace channelbot
