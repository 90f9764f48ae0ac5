#include "comm/NetUDP.h"

namespace Comm {

CNetUDP::CNetUDP() {
    socket.SetHandler(
        [this](const std::uint8_t* data, std::int32_t length, const std::string& senderIp, std::uint16_t senderPort) {
            DeliverReceived(data, length, "ip:" + senderIp + " port:" + std::to_string(senderPort));
        });
    socket.Open(0);
}

CNetUDP::~CNetUDP() {
    // No datagram may reach the delivery code while the channel goes.
    socket.Close();
}

void CNetUDP::Transmit(const OwnedFrame& frame) {
    // A failed send is not reported: the frame's time-out tells its listener.
    socket.SendTo(frame.bytes.data(), frame.bytes.size(), peerHost, peerPort);
}

}  // namespace Comm
