#pragma once

// Loopback socket addresses for tests and benchmarks that play a peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The local port a socket is bound to; 0 when it has none.
inline std::uint16_t LocalPortOf(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

// A socket bound to 127.0.0.1 on a port the system chooses, non-blocking
// unless `flags` say otherwise; -1 on failure.
inline int BoundLoopbackSocket(int type, int flags = SOCK_NONBLOCK) {
    const int fd = ::socket(AF_INET, type | flags | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in address = Loopback(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace testsupport
