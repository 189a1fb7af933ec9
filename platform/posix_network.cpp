#include "platform/posix_network.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace channelbot {

bool PosixNetwork::start() {
    // A send on a connection the server has closed must report an error,
    // not end the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

Ipv4Address PosixNetwork::dotted_to_address(const std::string& host) {
    return static_cast<Ipv4Address>(inet_addr(host.c_str()));
}

std::optional<Ipv4Address> PosixNetwork::resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    Ipv4Address address = 0;
    bool ok = false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    if (!ok) return std::nullopt;
    return address;
}

SocketHandle PosixNetwork::open_tcp() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? kNoSocket : fd;
}

ConnectOutcome PosixNetwork::connect(SocketHandle sock, Ipv4Address address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    for (;;) {
        if (::connect(sock, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
            return {true, {}};
        if (errno != EINTR) return {false, std::strerror(errno)};
    }
}

WaitResult PosixNetwork::wait_readable(SocketHandle sock, int timeout_ms) {
    pollfd p{sock, POLLIN, 0};
    int n = ::poll(&p, 1, timeout_ms);
    if (n < 0) return WaitResult::error;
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
    for (;;) {
        ssize_t n = ::send(sock, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

void PosixNetwork::close(SocketHandle sock) { ::close(sock); }

}  // namespace channelbot
