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
std::uint64_t eight_hex_digits(std::uint32_t value);

// Appends the eight digits of `value`.
void append_hex8(std::string& out, std::uint32_t value);

}  // namespace channelbot
