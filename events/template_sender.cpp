#include "events/template_sender.h"

#include "net/text_format.h"

namespace channelbot {

namespace {

// The first character that is neither a blank nor a control character: the
// server takes a said line as a command when it is "/", and other bots in the
// channel take one as a command to them when it is "!".
char leading_character(std::string_view line) {
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u > ' ' && u != 0x7F) return c;
    }
    return '\0';
}

}  // namespace

TemplateSender::TemplateSender(ChatClient& client, const Channel& channel)
    : client_(client), channel_(channel) {}

bool TemplateSender::refuse_line_start(std::string_view format, std::string_view line,
                                       std::string_view caller) {
    const char lead = leading_character(line);
    if (lead != '/' && lead != '!') return false;
    // The program's own text, or the operator's template, chose to begin so.
    if (leading_character(format) == lead) return false;
    client_.log_line("Refused to say a line for %s: it would begin with \"%c\"\n", caller, lead);
    return true;
}

bool TemplateSender::send(const std::optional<std::string>& text, std::string_view name,
                          LineStart start, std::string_view caller) {
    if (!text) return false;
    TemplateContext context{name, client_.own_name(), channel_.home_channel_name(), &args_};
    // Judged as it will go out: line breaks in a user's words are dropped on
    // the way, and what stood behind them would begin the line.
    const std::string expansion = strip_line_breaks(expand_template(*text, context));
    // A user's name or words must never turn a greeting into a server
    // command ("/ban", "/designate"); only the operator's own template may.
    if (start == LineStart::starts_line && refuse_line_start(*text, expansion, caller))
        return false;
    client_.send_logged("%s", expansion);
    return true;
}

}  // namespace channelbot
