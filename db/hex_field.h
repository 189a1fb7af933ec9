#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "net/hex.h"
#include "platform/clock.h"

namespace channelbot {

// Reads hexadecimal digits at `pos` after skipping the characters for which
// `skip` holds; the value must fit 32 bits. `pos` ends after the digits.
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

// Both data files store a time stamp as "[high low]": the two halves in
// hexadecimal, `skip` characters allowed before each half. `pos` is at the
// "[" and ends after the "]"; none if the field is damaged.
template <class Skip>
std::optional<Ticks> read_time_stamp(std::string_view line, std::size_t& pos, Skip skip) {
    if (pos >= line.size() || line[pos] != '[') return std::nullopt;
    ++pos;
    const std::optional<std::uint32_t> high = read_hex32(line, pos, skip);
    if (!high) return std::nullopt;
    const std::optional<std::uint32_t> low = read_hex32(line, pos, skip);
    if (!low) return std::nullopt;
    if (pos == line.size() || line[pos] != ']') return std::nullopt;
    ++pos;
    return (static_cast<Ticks>(*high) << 32) | *low;
}

}  // namespace channelbot
