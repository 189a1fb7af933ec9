#include "events/template_sender.h"

#include "base/text_format.h"
#include "net/line_guard.h"

namespace channelbot {

TemplateSender::TemplateSender(const Session& session, LineSink& out, Log& log,
                               const Channel& channel)
    : session_(session), out_(out), log_(log), channel_(channel) {}

std::string TemplateSender::expansion(const std::string& text, std::string_view name) {
    TemplateContext context{name, session_.own_name, channel_.home_channel_name(), &args_};
    return strip_line_breaks(expand_template(text, context));
}

bool TemplateSender::send_line(const LineText& prefix, const std::optional<std::string>& text,
                               std::string_view name, std::string_view caller,
                               std::string_view suffix) {
    if (!text) return false;
    const std::string expanded = expansion(*text, name);
    // A user's name or words must never turn a greeting into a server
    // command ("/ban", "/designate"); only the operator's own template may.
    if (prefix.empty()) {
        if (const char lead = unbidden_command_start(leading_character(*text), expanded)) {
            log_.log_line(kRefusedLine, caller, lead);
            return false;
        }
    }
    LineText line = prefix;
    line.add_expansion(*text, expanded).add("%s\r\n", suffix);
    out_.send_line(OutLine{line.wire(), line.shown()});
    return true;
}

}  // namespace channelbot
