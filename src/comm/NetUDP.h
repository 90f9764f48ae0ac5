#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "comm/NetPeerChannel.h"
#include "platform/net/Socket.h"

namespace Comm {

// Request/reply over UDP: each frame leaves as one datagram to the peer of
// the network address text. The next datagram from the address and port the
// frame went to is its reply; one from anywhere else is traffic for the
// listeners (the frame's own among them) and leaves the frame waiting.
class CNetUDP : public NetPeerChannel {
public:
    // Creates the channel's socket on a port that the system chooses; it
    // keeps that port for the channel's whole life. A failure is not
    // reported: every frame then ends by its time-out.
    CNetUDP();
    ~CNetUDP() override;

    // As NetPeerChannel's; a host that is not dotted decimal is accepted,
    // but nothing can be sent to it: its frames end by their time-outs.
    bool Open(std::string address) override;
    std::string_view LogName() const override { return "udp"; }
    // Open once it has a peer to send to.
    ChannelState State() const override;

    // The channel's local port (0 when its socket could not be created).
    std::uint16_t LocalPort() const { return socket.LocalPort(); }

protected:
    void Transmit(const OwnedFrame& frame) override;

private:
    platform::UdpSocket socket;
    std::optional<platform::Ipv4Endpoint> peer;
    // Where the frame in flight went.
    std::optional<platform::Ipv4Endpoint> frameSentTo;
};

}  // namespace Comm
