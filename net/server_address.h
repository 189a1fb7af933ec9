#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace channelbot {

// The TCP port of every server whose entry names none, unless PORT says
// otherwise.
inline constexpr std::uint16_t kDefaultPort = 6112;

// One entry of the SERVER list: a host and, when the entry names one, its
// own port (the PORT setting serves the others).
struct ServerAddress {
    std::string host;
    std::optional<std::uint16_t> port;
};

// Reads "host", "host:port", an IPv6 address ("::1", "fe80::1") and
// "[IPv6 address]" or "[IPv6 address]:port". An entry with more than one
// colon outside brackets is an IPv6 address whole, without a port. None
// when the entry is malformed: an empty host, a port that is not a whole
// number from 1 to 65535, a "[" without its "]".
[[nodiscard]] std::optional<ServerAddress> parse_server_entry(std::string_view entry);

// A TCP port: a whole number from 1 to 65535, digits only.
[[nodiscard]] std::optional<std::uint16_t> parse_port_number(std::string_view text);

}  // namespace channelbot
