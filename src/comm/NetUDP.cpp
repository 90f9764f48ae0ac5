#include "comm/NetUDP.h"

#include "comm/NetAddress.h"

namespace Comm {

CNetUDP::CNetUDP() {
    socket.SetHandler([this](const std::uint8_t* data, std::int32_t length, const std::string& senderIp,
                             std::uint16_t senderPort) {
        DeliverReceived(data, length, "ip:" + senderIp + " port:" + std::to_string(senderPort));
    });
    socket.Open(0);
}

CNetUDP::~CNetUDP() {
    // No datagram may reach the delivery code while the channel goes.
    socket.Close();
}

bool CNetUDP::Open(std::string address) {
    if (address == addressText) return true;
    NetAddress parsed;
    if (!ParseNetAddress(address, parsed)) return false;
    peerHost = std::move(parsed.host);
    peerPort = parsed.port;
    // Without a main window the channel has no window yet; the text is
    // accepted all the same.
    SetAddress(std::move(address));
    return true;
}

bool CNetUDP::Start() { return true; }

bool CNetUDP::Stop() {
    addressText.clear();
    return true;
}

void CNetUDP::Transmit(const OwnedFrame& frame) {
    // A failed send is not reported: the frame's time-out tells its listener.
    socket.SendTo(frame.bytes.data(), frame.bytes.size(), peerHost, peerPort);
}

}  // namespace Comm
