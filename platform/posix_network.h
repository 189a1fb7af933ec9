#pragma once

#include "platform/network.h"

namespace channelbot {

// How long a connect may take: an address that never answers would
// otherwise hold the server ring for the kernel's two minutes.
inline constexpr int kConnectTimeoutMs = 20'000;

class PosixNetwork : public Network {
  public:
    // Tests give a shorter time-out.
    explicit PosixNetwork(int connect_timeout_ms = kConnectTimeoutMs)
        : connect_timeout_ms_(connect_timeout_ms) {}

    [[nodiscard]] bool start() override;
    [[nodiscard]] NetAddress dotted_to_address(const std::string& host) override;
    [[nodiscard]] std::vector<NetAddress> resolve(const std::string& host) override;
    [[nodiscard]] std::string address_text(const NetAddress& address) override;
    [[nodiscard]] SocketHandle open_tcp(NetAddress::Family family) override;
    [[nodiscard]] ConnectOutcome connect(SocketHandle sock, const NetAddress& address,
                                         std::uint16_t port) override;
    [[nodiscard]] WaitResult wait_readable(SocketHandle sock, int timeout_ms) override;
    [[nodiscard]] long receive(SocketHandle sock, char* buffer, std::size_t size) override;
    [[nodiscard]] long send(SocketHandle sock, const char* data, std::size_t size) override;
    void close(SocketHandle sock) override;

  private:
    int connect_timeout_ms_;
};

}  // namespace channelbot
