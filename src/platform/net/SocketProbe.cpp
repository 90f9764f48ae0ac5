/*
 * Tells whether an IPv4 datagram socket can be created; the probe socket is closed at once.
 */
#include "platform/net/SocketProbe.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool SocketLayerWorks() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

}  // namespace platform
