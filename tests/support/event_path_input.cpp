/*
 * Replays fuzz input line by line: "T" moves the fake clock past a full minute and runs a tick, a
 * line that starts with a digit goes to the bot as a server line, and any other line is skipped.
 */
#include "support/event_path_input.h"

namespace channelbot::testing {

void play_event_path_input(BotHarness& h, std::string_view input) {
    std::size_t begin = 0;
    while (begin < input.size()) {
        std::size_t end = input.find('\n', begin);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(begin, end - begin);
        // A last line without a newline still plays, because end is then input.size(), and begin
        // moving past it ends the loop.
        begin = end + 1;
        if (line == "T") {
            h.fakes.clock.advance_seconds(61);
            h.tick();
        } else if (!line.empty() && line.front() >= '0' && line.front() <= '9') {
            h.line(line);
        }
        if (h.parts->exit.requested()) break;
    }
}

}  // namespace channelbot::testing
