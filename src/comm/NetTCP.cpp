#include "comm/NetTCP.h"

#include <algorithm>
#include <vector>

#include "modbus/Framing.h"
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

// Modbus TCP frames end by their length alone: no quiet gap cuts a frame
// whose second half is late.
framing::CutterSettings MbapCutting() {
    framing::CutterSettings settings;
    settings.mode = framing::CutMode::MbapLength;
    settings.gap = std::chrono::milliseconds::zero();
    return settings;
}

std::uint16_t TransactionIdOf(const std::vector<std::uint8_t>& frame) {
    return static_cast<std::uint16_t>(frame[0] << 8 | frame[1]);
}

}  // namespace

CNetTCP::CNetTCP() : retryTimer(*this) {
    // A frame has left when the socket has written its last byte.
    handOffLater = true;
    socket.SetHandlers([this](const std::uint8_t* data, std::int32_t length) { Received(data, length); },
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
        // Nobody is left to hear a frame's start.
        if (mbapCutter) mbapCutter.emplace(MbapCutting());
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
    // A frame's start without its end: the next connection starts afresh.
    FlushHeldBytes();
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

void CNetTCP::SetModbusTcp(bool on) {
    if (on == ModbusTcp()) return;
    if (on) {
        mbapCutter.emplace(MbapCutting());
        nextTransactionId = 1;
    } else {
        FlushHeldBytes();
        mbapCutter.reset();
    }
}

bool CNetTCP::Send(CommFrame frame) {
    if (!ModbusTcp()) return NetPeerChannel::Send(frame);
    const std::span<const std::uint8_t> unitAndPdu(
        frame.data, frame.data != nullptr && frame.length > 0 ? static_cast<std::size_t>(frame.length) : 0);
    const std::optional<std::vector<std::uint8_t>> adu = modbus::WithMbapHeader(nextTransactionId, unitAndPdu);
    if (!adu) return false;
    frame.data = adu->data();
    frame.length = static_cast<std::int32_t>(adu->size());
    if (!NetPeerChannel::Send(frame)) return false;
    ++nextTransactionId;  // 65535 is followed by 0
    return true;
}

void CNetTCP::Received(const std::uint8_t* data, std::int32_t length) {
    if (!mbapCutter) {
        DeliverReceived(data, length, std::string());
        return;
    }
    std::vector<framing::CutFrame> frames;
    mbapCutter->Feed({data, static_cast<std::size_t>(std::max(length, 0))}, platform::MonotonicNow(), frames);
    // Nothing will make these bytes a frame: they go on now, not with the
    // next frame's bytes behind them.
    if (mbapCutter->LengthBroken()) mbapCutter->Finish(frames);
    DeliverCut(frames);
}

void CNetTCP::FlushHeldBytes() {
    if (!mbapCutter) return;
    std::vector<framing::CutFrame> frames;
    mbapCutter->Finish(frames);
    DeliverCut(frames);
}

void CNetTCP::DeliverCut(const std::vector<framing::CutFrame>& frames) {
    for (const framing::CutFrame& frame : frames) {
        // The frame in flight holds the header it left with.
        const bool answers = frame.reason == framing::CutReason::Length && currentFrame && !currentFrame->ending &&
            currentFrame->bytes.size() >= 2 && TransactionIdOf(frame.bytes) == TransactionIdOf(currentFrame->bytes);
        DeliverReceived(frame.bytes.data(), static_cast<std::int32_t>(frame.bytes.size()), std::string(), answers);
    }
}

}  // namespace Comm
