#pragma once

#include <cstdint>
#include <string>

#include "comm/FrameChannel.h"
#include "platform/Socket.h"

namespace Comm {

// Request/reply over UDP: each frame leaves as one datagram to the peer of
// the network address text; the next datagram that arrives on the channel's
// socket, from any sender, is the reply to the frame in flight.
class CNetUDP : public CFrameChannel {
public:
    // Creates the channel's socket on a port that the system chooses; it
    // keeps that port for the channel's whole life. A failure is not
    // reported: every frame then ends by its time-out.
    CNetUDP();
    ~CNetUDP() override;

    // Same text as the stored one: true at once. Otherwise parses host:port;
    // false and nothing changed when the text has another shape.
    bool Open(std::string address) override;
    bool Start() override;
    // Forgets the stored text so that the next Open parses again.
    bool Stop() override;

    const std::string& PeerHost() const { return peerHost; }
    std::uint16_t PeerPort() const { return peerPort; }
    // The channel's local port (0 when its socket could not be created).
    std::uint16_t LocalPort() const { return socket.LocalPort(); }

protected:
    void Transmit(const OwnedFrame& frame) override;

private:
    std::string peerHost;
    std::uint16_t peerPort = 0;
    platform::UdpSocket socket;
};

}  // namespace Comm
