#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace channelbot {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// An IPv4 or IPv6 address, its bytes in network order.
struct NetAddress {
    enum class Family { ipv4, ipv6 };
    Family family = Family::ipv4;
    std::array<std::uint8_t, 16> bytes{};  // IPv4: the first four
    std::uint32_t scope = 0;               // IPv6 link-local: the interface
    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// `interrupted`: a signal ended the wait early (a stop, a reload request);
// it says nothing of the socket and is no time-out either: the time the
// wait lasted is whatever the clock says.
enum class WaitResult { readable, timed_out, interrupted, error };

// How a connect ended: connected, or why not, in the system's words
// ("Connection refused").
struct ConnectOutcome {
    bool connected = false;
    std::string reason;
};

// TCP over IPv4 and IPv6: the few calls the connection and session loop need.
class Network {
  public:
    virtual ~Network() = default;
    // Whatever process-wide set-up sockets need; false means the program
    // cannot use the network at all.
    [[nodiscard]] virtual bool start() = 0;
    // Conversion of a text of digits and dots to an IPv4 address; the
    // result is not checked (an invalid text gives an address that fails to
    // connect).
    [[nodiscard]] virtual NetAddress dotted_to_address(const std::string& host) = 0;
    // Every address of a host name or an IPv6 literal, IPv6 and IPv4 alike,
    // in the order the system prefers; empty when there is none.
    [[nodiscard]] virtual std::vector<NetAddress> resolve(const std::string& host) = 0;
    // An address as people write it ("127.0.0.1", "::1").
    [[nodiscard]] virtual std::string address_text(const NetAddress& address) = 0;
    // kNoSocket on failure.
    [[nodiscard]] virtual SocketHandle open_tcp(NetAddress::Family family) = 0;
    // Gives up after the implementation's time-out, and early when the
    // program is asked to stop.
    [[nodiscard]] virtual ConnectOutcome connect(SocketHandle sock, const NetAddress& address,
                                                 std::uint16_t port) = 0;
    [[nodiscard]] virtual WaitResult wait_readable(SocketHandle sock, int timeout_ms) = 0;
    // Bytes received, 0 when the peer closed, negative on error.
    [[nodiscard]] virtual long receive(SocketHandle sock, char* buffer, std::size_t size) = 0;
    // Bytes accepted, negative on error. Never raises SIGPIPE. Negative too
    // when the program is asked to stop while the server is not taking the
    // bytes.
    [[nodiscard]] virtual long send(SocketHandle sock, const char* data, std::size_t size) = 0;
    virtual void close(SocketHandle sock) = 0;
};

}  // namespace channelbot
