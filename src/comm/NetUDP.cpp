#include "comm/NetUDP.h"

#include "comm/NetAddress.h"

namespace Comm {

CNetUDP::CNetUDP() {
    socket.SetHandler([this](const std::uint8_t* data, std::int32_t length, const platform::Ipv4Endpoint& sender) {
        DeliverReceived(data, length, SenderText(sender), frameSentTo == sender);
    });
    socket.Open(0);
}

CNetUDP::~CNetUDP() {
    // No datagram may reach the delivery code while the channel goes.
    socket.Close();
}

bool CNetUDP::Open(std::string address) {
    if (!NetPeerChannel::Open(std::move(address))) return false;
    peer = platform::DottedEndpoint(peerHost, peerPort);
    return true;
}

void CNetUDP::Transmit(const OwnedFrame& frame) {
    frameSentTo = peer;
    // A failed send is not reported: the frame's time-out tells its listener.
    if (peer) socket.SendTo(frame.bytes.data(), frame.bytes.size(), *peer);
}

ChannelState CNetUDP::State() const {
    return !addressText.empty() && LocalPort() != 0 ? ChannelState::Open : ChannelState::Closed;
}

}  // namespace Comm
