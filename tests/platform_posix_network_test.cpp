// The real network calls on the loopback addresses only: IPv4 and IPv6
// literals, names, a refused connection with its reason.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/posix_network.h"

namespace channelbot {
namespace {

// A listening socket on a loopback address and a free port, closed at the end.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    explicit Listener(bool ipv6) {
        fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return;
        sockaddr_storage at{};
        socklen_t length = 0;
        if (ipv6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&at);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            length = sizeof *in6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&at);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *in;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), length) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&at)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&at)->sin_port);
    }
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
};

TEST(PosixNetwork, LiteralsOfBothFamiliesResolveWithoutALookup) {
    PosixNetwork net;
    std::vector<NetAddress> v6 = net.resolve("::1");
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].family, NetAddress::Family::ipv6);
    EXPECT_EQ(net.address_text(v6[0]), "::1");
    std::vector<NetAddress> v4 = net.resolve("127.0.0.1");
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].family, NetAddress::Family::ipv4);
    EXPECT_EQ(net.address_text(v4[0]), "127.0.0.1");
    EXPECT_EQ(net.address_text(net.dotted_to_address("127.0.0.7")), "127.0.0.7");
    EXPECT_FALSE(net.resolve("localhost").empty());
    EXPECT_TRUE(net.resolve("[::1]").empty());  // brackets are the configuration's
}

TEST(PosixNetwork, ConnectsOverIpv4AndIpv6AndNamesTheReasonOfARefusal) {
    PosixNetwork net;
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        Listener listener(ipv6);
        if (listener.fd < 0) {
            if (ipv6) GTEST_SKIP() << "no IPv6 loopback here";
            FAIL() << "cannot listen on 127.0.0.1";
        }
        const NetAddress address = net.resolve(ipv6 ? "::1" : "127.0.0.1").at(0);
        SocketHandle sock = net.open_tcp(address.family);
        ASSERT_NE(sock, kNoSocket);
        ConnectOutcome outcome = net.connect(sock, address, listener.port);
        EXPECT_TRUE(outcome.connected) << outcome.reason;
        net.close(sock);

        // Nobody listens once the listener is gone.
        const std::uint16_t port = listener.port;
        ::close(listener.fd);
        listener.fd = -1;
        sock = net.open_tcp(address.family);
        ASSERT_NE(sock, kNoSocket);
        outcome = net.connect(sock, address, port);
        EXPECT_FALSE(outcome.connected);
        EXPECT_EQ(outcome.reason, "Connection refused");
        net.close(sock);
    }
}

}  // namespace
}  // namespace channelbot
