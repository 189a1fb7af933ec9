#include "net/event_parser.h"

#include <algorithm>
#include <climits>

#include "base/hex.h"
#include "base/products.h"

namespace channelbot {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A small cursor that reads the way the scanf family reads: each item skips
// white space first, and an item that does not match stops the scan.
class Scanner {
  public:
    explicit Scanner(std::string_view s) : s_(s) {}

    void skip_space() {
        while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    }

    bool read_int(long long& out) {
        skip_space();
        std::size_t p = pos_;
        bool negative = false;
        if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) negative = s_[p++] == '-';
        if (p >= s_.size() || !is_digit(s_[p])) return false;
        long long v = 0;
        while (p < s_.size() && is_digit(s_[p])) {
            // Saturate rather than overflow on absurd ids.
            if (v < LLONG_MAX / 100) v = v * 10 + (s_[p] - '0');
            ++p;
        }
        pos_ = p;
        out = negative ? -v : v;
        return true;
    }

    // Whether the next word is missing: the line ends, or the single blank
    // that separates two words is followed by another. The server separates
    // its fields by one blank; a second one stands where a word is missing.
    bool word_missing() const {
        return pos_ >= s_.size() ||
               (is_space(s_[pos_]) && (pos_ + 1 >= s_.size() || is_space(s_[pos_ + 1])));
    }

    bool read_word(std::string& out, std::size_t cap) {
        skip_space();
        if (pos_ >= s_.size()) return false;
        std::size_t start = pos_;
        while (pos_ < s_.size() && !is_space(s_[pos_])) ++pos_;
        out.assign(s_.substr(start, std::min(pos_ - start, cap)));
        return true;
    }

    bool read_hex(std::uint32_t& out) {
        skip_space();
        std::size_t p = pos_;
        bool negative = false;
        if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) negative = s_[p++] == '-';
        if (p + 1 < s_.size() && s_[p] == '0' && (s_[p + 1] == 'x' || s_[p + 1] == 'X') &&
            p + 2 < s_.size() && hex_value(s_[p + 2]) >= 0)
            p += 2;
        if (p >= s_.size() || hex_value(s_[p]) < 0) return false;
        std::uint32_t v = 0;
        while (p < s_.size() && hex_value(s_[p]) >= 0) {
            v = (v << 4) | static_cast<std::uint32_t>(hex_value(s_[p]));
            ++p;
        }
        pos_ = p;
        out = negative ? static_cast<std::uint32_t>(0u - v) : v;
        return true;
    }

  private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

bool is_unused(int id) {
    switch (id) {
        case 1006:
        case 1010:
        case 1013:
        case 1014:
        case 1015:
        case 2000:
            return true;
        default:
            return false;
    }
}

bool has_no_name_or_flags(int id) {
    switch (id) {
        case 1007:
        case 1013:
        case 1014:
        case 1015:
        case 1018:
        case 1019:
            return true;
        default:
            return false;
    }
}

// At most kMaxTextLength characters after `open`, cut at the last `close`
// among them if there is one.
std::string text_after(std::string_view line, std::size_t open, char close) {
    std::string_view copy = line.substr(open + 1, kMaxTextLength);
    std::size_t end = copy.rfind(close);
    if (end != std::string_view::npos) copy = copy.substr(0, end);
    return std::string(copy);
}

}  // namespace

ServerEvent parse_event_line(std::string_view line) {
    // The line is a C string to the protocol: a NUL byte ends it.
    if (std::size_t nul = line.find('\0'); nul != std::string_view::npos)
        line = line.substr(0, nul);

    Scanner scan(line);
    int id = 0;
    if (long long read = 0; scan.read_int(read)) {
        id = static_cast<int>(std::clamp<long long>(read, INT_MIN, INT_MAX));
    }

    std::string name;
    std::uint32_t flags = 0;
    bool name_missing = true;
    if (!has_no_name_or_flags(id)) {
        std::string keyword;
        if (scan.read_word(keyword, kMaxNameLength)) {
            name_missing = scan.word_missing();
            if (scan.read_word(name, kMaxNameLength)) (void)scan.read_hex(flags);
        }
    }
    // A listing or a join names the product in brackets; every other text is
    // in quotes.
    const bool bracketed = id == 1001 || id == 1002;
    std::string text;
    if (const std::size_t open = bracketed ? line.rfind('[') : line.find('"');
        open != std::string_view::npos) {
        text = text_after(line, open, bracketed ? ']' : '"');
    }

    // The events whose handlers act on the user they name: without the name
    // there is nobody to act on.
    auto named = [&](auto event) -> ServerEvent {
        if (name_missing) return event::Nameless{id};
        return event;
    };
    switch (id) {
        case 1001:
            return named(event::User{std::move(name), flags, product_index(text)});
        case 1002:
            return named(event::Join{std::move(name), flags, product_index(text)});
        case 1003:
            return named(event::Leave{std::move(name), flags});
        case 1004:
            return named(event::Whisper{std::move(name), std::move(text)});
        case 1005:
            return named(event::Talk{std::move(name), std::move(text)});
        case 1007:
            return event::Channel{std::move(text)};
        case 1009:
            return named(event::UserFlags{std::move(name), flags});
        case 1018:
            return event::Info{std::move(text)};
        case 1019:
            return event::Error{std::move(text)};
        case 1023:
            return named(event::Emote{std::move(name), std::move(text)});
        case 2010:
            return named(event::Name{std::move(name)});
        default:
            if (is_unused(id)) return event::Unused{id};
            return event::Unknown{id};
    }
}

}  // namespace channelbot
