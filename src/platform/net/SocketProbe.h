#pragma once

namespace platform {

// Whether the machine's socket layer can make an IPv4 datagram socket; the
// program checks it once at start, before any channel needs one.
bool SocketLayerWorks();

}  // namespace platform
