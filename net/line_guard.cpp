/*
 * Finds a line's first byte above the space other than DEL, and flags a leading `/` or `!` that
 * the line's format does not itself begin with.
 */
#include "net/line_guard.h"

namespace channelbot {

char leading_character(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u > ' ' && u != 0x7F) return c;
    }
    return '\0';
}

char unbidden_command_start(char format_lead, std::string_view line) {
    const char lead = leading_character(line);
    if (lead != '/' && lead != '!') return '\0';
    return format_lead == lead ? '\0' : lead;
}

}  // namespace channelbot
