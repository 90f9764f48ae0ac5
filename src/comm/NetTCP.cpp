#include "comm/NetTCP.h"

#include <algorithm>

#include "platform/Clock.h"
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
    socket.SetHandlers(
        [this](const std::uint8_t* data, std::int32_t length) { DeliverReceived(data, length, std::string()); },
        [this] { ConnectionLost(); });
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
        retryDelayMs = 0;
        Connect();
    }
    return connected;
}

void CNetTCP::RemoveListener(ICommListener* listener) {
    NetPeerChannel::RemoveListener(listener);
    if (listeners.empty()) {
        Timer::CDTimer::Instance()->StopTimer(&retryTimer);
        retryDelayMs = 0;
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
    if (connected) connectedAtMs = platform::MonotonicMilliseconds();
}

void CNetTCP::ConnectionLost() {
    // The frame in flight, if any, keeps its time-out.
    socket.Close();
    connected = false;
    if (listeners.empty()) return;
    if (platform::MonotonicMilliseconds() - connectedAtMs > kSettledMs) retryDelayMs = 0;
    if (retryDelayMs == 0) {
        retryDelayMs = kFirstRetryMs;
        Connect();
        return;
    }
    Timer::CDTimer::Instance()->StartTimer(retryDelayMs, &retryTimer);
    retryDelayMs = std::min(retryDelayMs * 2, kMaxRetryMs);
}

void CNetTCP::RetryTimer::OnTimer(int) {
    if (!owner.listeners.empty() && !owner.connected) owner.Connect();
}

void CNetTCP::Transmit(const OwnedFrame& frame) {
    // A write that cannot finish within the frame's time-out (a peer that
    // stopped reading) leaves the stream out of step: the connection is
    // dropped and made again, and the frame ends by its time-out. Other
    // failures are not reported: the frame's time-out tells its listener.
    const auto result = socket.SendAll(frame.bytes.data(), frame.bytes.size(), std::max(frame.timeoutMs, 0));
    if (result == platform::TcpSocket::SendResult::TimedOut) ConnectionLost();
}

}  // namespace Comm
