#include "platform/posix_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/posix_stop_signal.h"

namespace channelbot {

bool PosixNetwork::start() {
    // A send on a connection the server has closed must report an error,
    // not end the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

NetAddress PosixNetwork::dotted_to_address(const std::string& host) {
    NetAddress address;
    const in_addr_t a = inet_addr(host.c_str());
    std::memcpy(address.bytes.data(), &a, sizeof a);
    return address;
}

namespace {

std::optional<NetAddress> from_sockaddr(const sockaddr* sa, socklen_t length) {
    NetAddress address;
    if (sa->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        std::memcpy(address.bytes.data(), &in->sin_addr, sizeof in->sin_addr);
        return address;
    }
    if (sa->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        address.family = NetAddress::Family::ipv6;
        std::memcpy(address.bytes.data(), &in6->sin6_addr, sizeof in6->sin6_addr);
        address.scope = in6->sin6_scope_id;
        return address;
    }
    return std::nullopt;
}

int family_of(NetAddress::Family family) {
    return family == NetAddress::Family::ipv6 ? AF_INET6 : AF_INET;
}

constexpr const char* kStoppedReason = "Interrupted by a stop signal";

// A non-blocking connect, waited for until `timeout_ms` have passed on the
// monotonic clock or the program is asked to stop.
ConnectOutcome connect_within(int sock, const sockaddr* to, socklen_t length, int timeout_ms) {
    if (::connect(sock, to, length) == 0) return {true, {}};
    if (errno != EINPROGRESS && errno != EINTR) return {false, std::strerror(errno)};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return {false, std::strerror(ETIMEDOUT)};
        short revents = 0;
        const int n = poll_unless_stopped(sock, POLLOUT, static_cast<int>(left), revents);
        if (n < 0) {
            if (errno != EINTR) return {false, std::strerror(errno)};
            if (posix_stop_requested()) return {false, kStoppedReason};
            continue;  // a reload request: the deadline stands
        }
        if (n == 0) continue;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error == 0) return {true, {}};
        return {false, std::strerror(error)};
    }
}

}  // namespace

std::vector<NetAddress> PosixNetwork::resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<NetAddress> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return addresses;
    for (addrinfo* a = found; a; a = a->ai_next) {
        std::optional<NetAddress> address = from_sockaddr(a->ai_addr, a->ai_addrlen);
        if (!address) continue;
        // Each address once, however many socket kinds the answer lists.
        bool seen = false;
        for (const NetAddress& known : addresses) seen = seen || known == *address;
        if (!seen) addresses.push_back(*address);
    }
    freeaddrinfo(found);
    return addresses;
}

std::string PosixNetwork::address_text(const NetAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(family_of(address.family), address.bytes.data(), text, sizeof text) == nullptr)
        return "?";
    return text;
}

SocketHandle PosixNetwork::open_tcp(NetAddress::Family family) {
    int fd = ::socket(family_of(family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? kNoSocket : fd;
}

ConnectOutcome PosixNetwork::connect(SocketHandle sock, const NetAddress& address,
                                     std::uint16_t port) {
    sockaddr_storage to{};
    socklen_t length = 0;
    if (address.family == NetAddress::Family::ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        std::memcpy(&in6->sin6_addr, address.bytes.data(), sizeof in6->sin6_addr);
        in6->sin6_scope_id = address.scope;
        length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&to);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        std::memcpy(&in->sin_addr, address.bytes.data(), sizeof in->sin_addr);
        length = sizeof(sockaddr_in);
    }
    // Non-blocking for the connect alone, so that it can be given a
    // deadline; the session's sends and receives block.
    const int flags = ::fcntl(sock, F_GETFL);
    if (flags < 0 || ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0)
        return {false, std::strerror(errno)};
    ConnectOutcome outcome =
        connect_within(sock, reinterpret_cast<const sockaddr*>(&to), length, connect_timeout_ms_);
    if (::fcntl(sock, F_SETFL, flags) != 0 && outcome.connected)
        outcome = {false, std::strerror(errno)};
    return outcome;
}

WaitResult PosixNetwork::wait_readable(SocketHandle sock, int timeout_ms) {
    short revents = 0;
    const int n = poll_unless_stopped(sock, POLLIN, timeout_ms, revents);
    // A caught signal is no news from the socket (reading it now would
    // block), nor a second of silence.
    if (n < 0) return errno == EINTR ? WaitResult::interrupted : WaitResult::error;
    return n == 0 ? WaitResult::timed_out : WaitResult::readable;
}

long PosixNetwork::receive(SocketHandle sock, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::recv(sock, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long PosixNetwork::send(SocketHandle sock, const char* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(sock, data + sent, size - sent, MSG_NOSIGNAL);
        // A send blocks while the server takes no bytes, and only a signal
        // ends it early: a reload request lets it go on, a stop must not
        // wait on a server that may never read again.
        if (n < 0) {
            if (errno == EINTR && !posix_stop_requested()) continue;
            return -1;
        }
        sent += static_cast<std::size_t>(n);
        if (sent < size && posix_stop_requested()) return -1;
    }
    return static_cast<long>(sent);
}

void PosixNetwork::close(SocketHandle sock) { ::close(sock); }

}  // namespace channelbot
