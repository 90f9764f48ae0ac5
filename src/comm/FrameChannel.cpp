#include "comm/FrameChannel.h"

#include <algorithm>

#include "platform/Clock.h"
#include "timer/CDTimer.h"

namespace Comm {

namespace {

// Sets the round trip told to the listeners for one delivery and restores
// the one before it, so a delivery nested in a listener's event loop cannot
// leave its value behind.
class RoundTripScope {
public:
    RoundTripScope(std::optional<std::chrono::nanoseconds>& target, std::optional<std::chrono::nanoseconds> value)
        : slot(target), saved(target) {
        slot = value;
    }
    ~RoundTripScope() { slot = saved; }
    RoundTripScope(const RoundTripScope&) = delete;
    RoundTripScope& operator=(const RoundTripScope&) = delete;

private:
    std::optional<std::chrono::nanoseconds>& slot;
    std::optional<std::chrono::nanoseconds> saved;
};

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
    frame->handedToLine = platform::MonotonicNow();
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
    if (currentFrame) currentFrame->handedToLine = platform::MonotonicNow();
}

void FrameChannel::DeliverReceived(const std::uint8_t* data, std::int32_t length, const std::string& sourceText) {
    // Only the frame in flight when the bytes arrived is answered by them. A
    // frame that a listener sends from here while nothing was in flight leaves
    // at once and must end by its own reply or time-out.
    // A frame whose reply or time-out is being delivered (its listener may
    // still be in a nested loop) has ended: later bytes do not answer it again.
    const std::shared_ptr<OwnedFrame> answered = currentFrame && !currentFrame->ending ? currentFrame : nullptr;
    std::optional<std::chrono::nanoseconds> roundTrip;
    if (answered && answered->handedToLine) roundTrip = platform::MonotonicNow() - *answered->handedToLine;
    const RoundTripScope scope(deliveringRoundTrip, roundTrip);
    if (answered) {
        // Ended by this reply: its time-out must not follow, however long
        // the listeners take.
        answered->ending = true;
        Timer::CDTimer::Instance()->StopTimer(this);
    }
    ICommListener* served = nullptr;
    if (answered && answered->wantReply && answered->listener != nullptr) {
        served = answered->listener;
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
    if (answered) {
        if (currentFrame == answered) {
            FinishFrame();
        }
    } else {
        // Nothing was in flight: frames that waited for the channel to be
        // able to transmit leave now, as after any receipt. (An ending frame
        // still in flight keeps them waiting; SendNext sees it.)
        SendNext();
    }
}

void FrameChannel::OnTimer(int timerId) {
    if (timerId != 0 || !currentFrame || currentFrame->ending) {
        return;
    }
    const std::shared_ptr<OwnedFrame> expired = currentFrame;
    expired->ending = true;
    expired->listener->OnTimeout(this);
    if (currentFrame == expired) {
        FinishFrame();
    }
}

void FrameChannel::DropWaitingFrames() { frameQueue.clear(); }

}  // namespace Comm
