/*
 * Compares names with ASCII letters folded to lower case, either whole or up to a count, and
 * upper-cases text in place; the whole-name comparison folds eight bytes per step through
 * fold_eight, then the tail byte by byte.
 */
#include "base/names.h"

namespace channelbot {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Every lookup compares names (the index finds the candidates, this decides),
// eight characters at a time.
bool names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const char* pa = a.data();
    const char* pb = b.data();
    std::size_t n = a.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = load_eight(pa + i);
        std::uint64_t y = load_eight(pb + i);
        // Identical words skip folding; otherwise the folded words must agree, so one byte that
        // still differs ends the match.
        if (x != y && fold_eight(x) != fold_eight(y)) return false;
    }
    for (; i < n; ++i) {
        if (pa[i] != pb[i] && fold(pa[i]) != fold(pb[i])) return false;
    }
    return true;
}

bool names_equal_n(std::string_view a, std::string_view b, long n) {
    if (n <= 0) return true;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        bool a_ended = i >= a.size();
        bool b_ended = i >= b.size();
        // Past the end of either name, the two match only if both ended here, so "ab" and "abc"
        // with n of 5 differ.
        if (a_ended || b_ended) return a_ended && b_ended;
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

void upcase_in_place(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

}  // namespace channelbot
