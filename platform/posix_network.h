#pragma once

#include "platform/network.h"

namespace channelbot {

class PosixNetwork : public Network {
  public:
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
};

}  // namespace channelbot
