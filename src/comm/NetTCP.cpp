#include "comm/NetTCP.h"

#include <algorithm>
#include <vector>

#include "platform/time/Clock.h"
#include "timer/CDTimer.h"

namespace Comm {

namespace {

// Reconnecting after a lost connection: the first attempt at once, then
// spaced out, so that a peer that accepts and drops at once (at its
// connection limit, say) is not stormed. A connection that lived longer
// than kSettledMs starts the count afresh.
constexpr int kFirstRetryMs = 100;
constexpr int kMaxRetryMs = 2000;
constexpr std::int64_t kSettledMs = 1000;

}  // namespace

CNetTCP::CNetTCP() : retryTimer(*this) {
    // A frame has left when the socket has written its last byte.
    handOffLater = true;
    socket.SetHandlers(
        [this](const std::uint8_t* data, std::int32_t length) { DeliverReceived(data, length, std::string()); },
        [this] { ConnectionLost(); }, [this] { FrameHandedToLine(); });
    socket.Open();
}

CNetTCP::~CNetTCP() {
    Timer::CDTimer::Instance()->StopTimer(&retryTimer);
    socket.Close();
}

bool CNetTCP::AddListener(ICommListener* listener) {
    if (!NetPeerChannel::AddListener(listener)) return false;
    if (listeners.size() == 1 && !connected) {
        // Asked for by the user: at once, whatever a retry was waiting for.
        Timer::CDTimer::Instance()->StopTimer(&retryTimer);
        reconnecting = false;
        retryDelayMs = 0;
        Connect();
    }
    return connected;
}

void CNetTCP::RemoveListener(ICommListener* listener) {
    NetPeerChannel::RemoveListener(listener);
    if (listeners.empty()) {
        Timer::CDTimer::Instance()->StopTimer(&retryTimer);
        reconnecting = false;
        retryDelayMs = 0;
        socket.Close();
        connected = false;
    }
}

ChannelState CNetTCP::State() const {
    if (connected) return ChannelState::Open;
    return reconnecting ? ChannelState::Lost : ChannelState::Closed;
}

void CNetTCP::TellStateChanged() {
    const std::vector<ICommListener*> told = listeners;
    for (ICommListener* listener : told) {
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
            listener->OnChannelStateChanged(this);
        }
    }
}

void CNetTCP::FreshSocket() {
    if (socket.Attempted() || !socket.IsOpen()) {
        socket.Close();
        socket.Open();
    }
}

void CNetTCP::Connect() {
    FreshSocket();
    if (socket.Connect(peerHost, peerPort)) ConnectionUp();
}

void CNetTCP::ConnectAgain() {
    FreshSocket();
    // Without waiting: nothing the user asks for meanwhile waits for a peer
    // that does not answer.
    using Start = platform::TcpSocket::ConnectStart;
    switch (socket.StartConnect(peerHost, peerPort, [this](bool up) { ConnectedAgain(up); })) {
        case Start::Connected: ConnectedAgain(true); break;
        case Start::Failed: ConnectedAgain(false); break;
        case Start::Pending: break;
    }
}

void CNetTCP::ConnectedAgain(bool up) {
    reconnecting = false;
    if (up) {
        ConnectionUp();
    } else {
        TellStateChanged();
    }
}

void CNetTCP::ConnectionUp() {
    connected = true;
    connectedAtMs = platform::MonotonicMilliseconds();
    TellStateChanged();
    // Frames that waited for the connection and are still within their time-out.
    SendNext();
}

void CNetTCP::ConnectionLost() {
    // The frame in flight, if any, keeps its time-out.
    socket.Close();
    connected = false;
    if (listeners.empty()) return;
    if (platform::MonotonicMilliseconds() - connectedAtMs > kSettledMs) retryDelayMs = 0;
    // From the loop, not from here: this may be a stop the user asked for,
    // or a time-out under way.
    reconnecting = true;
    TellStateChanged();
    Timer::CDTimer::Instance()->StartTimer(retryDelayMs, &retryTimer);
    retryDelayMs = retryDelayMs == 0 ? kFirstRetryMs : std::min(retryDelayMs * 2, kMaxRetryMs);
}

void CNetTCP::RetryTimer::OnTimer(int) {
    if (owner.listeners.empty() || owner.connected) {
        owner.reconnecting = false;
        return;
    }
    owner.ConnectAgain();
}

void CNetTCP::Transmit(const OwnedFrame& frame) {
    // A failed write is not reported: the frame's time-out tells its
    // listener (and a broken connection comes as the peer's close).
    if (socket.Write(frame.bytes.data(), frame.bytes.size()) == platform::TcpSocket::WriteResult::Written) {
        FrameHandedToLine();
    }
}

void CNetTCP::AbandonTransmit() {
    if (socket.PendingBytes() > 0) ConnectionLost();
}

}  // namespace Comm
