#include "commands/answer.h"

#include "net/line_guard.h"

namespace channelbot {

bool Answer::reply(std::string_view caller, ReplyMode mode, const LineText& text, Reports reports) {
    LineText line;
    if (mode == ReplyMode::whisper) {
        line.add("/m %s ", caller);
    } else if (const char lead = unbidden_command_start(text.format_lead(), text.wire())) {
        log(kRefusedLine, caller, lead);
        return false;
    }
    line.append(text);
    // Every reply is a line of its own: what follows must not be glued on.
    if (!line.ends_line()) line.add("\r\n");
    send_line(OutLine{line.wire(), line.shown(), reports});
    return true;
}

}  // namespace channelbot
