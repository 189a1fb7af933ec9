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

// Whether the host of an entry (brackets taken off) can name a server at
// all: a text of digits and dots must be a dotted IPv4 address, four parts
// from 0 to 255 without leading zeros; a text with a colon an IPv6 address
// (an embedded IPv4 tail and a "%zone" allowed); anything else a host name
// of at most 253 characters, its labels 1 to 63 letters, digits and hyphens,
// none starting or ending with a hyphen, a trailing dot allowed.
[[nodiscard]] bool is_plausible_host(std::string_view host);

}  // namespace channelbot
