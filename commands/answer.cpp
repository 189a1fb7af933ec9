#include "commands/answer.h"

#include "net/line_guard.h"

namespace channelbot {

OutLine reply_line(std::string_view caller, ReplyMode mode, const LineText& text) {
    LineText line;
    if (mode == ReplyMode::whisper) line.add("/m %s ", caller);
    line.append(text);
    // Every reply is a line of its own: what follows must not be glued on.
    if (!line.ends_line()) line.add("\r\n");
    return OutLine{line.wire(), line.shown()};
}

bool Answer::reply(std::string_view caller, ReplyMode mode, const LineText& text) {
    if (mode == ReplyMode::in_channel) {
        if (const char lead = unbidden_command_start(text.format_lead(), text.wire())) {
            log(kRefusedLine, caller, lead);
            return false;
        }
    }
    out_.add(reply_line(caller, mode, text), LineRole::answers);
    return true;
}

}  // namespace channelbot
