// The real network calls on the loopback addresses only: IPv4 and IPv6
// literals, names, a refused connection with its reason, a connect that
// times out, and the signals that end a wait, a connect or a send early.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_network.h"
#include "platform/posix_stop_signal.h"
#include "platform/reload_signal.h"
#include "support/in_child.h"

namespace channelbot {
namespace {

// A listening socket on a loopback address and a free port, closed at the end.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    explicit Listener(bool ipv6, int backlog = 4) {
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
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), length) != 0 ||
            ::listen(fd, backlog) != 0 ||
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

using Clock = std::chrono::steady_clock;

// A listener on 127.0.0.1 whose queue of connections nobody accepts is
// full: the kernel drops the next one's SYN, so a connect to it hangs.
struct FullListener {
    Listener listener{false, 0};
    std::vector<int> queued;
    FullListener() {
        if (listener.fd < 0) return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(listener.port);
        for (int i = 0; i < 16; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) return;
            queued.push_back(fd);
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 200) == 0) return;  // this one is left waiting: full
        }
        queued.clear();  // never filled: the tests below would prove nothing
    }
    ~FullListener() {
        for (int fd : queued) ::close(fd);
    }
    bool full() const { return !queued.empty(); }
};

NetAddress loopback() { return PosixNetwork().resolve("127.0.0.1").at(0); }

// In a child, whose alarm ends a connect that waits for the kernel's two
// minutes.
TEST(PosixNetwork, AConnectThatGetsNoAnswerEndsAtItsDeadline) {
    FullListener server;
    if (!server.full()) GTEST_SKIP() << "the loopback listener's queue never filled";
    const std::uint16_t port = server.listener.port;
    const int result = testing::run_in_child(
        [port] {
            PosixNetwork net(300);
            const SocketHandle sock = net.open_tcp(NetAddress::Family::ipv4);
            const auto started = Clock::now();
            const ConnectOutcome outcome = net.connect(sock, loopback(), port);
            const auto took = Clock::now() - started;
            if (outcome.connected) return 1;
            if (outcome.reason != "Connection timed out") return 2;
            if (took < std::chrono::milliseconds(290)) return 3;
            return took < std::chrono::seconds(1) ? 0 : 4;
        },
        10);
    EXPECT_EQ(result, 0) << "1: connected, 2: another reason, 3: too early, 4: too late; "
                            "killed by SIGALRM (142): no deadline";
}

TEST(PosixNetwork, AConnectedSocketBlocksAgainForTheSession) {
    Listener listener(false);
    ASSERT_GE(listener.fd, 0);
    PosixNetwork net(300);
    const SocketHandle sock = net.open_tcp(NetAddress::Family::ipv4);
    ASSERT_NE(sock, kNoSocket);
    ASSERT_TRUE(net.connect(sock, loopback(), listener.port).connected);
    EXPECT_EQ(::fcntl(sock, F_GETFL) & O_NONBLOCK, 0);
    net.close(sock);
}

// In a child: `body` with the stop signals caught, and `signal` sent to the
// calling thread 150 ms into it.
int with_signal_during(int signal, const std::function<int()>& body) {
    return testing::run_in_child(
        [&] {
            PosixStopSignal stop;
            SighupReloadRequests reloads;
            const pthread_t caller = pthread_self();
            std::thread sender([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                pthread_kill(caller, signal);
            });
            const int code = body();
            sender.join();
            return code;
        },
        30);
}

TEST(PosixNetwork, AStopEndsAConnectInProgress) {
    FullListener server;
    if (!server.full()) GTEST_SKIP() << "the loopback listener's queue never filled";
    const std::uint16_t port = server.listener.port;
    const int result = with_signal_during(SIGTERM, [port] {
        PosixNetwork net;  // the full 20 s
        const SocketHandle sock = net.open_tcp(NetAddress::Family::ipv4);
        const auto started = Clock::now();
        const ConnectOutcome outcome = net.connect(sock, loopback(), port);
        if (outcome.connected) return 1;
        if (outcome.reason != "Interrupted by a stop signal") return 2;
        return Clock::now() - started < std::chrono::seconds(3) ? 0 : 3;
    });
    EXPECT_EQ(result, 0) << "1: connected, 2: another reason, 3: too late";
}

// A signal cuts the wait for the server short; that is neither news from the
// socket nor a second of silence.
TEST(PosixNetwork, ASignalDuringTheWaitForTheServerIsNoTimeOut) {
    for (int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal_name(signal));
        Listener listener(false);
        ASSERT_GE(listener.fd, 0);
        const std::uint16_t port = listener.port;
        const int result = with_signal_during(signal, [port] {
            PosixNetwork net;
            const SocketHandle sock = net.open_tcp(NetAddress::Family::ipv4);
            if (!net.connect(sock, loopback(), port).connected) return 1;
            const auto started = Clock::now();
            const WaitResult waited = net.wait_readable(sock, 5000);
            if (waited != WaitResult::interrupted) return 2;
            return Clock::now() - started < std::chrono::seconds(3) ? 0 : 3;
        });
        EXPECT_EQ(result, 0) << "1: no connection, 2: not reported as interrupted, 3: too late";
    }
}

// A connection whose peer never reads, with every buffer on the way full:
// the next send blocks.
struct StalledConnection {
    Listener listener{false};
    int client = -1;
    int peer = -1;
    StalledConnection() {
        if (listener.fd < 0) return;
        PosixNetwork net;
        client = net.open_tcp(NetAddress::Family::ipv4);
        if (!net.connect(client, loopback(), listener.port).connected) return;
        peer = ::accept(listener.fd, nullptr, nullptr);
        const std::string chunk(64 * 1024, 'x');
        while (::send(client, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
        }
    }
    ~StalledConnection() {
        if (client >= 0) ::close(client);
        if (peer >= 0) ::close(peer);
    }
};

// A server that stops reading must not hold a stop: the send gives up.
TEST(PosixNetwork, AStopEndsASendTheServerDoesNotTake) {
    const int result = with_signal_during(SIGTERM, [] {
        StalledConnection c;
        if (c.peer < 0) return 1;
        const std::string several_megabytes(4 * 1024 * 1024, 'm');
        const auto started = Clock::now();
        const long sent =
            PosixNetwork().send(c.client, several_megabytes.data(), several_megabytes.size());
        if (sent >= 0) return 2;
        return Clock::now() - started < std::chrono::seconds(3) ? 0 : 3;
    });
    EXPECT_EQ(result, 0) << "1: no connection, 2: not reported as failed, 3: too late; "
                            "killed by SIGALRM (142): the send never ended";
}

// Any other signal (a reload request) leaves the send to go on: the line
// goes out whole. The server reads slowly, so that the signal comes while
// part of it has gone and the rest has not.
TEST(PosixNetwork, AReloadRequestDoesNotCutASendShort) {
    const int result = with_signal_during(SIGHUP, [] {
        StalledConnection c;
        if (c.peer < 0) return 1;
        const std::string data(4 * 1024 * 1024, 'd');
        std::thread reader([&c] {
            char buffer[65536];
            while (::recv(c.peer, buffer, sizeof buffer, 0) > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const long sent = PosixNetwork().send(c.client, data.data(), data.size());
        ::shutdown(c.client, SHUT_WR);
        reader.join();
        return sent == static_cast<long>(data.size()) ? 0 : 2;
    });
    EXPECT_EQ(result, 0) << "1: no connection, 2: not sent whole";
}

}  // namespace
}  // namespace channelbot
