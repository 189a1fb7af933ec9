/*
 * Builds the two whispers that deliver a botmail. It also estimates their pacing cost before
 * delivery by building the same lines with the longest age string and summing the pause each one
 * adds.
 */
#include "events/botmail_lines.h"

#include "net/pacing.h"

namespace channelbot {

namespace {

// As long as format_span writes a span (its two largest units).
constexpr std::string_view kLongestAge = "9999 wk, 6 d";

}  // namespace

std::array<OutLine, 2> botmail_lines(std::string_view present, std::string_view sender,
                                     std::string_view text, std::string_view age) {
    return {logged_line("/m %s Botmail from %s: %s\r\n", present, sender, text),
            logged_line("/m %s Botmail sent %s ago\r\n", present, age)};
}

std::uint64_t botmail_delivery_pause_ms(std::string_view recipient, std::string_view sender,
                                        std::string_view text) {
    std::uint64_t total = 0;
    // Using the longest age makes the sum at least what the real lines cost, when longer lines
    // cost longer pauses.
    for (const OutLine& line : botmail_lines(recipient, sender, text, kLongestAge))
        total += pause_after(line);
    return total;
}

}  // namespace channelbot
