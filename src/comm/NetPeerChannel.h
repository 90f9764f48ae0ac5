#pragma once

#include <cstdint>
#include <string>

#include "comm/FrameChannel.h"

namespace Comm {

// What the UDP and TCP request/reply channels share: the peer named by the
// network address text, and Open/Start/Stop around it.
class NetPeerChannel : public FrameChannel {
public:
    // Same text as the stored one: true at once. Otherwise parses host:port;
    // false and nothing changed when the text has another shape. Without a
    // main window the channel has no window yet; the text is accepted all
    // the same.
    bool Open(std::string address) override;
    // The same from a typed peer: `ip` with its first byte most significant.
    bool OpenPeer(std::uint32_t ip, std::uint16_t port);
    // Nothing to begin: the peer is only an address.
    bool Start() override;
    // Forgets the stored text so that the next Open parses again.
    bool Stop() override;

    const std::string& PeerHost() const { return peerHost; }
    std::uint16_t PeerPort() const { return peerPort; }

protected:
    std::string peerHost;
    std::uint16_t peerPort = 0;
};

}  // namespace Comm
