#include "events/template_sender.h"

#include "net/line_guard.h"
#include "net/text_format.h"

namespace channelbot {

TemplateSender::TemplateSender(ChatClient& client, const Channel& channel)
    : client_(client), channel_(channel) {}

std::string TemplateSender::expansion(const std::string& text, std::string_view name) {
    TemplateContext context{name, client_.own_name(), channel_.home_channel_name(), &args_};
    return strip_line_breaks(expand_template(text, context));
}

bool TemplateSender::send(const std::optional<std::string>& text, std::string_view name,
                          LineStart start, std::string_view caller) {
    if (!text) return false;
    const std::string expanded = expansion(*text, name);
    // A user's name or words must never turn a greeting into a server
    // command ("/ban", "/designate"); only the operator's own template may.
    if (start == LineStart::starts_line) {
        if (const char lead = unbidden_command_start(leading_character(*text), expanded)) {
            client_.log_line(kRefusedLine, caller, lead);
            return false;
        }
    }
    client_.send_logged("%s", expanded);
    return true;
}

}  // namespace channelbot
