#pragma once

#include <cstdint>
#include <string>

#include "comm/NetPeerChannel.h"
#include "platform/Socket.h"

namespace Comm {

// Request/reply over UDP: each frame leaves as one datagram to the peer of
// the network address text; the next datagram that arrives on the channel's
// socket, from any sender, is the reply to the frame in flight.
class CNetUDP : public NetPeerChannel {
public:
    // Creates the channel's socket on a port that the system chooses; it
    // keeps that port for the channel's whole life. A failure is not
    // reported: every frame then ends by its time-out.
    CNetUDP();
    ~CNetUDP() override;

    // The channel's local port (0 when its socket could not be created).
    std::uint16_t LocalPort() const { return socket.LocalPort(); }

protected:
    void Transmit(const OwnedFrame& frame) override;

private:
    platform::UdpSocket socket;
};

}  // namespace Comm
