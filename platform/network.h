#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace channelbot {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// An IPv4 address in network byte order.
using Ipv4Address = std::uint32_t;

enum class WaitResult { readable, timed_out, error };

// How a connect ended: connected, or why not, in the system's words
// ("Connection refused").
struct ConnectOutcome {
    bool connected = false;
    std::string reason;
};

// IPv4 TCP, the few calls the connection and session loop need.
class Network {
  public:
    virtual ~Network() = default;
    // Whatever process-wide set-up sockets need; false means the program
    // cannot use the network at all.
    [[nodiscard]] virtual bool start() = 0;
    // Conversion of a text of digits and dots; the result is not checked
    // (an invalid text gives an address that fails to connect).
    [[nodiscard]] virtual Ipv4Address dotted_to_address(const std::string& host) = 0;
    [[nodiscard]] virtual std::optional<Ipv4Address> resolve(const std::string& host) = 0;
    [[nodiscard]] virtual SocketHandle open_tcp() = 0;  // kNoSocket on failure
    [[nodiscard]] virtual ConnectOutcome connect(SocketHandle sock, Ipv4Address address,
                                                 std::uint16_t port) = 0;
    [[nodiscard]] virtual WaitResult wait_readable(SocketHandle sock, int timeout_ms) = 0;
    // Bytes received, 0 when the peer closed, negative on error.
    [[nodiscard]] virtual long receive(SocketHandle sock, char* buffer, std::size_t size) = 0;
    // Bytes accepted, negative on error. Never raises SIGPIPE.
    [[nodiscard]] virtual long send(SocketHandle sock, const char* data, std::size_t size) = 0;
    virtual void close(SocketHandle sock) = 0;
};

}  // namespace channelbot
