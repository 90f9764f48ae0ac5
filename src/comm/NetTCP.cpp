#include "comm/NetTCP.h"

namespace Comm {

CNetTCP::CNetTCP() {
    socket.SetHandlers(
        [this](const std::uint8_t* data, std::int32_t length) { DeliverReceived(data, length, std::string()); },
        [this] { OnPeerClosed(); });
    socket.Open();
}

CNetTCP::~CNetTCP() { socket.Close(); }

bool CNetTCP::AddListener(ICommListener* listener) {
    if (!NetPeerChannel::AddListener(listener)) return false;
    if (listeners.size() == 1 && !connected) Connect();
    return connected;
}

void CNetTCP::RemoveListener(ICommListener* listener) {
    NetPeerChannel::RemoveListener(listener);
    if (listeners.empty()) {
        socket.Close();
        connected = false;
    }
}

void CNetTCP::Connect() {
    if (socket.Attempted() || !socket.IsOpen()) {
        socket.Close();
        socket.Open();
    }
    // Frames that wait are not started here: they leave with the next SendNext.
    connected = socket.Connect(peerHost, peerPort);
}

void CNetTCP::OnPeerClosed() {
    // The frame in flight, if any, keeps its time-out.
    connected = false;
    if (!listeners.empty()) Connect();
}

void CNetTCP::Transmit(const OwnedFrame& frame) {
    // A failed write is not reported: the frame's time-out tells its listener.
    socket.SendAll(frame.bytes.data(), frame.bytes.size());
}

}  // namespace Comm
