#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/hex.h"
#include "platform/clock.h"

namespace channelbot {

// Why a time stamp could not be read, in a few plain words: a damaged
// line is reported with its reason.
inline constexpr std::string_view kNoTimeStamp = "no time stamp in brackets";
inline constexpr std::string_view kTimeStampNotNumbers =
    "time stamp is not two hexadecimal numbers";
inline constexpr std::string_view kTimeStampTooLarge = "time stamp number too large";
inline constexpr std::string_view kTimeStampNotClosed = "time stamp not closed after two numbers";

// Reads hexadecimal digits at `pos` after skipping the characters for which
// `skip` holds; the value must fit 32 bits. `pos` ends after the digits.
// None, with `fault` set, when there is no digit or the value is too large.
template <class Skip>
std::optional<std::uint32_t> read_hex32(std::string_view line, std::size_t& pos, Skip skip,
                                        std::string_view& fault) {
    while (pos < line.size() && skip(line[pos])) ++pos;
    std::uint64_t value = 0;
    const std::size_t start = pos;
    while (pos < line.size()) {
        const int digit = hex_value(line[pos]);
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) {
            fault = kTimeStampTooLarge;
            return std::nullopt;
        }
        ++pos;
    }
    if (pos == start) {
        fault = kTimeStampNotNumbers;
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Both data files store a time stamp as "[high low]": the two halves in
// hexadecimal, `skip` characters allowed before each half. `pos` is at the
// "[" and ends after the "]"; none if the field is damaged, with `fault`
// saying why.
template <class Skip>
std::optional<Ticks> read_time_stamp(std::string_view line, std::size_t& pos, Skip skip,
                                     std::string_view& fault) {
    if (pos >= line.size() || line[pos] != '[') {
        fault = kNoTimeStamp;
        return std::nullopt;
    }
    ++pos;
    const std::optional<std::uint32_t> high = read_hex32(line, pos, skip, fault);
    if (!high) return std::nullopt;
    const std::optional<std::uint32_t> low = read_hex32(line, pos, skip, fault);
    if (!low) return std::nullopt;
    if (pos == line.size() || line[pos] != ']') {
        fault = kTimeStampNotClosed;
        return std::nullopt;
    }
    ++pos;
    return (static_cast<Ticks>(*high) << 32) | *low;
}

}  // namespace channelbot
