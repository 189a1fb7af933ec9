#pragma once

#include <cstdint>
#include <string>

namespace channelbot {

// Upper-case hexadecimal, as the data files and the escaped console text
// write it.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// -1 for a character that is no hexadecimal digit (either case).
int hex_value(char c);

// The eight digits of `value`, most significant first, in the bytes of one
// word in memory order: a save writes two for every record.
inline std::uint64_t eight_hex_digits(std::uint32_t value) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
    // One nibble per byte, the most significant in the highest byte.
    std::uint64_t v = value;
    v = ((v & 0xFFFF0000ULL) << 16) | (v & 0x0000FFFFULL);
    v = ((v & 0x0000FF000000FF00ULL) << 8) | (v & 0x000000FF000000FFULL);
    v = ((v & 0x00F000F000F000F0ULL) << 4) | (v & 0x000F000F000F000FULL);
    std::uint64_t letters = ((v + 0x0606060606060606ULL) >> 4) & kEveryByte;  // nibble >= 10
    v += 0x3030303030303030ULL + letters * ('A' - '9' - 1);
    // The text begins with the highest byte.
    return __builtin_bswap64(v);
}

// Appends the eight digits of `value`.
void append_hex8(std::string& out, std::uint32_t value);

}  // namespace channelbot
