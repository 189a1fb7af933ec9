/*
 * Converts between hexadecimal text and values: a compile-time table reads single digits, and
 * append_hex8 copies the bytes of the word that eight_hex_digits builds into a string.
 */
#include "base/hex.h"

#include <array>
#include <cstring>

namespace channelbot {

namespace {

// Every entry starts at -1; only the 22 digit characters of either case get their values from 0 to
// 15.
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

// Casting through unsigned char turns a negative char into an index from 128 to 255, so the lookup
// never goes outside the table.
int hex_value(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

void append_hex8(std::string& out, std::uint32_t value) {
    const std::uint64_t digits = eight_hex_digits(value);
    char buffer[sizeof digits];
    std::memcpy(buffer, &digits, sizeof digits);
    out.append(buffer, sizeof buffer);
}

}  // namespace channelbot
