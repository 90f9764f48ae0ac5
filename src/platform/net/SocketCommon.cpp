/*
 * Helpers shared by the socket classes: they turn dotted decimal text and a port into a
 * sockaddr_in, read back the port a descriptor is bound to, and tear down a Qt socket notifier.
 */
#include "platform/net/SocketCommon.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace platform::socketcommon {

bool ToSockAddr(const std::string& host, std::uint16_t port, sockaddr_in& out) {
    // Zeroing first leaves sin_zero cleared; only the text decides success, and on failure the
    // port is still filled in.
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

std::uint16_t BoundPort(int fd) {
    // A closed socket, stored as -1, gives 0 without a system call.
    if (fd < 0) return 0;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    return ntohs(local.sin_port);
}

void ReleaseNotifier(QSocketNotifier*& notifier, bool insideActivation) {
    if (!notifier) return;
    notifier->setEnabled(false);
    // Cutting every connection stops a deferred notifier from reaching its handler before the loop
    // deletes it.
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    if (insideActivation) {
        notifier->deleteLater();
    } else {
        delete notifier;
    }
    // Clearing the caller's pointer makes a second release a no-op.
    notifier = nullptr;
}

}  // namespace platform::socketcommon
