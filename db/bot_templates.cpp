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

bool ChannelBot::expand_template(const std::optional<std::string>& text, std::string_view name,
                                 LineStart start, std::string_view caller) {
    if (!text) return false;
    TemplateContext context{name, own_name, home_channel_name(), &template_args};
    std::string expansion = channelbot::expand_template(*text, context);
    // A user's name or words must never turn a greeting into a server
    // command ("/ban", "/designate"); only the operator's own template may.
    if (start == LineStart::starts_line && !reads_as_command(*text) &&
        reads_as_command(expansion)) {
        log_line("Refused to say a line for %s: it would begin with \"/\"\n", caller);
        return false;
    }
    send_logged("%s", expansion);
    return true;
}

void ChannelBot::send_format_span(Ticks t) { send_logged("%s", format_span(seconds_since(t))); }

}  // namespace channelbot
