/*
 * Maps characters to digit values through a table built at compile time, and turns a 32-bit value
 * into eight upper-case hexadecimal digits without branches, which append_hex8 copies as eight
 * bytes into a string.
 */
#include "net/hex.h"

#include <array>
#include <cstring>

namespace channelbot {

namespace {

constexpr std::array<std::int8_t, 256> kHexValues = [] {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    return table;
}();

}  // namespace

int hex_value(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

std::uint64_t eight_hex_digits(std::uint32_t value) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
    // One nibble per byte, the most significant in the highest byte.
    std::uint64_t v = value;
    // For 0x12345678 the three steps give 0x0000123400005678, then 0x0012003400560078, then
    // 0x0102030405060708.
    v = ((v & 0xFFFF0000ULL) << 16) | (v & 0x0000FFFFULL);
    v = ((v & 0x0000FF000000FF00ULL) << 8) | (v & 0x000000FF000000FFULL);
    v = ((v & 0x00F000F000F000F0ULL) << 4) | (v & 0x000F000F000F000FULL);
    // Adding 6 carries into bit 4 only for a nibble of 10 or more, as 10 + 6 = 16; 'A' - '9' - 1
    // is 7, so 10 becomes 0x30 + 10 + 7, which is 'A'.
    std::uint64_t letters = ((v + 0x0606060606060606ULL) >> 4) & kEveryByte;  // nibble >= 10
    v += 0x3030303030303030ULL + letters * ('A' - '9' - 1);
    // The text begins with the highest byte.
    return __builtin_bswap64(v);
}

void append_hex8(std::string& out, std::uint32_t value) {
    const std::uint64_t digits = eight_hex_digits(value);
    char buffer[sizeof digits];
    std::memcpy(buffer, &digits, sizeof digits);
    out.append(buffer, sizeof buffer);
}

}  // namespace channelbot
