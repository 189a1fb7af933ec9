#include "net/server_address.h"

#include <algorithm>

namespace channelbot {

namespace {

constexpr long kHighestPort = 65535;
constexpr std::size_t kMaxPortDigits = 5;

constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
constexpr int kIpv4Parts = 4;
constexpr int kHighestIpv4Part = 255;
constexpr int kIpv6Groups = 8;
constexpr std::size_t kMaxIpv6GroupDigits = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_letter_or_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The part of `text` before the first `separator`, which `text` then loses
// together with the separator; all of it when there is none.
std::string_view take_part(std::string_view& text, char separator) {
    const std::size_t at = text.find(separator);
    const std::string_view part = text.substr(0, at);
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
    return part;
}

// Four decimal parts from 0 to 255. A part with a leading zero is refused:
// the address is converted by the system's old rules, which read "010" as
// octal 8 and make "08" no address at all.
bool is_dotted_ipv4(std::string_view text) {
    for (int part = 0; part < kIpv4Parts; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return false;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        int value = 0;
        while (digits < text.size() && is_digit(text[digits])) {
            value = value * 10 + (text[digits] - '0');
            if (value > kHighestIpv4Part) return false;
            ++digits;
        }
        if (digits == 0 || (digits > 1 && text.front() == '0')) return false;
        text.remove_prefix(digits);
    }
    return text.empty();
}

// Groups of one to four hexadecimal digits parted by single colons, the
// last one (where `ipv4_tail` allows) a dotted IPv4 address worth two
// groups. An empty text holds no group. Adds the groups to `groups`.
bool read_ipv6_groups(std::string_view text, bool ipv4_tail, int& groups) {
    if (text.empty()) return true;
    for (;;) {
        const bool last = text.find(':') == std::string_view::npos;
        const std::string_view group = take_part(text, ':');
        if (last && ipv4_tail && group.find('.') != std::string_view::npos) {
            if (!is_dotted_ipv4(group)) return false;
            groups += 2;
            return true;
        }
        if (group.empty() || group.size() > kMaxIpv6GroupDigits) return false;
        for (char c : group) {
            if (!is_hex_digit(c)) return false;
        }
        ++groups;
        if (last) return true;
    }
}

// Eight groups, or fewer with one "::" standing for the missing ones; a
// "%zone" after them names the interface of a link-local address.
bool is_ipv6_address(std::string_view text) {
    const std::size_t percent = text.find('%');
    if (percent != std::string_view::npos) {
        const std::string_view zone = text.substr(percent + 1);
        if (zone.empty()) return false;
        for (char c : zone) {
            if (!is_letter_or_digit(c) && c != '.' && c != '_' && c != '-') return false;
        }
        text = text.substr(0, percent);
    }
    int groups = 0;
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        return read_ipv6_groups(text, true, groups) && groups == kIpv6Groups;
    }
    const std::string_view after = text.substr(gap + 2);
    if (after.find("::") != std::string_view::npos) return false;
    return read_ipv6_groups(text.substr(0, gap), false, groups) &&
           read_ipv6_groups(after, true, groups) && groups < kIpv6Groups;
}

bool is_host_name(std::string_view text) {
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    if (text.empty() || text.size() > kMaxHostNameLength) return false;
    while (!text.empty()) {
        const bool last = text.find('.') == std::string_view::npos;
        const std::string_view label = take_part(text, '.');
        if (label.empty() || label.size() > kMaxLabelLength) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!is_letter_or_digit(c) && c != '-') return false;
        }
        if (last) return true;
        if (text.empty()) return false;  // "a..": an empty label at the end
    }
    return true;
}

}  // namespace

std::optional<std::uint16_t> parse_port_number(std::string_view text) {
    // Five digits hold every port; a longer text need not be added up.
    if (text.empty() || text.size() > kMaxPortDigits) return std::nullopt;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > kHighestPort) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

bool is_plausible_host(std::string_view host) {
    if (host.empty()) return false;
    // The bot connects to a text of digits and dots as an address without
    // asking any resolver, so such a text is never a host name.
    if (host.find_first_not_of("0123456789.") == std::string_view::npos)
        return is_dotted_ipv4(host);
    if (host.find(':') != std::string_view::npos) return is_ipv6_address(host);
    return is_host_name(host);
}

std::optional<ServerAddress> parse_server_entry(std::string_view entry) {
    if (entry.empty()) return std::nullopt;
    if (entry.front() == '[') {
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        ServerAddress server{std::string(entry.substr(1, close - 1)), std::nullopt};
        std::string_view after = entry.substr(close + 1);
        if (after.empty()) return server;
        if (after.front() != ':') return std::nullopt;
        server.port = parse_port_number(after.substr(1));
        if (!server.port) return std::nullopt;
        return server;
    }
    const auto colons = std::count(entry.begin(), entry.end(), ':');
    if (colons != 1) return ServerAddress{std::string(entry), std::nullopt};
    const std::size_t colon = entry.find(':');
    if (colon == 0) return std::nullopt;
    std::optional<std::uint16_t> port = parse_port_number(entry.substr(colon + 1));
    if (!port) return std::nullopt;
    return ServerAddress{std::string(entry.substr(0, colon)), port};
}

}  // namespace channelbot
