#pragma once

#include "platform/network.h"

namespace channelbot {

class PosixNetwork : public Network {
  public:
    [[nodiscard]] bool start() override;
    [[nodiscard]] Ipv4Address dotted_to_address(const std::string& host) override;
    [[nodiscard]] std::optional<Ipv4Address> resolve(const std::string& host) override;
    [[nodiscard]] SocketHandle open_tcp() override;
    [[nodiscard]] ConnectOutcome connect(SocketHandle sock, Ipv4Address address,
                                         std::uint16_t port) override;
    [[nodiscard]] WaitResult wait_readable(SocketHandle sock, int timeout_ms) override;
    [[nodiscard]] long receive(SocketHandle sock, char* buffer, std::size_t size) override;
    [[nodiscard]] long send(SocketHandle sock, const char* data, std::size_t size) override;
    void close(SocketHandle sock) override;
};

}  // namespace channelbot
