#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace channelbot {

// -1 for a character that is no hexadecimal digit.
int hex_value(char c);

// Reads hexadecimal digits at `pos` after skipping the characters for which
// `skip` holds; the value must fit 32 bits. `pos` ends after the digits.
// Both data files store time stamps as two such halves.
template <class Skip>
std::optional<std::uint32_t> read_hex32(std::string_view line, std::size_t& pos, Skip skip) {
    while (pos < line.size() && skip(line[pos])) ++pos;
    std::uint64_t value = 0;
    const std::size_t start = pos;
    while (pos < line.size()) {
        const int digit = hex_value(line[pos]);
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return std::nullopt;
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace channelbot
