#pragma once

#include "platform/network.h"

namespace channelbot {

class PosixNetwork : public Network {
  public:
    bool start() override;
    Ipv4Address dotted_to_address(const std::string& host) override;
    std::optional<Ipv4Address> resolve(const std::string& host) override;
    SocketHandle open_tcp() override;
    bool connect(SocketHandle sock, Ipv4Address address, std::uint16_t port) override;
    WaitResult wait_readable(SocketHandle sock, int timeout_ms) override;
    long receive(SocketHandle sock, char* buffer, std::size_t size) override;
    long send(SocketHandle sock, const char* data, std::size_t size) override;
    void close(SocketHandle sock) override;
};

}  // namespace channelbot
