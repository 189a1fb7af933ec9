#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace channelbot {

// Caps of what the server's lines carry: names (and channel names) hold 127
// characters, texts 255.
inline constexpr std::size_t kMaxNameLength = 127;
inline constexpr std::size_t kMaxTextLength = 255;

// User names, nicks, channel names and command words are compared without
// regard to the letter case of ASCII letters; nothing else folds.
bool names_equal(std::string_view a, std::string_view b);
// At most `n` characters the same way; true when all `n` agree or both
// names end at the first place they differ. `n` of 0 or less: true.
bool names_equal_n(std::string_view a, std::string_view b, long n);
void upcase_in_place(std::string& text);

// Eight bytes folded at once, exactly as names_equal folds one: a byte from
// 'A' to 'Z' gains 0x20, every other byte (those above 0x7F included) stays.
// A hash of names that must agree with names_equal folds through here.
inline std::uint64_t fold_eight(std::uint64_t x) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::uint64_t low7 = x & ~kHighBits;
    std::uint64_t at_least_a = low7 + (0x80 - 'A') * kEveryByte;
    std::uint64_t above_z = low7 + (0x80 - 'Z' - 1) * kEveryByte;
    std::uint64_t upper = (at_least_a ^ above_z) & ~x & kHighBits;
    return x | (upper >> 2);
}

inline std::uint64_t load_eight(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace channelbot
