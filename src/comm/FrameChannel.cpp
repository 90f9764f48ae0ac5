#include "comm/FrameChannel.h"

#include <algorithm>

#include "msgtext/Console.h"
#include "msgtext/ExchangeStats.h"
#include "platform/Clock.h"
#include "timer/CDTimer.h"

namespace Comm {

namespace {

// Sets what the listeners are told of one delivery and restores the value
// before it, so a delivery nested in a listener's event loop cannot leave
// its value behind.
template <typename T>
class DeliveryScope {
public:
    DeliveryScope(T& target, T value) : slot(target), saved(target) { slot = value; }
    ~DeliveryScope() { slot = saved; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    T& slot;
    T saved;
};

// Console colours: a reply green, a reply with a wrong CRC red, a time-out magenta.
constexpr std::uint16_t kReplyColour = 2;
constexpr std::uint16_t kBadCrcColour = 1;
constexpr std::uint16_t kTimeoutColour = 5;

}  // namespace

FrameChannel::FrameChannel() = default;

FrameChannel::~FrameChannel() { Timer::CDTimer::Instance()->StopTimer(this); }

bool FrameChannel::AddListener(ICommListener* listener) {
    if (listener == nullptr) {
        return false;
    }
    std::erase(listeners, listener);
    listeners.push_back(listener);
    return true;
}

void FrameChannel::RemoveListener(ICommListener* listener) { std::erase(listeners, listener); }

bool FrameChannel::Send(CommFrame frame) {
    auto copy = std::make_shared<OwnedFrame>();
    copy->wantReply = frame.wantReply;
    copy->timeoutMs = frame.timeoutMs;
    copy->listener = frame.listener;
    if (frame.length > 0 && frame.data != nullptr) {
        copy->bytes.assign(frame.data, frame.data + frame.length);
    }
    frameQueue.push_back(std::move(copy));
    if (!currentFrame) {
        SendNext();
    }
    return true;
}

void FrameChannel::SendNext() {
    if (currentFrame || frameQueue.empty() || !CanTransmit()) {
        return;
    }
    currentFrame = std::move(frameQueue.front());
    frameQueue.pop_front();
    // Transmit may wait in a nested event loop (a blocking stream write);
    // a reply or a Stop can end this frame before it returns. Only the frame
    // still in flight afterwards gets its time-out armed.
    const std::shared_ptr<OwnedFrame> frame = currentFrame;
    const std::int64_t started = platform::MonotonicMilliseconds();
    Transmit(*frame);
    if (!handOffLater) MarkHandedToLine(*frame);
    if (currentFrame == frame) {
        // A transmit that waited has used part of the time-out already.
        const std::int64_t spent = platform::MonotonicMilliseconds() - started;
        const std::int64_t left = std::max<std::int64_t>(0, frame->timeoutMs - spent);
        Timer::CDTimer::Instance()->StartTimer(static_cast<int>(left), this);
    }
}

void FrameChannel::FinishFrame() {
    Timer::CDTimer::Instance()->StopTimer(this);
    currentFrame.reset();
    SendNext();
}

void FrameChannel::FrameHandedToLine() {
    if (currentFrame && !currentFrame->handedToLine) MarkHandedToLine(*currentFrame);
}

void FrameChannel::MarkHandedToLine(OwnedFrame& frame) {
    frame.handedToLine = platform::MonotonicNow();
    if (frame.listener != nullptr) {
        frame.listener->OnFrameSent(this, frame.bytes.data(), static_cast<std::int32_t>(frame.bytes.size()));
    }
}

void FrameChannel::DeliverReceived(const std::uint8_t* data, std::int32_t length, const std::string& sourceText,
                                   bool fromPeer) {
    // Only the frame in flight when the bytes arrived is answered by them. A
    // frame that a listener sends from here while nothing was in flight leaves
    // at once and must end by its own reply or time-out.
    // A frame whose reply or time-out is being delivered (its listener may
    // still be in a nested loop) has ended: later bytes do not answer it again.
    const std::shared_ptr<OwnedFrame> waiting = currentFrame && !currentFrame->ending ? currentFrame : nullptr;
    const std::shared_ptr<OwnedFrame> answered = fromPeer ? waiting : nullptr;
    std::optional<std::chrono::nanoseconds> roundTrip;
    msgtext::ReplyCrc crc = msgtext::ReplyCrc::NotChecked;
    const std::size_t count = length > 0 && data != nullptr ? static_cast<std::size_t>(length) : 0;
    if (answered) {
        if (answered->handedToLine) roundTrip = platform::MonotonicNow() - *answered->handedToLine;
        crc = msgtext::CheckReplyCrc(answered->bytes.data(), answered->bytes.size(), data, count);
    }
    const DeliveryScope replyScope(deliveringReply, answered != nullptr);
    const DeliveryScope roundTripScope(deliveringRoundTrip, roundTrip);
    const DeliveryScope crcScope(deliveringCrc, crc);
    if (answered) {
        // Ended by this reply: its time-out must not follow, however long
        // the listeners take.
        answered->ending = true;
        Timer::CDTimer::Instance()->StopTimer(this);
    }
    // The waiting frame's listener is told first, of its reply or of what
    // else came meanwhile.
    ICommListener* served = nullptr;
    if (waiting && waiting->wantReply && waiting->listener != nullptr) {
        served = waiting->listener;
        served->OnReceive(this, data, length, sourceText);
    }
    // A listener may register or unregister others from its callback: walk a
    // snapshot and skip whoever has left meanwhile.
    const std::vector<ICommListener*> snapshot = listeners;
    for (ICommListener* listener : snapshot) {
        if (listener == served) {
            continue;
        }
        if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
            continue;
        }
        listener->OnReceive(this, data, length, sourceText);
    }
    // After the listeners, so the console costs the reply's receiver nothing,
    // and before the next frame leaves, so the lines keep their order.
    if (answered || logsEveryArrival) {
        msgtext::ConsoleHexDump(kReceivedPrefix, data, count,
                                crc == msgtext::ReplyCrc::Bad ? kBadCrcColour : kReplyColour, true, roundTrip);
    }
    if (answered) {
        if (currentFrame == answered) {
            FinishFrame();
        }
    } else {
        // Nothing was answered: frames that waited for the channel to be
        // able to transmit leave now, as after any receipt. (A frame still in
        // flight, waiting or ending, keeps them waiting; SendNext sees it.)
        SendNext();
    }
}

void FrameChannel::OnTimer(int timerId) {
    if (timerId != 0 || !currentFrame || currentFrame->ending) {
        return;
    }
    const std::shared_ptr<OwnedFrame> expired = currentFrame;
    expired->ending = true;
    std::optional<std::chrono::nanoseconds> waited;
    if (expired->handedToLine) waited = platform::MonotonicNow() - *expired->handedToLine;
    if (logsTimeouts) {
        msgtext::ConsolePrint(
            kTimeoutColour,
            waited ? "超时  <" + msgtext::MillisecondsText(*waited) + " ms>\r\n" : std::string("超时\r\n"), true);
    }
    const DeliveryScope scope(deliveringRoundTrip, waited);
    expired->listener->OnTimeout(this);
    if (currentFrame == expired) {
        FinishFrame();
    }
}

void FrameChannel::DropWaitingFrames() { frameQueue.clear(); }

}  // namespace Comm
