#pragma once

// Small pieces the socket classes of this folder share. Internal to
// src/platform.

#include <cstdint>
#include <string>

#include <netinet/in.h>

class QSocketNotifier;

namespace platform::socketcommon {

// An IPv4 address and port from dotted decimal; false for any other text.
bool ToSockAddr(const std::string& host, std::uint16_t port, sockaddr_in& out);

// The port a socket is bound to; 0 for none.
std::uint16_t BoundPort(int fd);

// Releases a notifier. One whose activation is still on the stack is only
// disabled and handed to the loop for deletion, since deleting the sender
// of a running activation is not safe.
void ReleaseNotifier(QSocketNotifier*& notifier, bool insideActivation);

}  // namespace platform::socketcommon
