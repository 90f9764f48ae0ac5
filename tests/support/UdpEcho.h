#pragma once

// A UDP echo on a thread of the program's own: a loopback round trip costs
// tens of microseconds, where socat's process per datagram costs
// milliseconds.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/Loopback.h"

namespace testsupport {

class EchoThread {
public:
    EchoThread() {
        fd = BoundLoopbackSocket(SOCK_DGRAM, 0);
        port = LocalPortOf(fd);
        thread = std::thread([this] { Run(); });
    }
    ~EchoThread() {
        stop = true;
        thread.join();
        ::close(fd);
    }
    int port = 0;

private:
    void Run() {
        char buffer[8192];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= 0) ::sendto(fd, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace testsupport
