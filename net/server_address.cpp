#include "net/server_address.h"

#include <algorithm>

namespace channelbot {

namespace {

constexpr long kHighestPort = 65535;
constexpr std::size_t kMaxPortDigits = 5;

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
