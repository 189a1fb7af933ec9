/*
 * Expands the operator's templates for one user and writes them as outgoing lines. expansion fills
 * a context and strips line breaks from the result; send_line builds a line from prefix, expansion
 * and suffix, and refuses an unprefixed line whose expanded start the template itself did not
 * begin.
 */
#include "events/template_sender.h"

#include "base/text_format.h"
#include "net/line_guard.h"

namespace channelbot {

TemplateSender::TemplateSender(const Session& session, const Channel& channel)
    : session_(session), channel_(channel) {}

std::string TemplateSender::expansion(const std::string& text, std::string_view name) {
    // The context holds a pointer to args_, so the words set through args() before this call are
    // what gets expanded.
    TemplateContext context{name, session_.own_name, channel_.home_channel_name(), &args_};
    return strip_line_breaks(expand_template(text, context));
}

bool TemplateSender::send_line(Outbox& out, const LineText& prefix,
                               const std::optional<std::string>& text, std::string_view name,
                               std::string_view caller, std::string_view suffix, LineRole role) {
    // A missing template writes nothing.
    if (!text) return false;
    const std::string expanded = expansion(*text, name);
    // A user's name or words must never turn a greeting into a server
    // command ("/ban", "/designate"); only the operator's own template may.
    if (prefix.empty()) {
        // A nonzero lead means the expanded line would open with a character that the template's
        // own first character did not.
        if (const char lead = unbidden_command_start(leading_character(*text), expanded)) {
            out.note(kRefusedLine, caller, lead);
            return false;
        }
    }
    LineText line = prefix;
    line.add_expansion(*text, expanded).add("%s\r\n", suffix);
    out.add(OutLine{line.wire(), line.shown()}, role);
    return true;
}

}  // namespace channelbot
