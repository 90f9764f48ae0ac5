#include "comm/FrameChannel.h"

#include <algorithm>

#include "msgtext/Console.h"
#include "msgtext/ExchangeStats.h"
#include "msgtext/Wording.h"
#include "platform/time/Clock.h"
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
constexpr msgtext::ConsoleColour kReplyColour = msgtext::ConsoleColour::Green;
constexpr msgtext::ConsoleColour kBadCrcColour = msgtext::ConsoleColour::Red;
constexpr msgtext::ConsoleColour kTimeoutColour = msgtext::ConsoleColour::Magenta;

}  // namespace

void OwnedFrame::OnTimer(int) {
    if (channel == nullptr) return;
    // The channel holds the frame while it waits or is in flight.
    if (channel->currentFrame.get() == this) {
        channel->TimeOut(channel->currentFrame);
        return;
    }
    for (const std::shared_ptr<OwnedFrame>& waiting : channel->frameQueue) {
        if (waiting.get() == this) {
            channel->TimeOut(waiting);
            return;
        }
    }
}

FrameChannel::FrameChannel() = default;

FrameChannel::~FrameChannel() {
    Timer::CDTimer* timers = Timer::CDTimer::Instance();
    if (currentFrame) timers->StopTimer(currentFrame.get());
    for (const std::shared_ptr<OwnedFrame>& frame : frameQueue) timers->StopTimer(frame.get());
}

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
    if (!CanQueue()) return false;
    auto copy = std::make_shared<OwnedFrame>();
    copy->wantReply = frame.wantReply;
    copy->timeoutMs = frame.timeoutMs;
    copy->listener = frame.listener;
    copy->replyCheck = frame.replyCheck != nullptr ? frame.replyCheck : &msgtext::ModbusCrc();
    copy->replyCheckOrder = frame.replyCheckOrder;
    copy->channel = this;
    if (frame.length > 0 && frame.data != nullptr) {
        copy->bytes.assign(frame.data, frame.data + frame.length);
    }
    // From now on, not from when the line takes it: a frame that waits
    // behind a slow reply or for the line has its time-out running.
    Timer::CDTimer::Instance()->StartTimer(std::max(frame.timeoutMs, 0), copy.get());
    frameQueue.push_back(std::move(copy));
    if (!currentFrame) {
        SendNext();
    }
    return true;
}

void FrameChannel::SendNext() {
    while (!currentFrame && !frameQueue.empty() && CanTransmit()) {
        std::shared_ptr<OwnedFrame> next = frameQueue.front();
        // Due in the tick under way (behind the frame whose time-out let it
        // out, say): it ends by its time-out, never on the line.
        if (Timer::CDTimer::Instance()->Due(next.get())) {
            TimeOut(next);
            continue;
        }
        frameQueue.pop_front();
        currentFrame = next;
        // Transmit may wait in a nested event loop (a datagram the stack
        // cannot take at once); a reply or a cancel can end this frame
        // before it returns.
        Transmit(*next);
        if (!handOffLater && currentFrame == next) MarkHandedToLine(*next, platform::MonotonicNow());
        return;
    }
}

void FrameChannel::FinishFrame() {
    if (currentFrame) Timer::CDTimer::Instance()->StopTimer(currentFrame.get());
    currentFrame.reset();
    SendNext();
}

void FrameChannel::FrameHandedToLine(std::optional<platform::MonotonicTime> handedAt) {
    if (currentFrame && !currentFrame->ending && !currentFrame->handedToLine)
        MarkHandedToLine(*currentFrame, handedAt.value_or(platform::MonotonicNow()));
}

void FrameChannel::MarkHandedToLine(OwnedFrame& frame, platform::MonotonicTime handedAt) {
    frame.handedToLine = handedAt;
    if (frame.listener != nullptr) {
        frame.listener->OnFrameSent(this, frame.bytes.data(), static_cast<std::int32_t>(frame.bytes.size()));
    }
    // A frame that wants no reply (a responder's answer) has ended once it
    // is on the line: what comes next answers nothing, and the next leaves.
    if (!frame.wantReply && !frame.ending && currentFrame.get() == &frame) {
        frame.ending = true;
        FinishFrame();
    }
}

void FrameChannel::EndInFlight(OwnedFrame& frame) {
    frame.ending = true;
    Timer::CDTimer::Instance()->StopTimer(&frame);
    // The rest of a frame that has not fully left would run into the next.
    if (!frame.handedToLine) AbandonTransmit();
}

void FrameChannel::DeliverReceived(const std::uint8_t* data, std::int32_t length, const std::string& sourceText,
                                   bool fromPeer, std::optional<platform::MonotonicTime> arrivedAt) {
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
        if (answered->handedToLine) {
            // Never below zero: a stamp from the worker and one of this thread's may cross.
            roundTrip = std::max(arrivedAt.value_or(platform::MonotonicNow()) - *answered->handedToLine,
                                 platform::MonotonicTime::duration::zero());
        }
        crc = msgtext::CheckReplyChecksum(answered->bytes.data(), answered->bytes.size(), data, count,
                                          *answered->replyCheck, answered->replyCheckOrder);
    }
    const DeliveryScope replyScope(deliveringReply, answered != nullptr);
    const DeliveryScope roundTripScope(deliveringRoundTrip, roundTrip);
    const DeliveryScope crcScope(deliveringCrc, crc);
    if (answered) {
        // Ended by this reply: its time-out must not follow, however long
        // the listeners take.
        answered->ending = true;
        Timer::CDTimer::Instance()->StopTimer(answered.get());
    }
    // Before the listeners, so that what they print of the arrival follows
    // its line, and before the next frame leaves, so the lines keep their
    // order. The console only queues the line: the listeners wait for no
    // output.
    if (answered || logsEveryArrival) {
        msgtext::ConsoleHexDump(msgtext::Tr(kReceivedPrefix), data, count,
                                crc == msgtext::ReplyCrc::Bad ? kBadCrcColour : kReplyColour, true, roundTrip);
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

void FrameChannel::TimeOut(const std::shared_ptr<OwnedFrame>& frame) {
    if (!frame || frame->ending) return;
    const std::shared_ptr<OwnedFrame> expired = frame;  // `frame` may be the slot it leaves
    const bool inFlight = currentFrame == expired;
    if (inFlight) {
        EndInFlight(*expired);
    } else {
        std::erase(frameQueue, expired);
        expired->ending = true;
        Timer::CDTimer::Instance()->StopTimer(expired.get());
    }
    std::optional<std::chrono::nanoseconds> waited;
    if (expired->handedToLine) waited = platform::MonotonicNow() - *expired->handedToLine;
    if (logsTimeouts) {
        msgtext::ConsolePrint(
            kTimeoutColour,
            (waited ? msgtext::Tr("超时  <%1 ms>", {msgtext::MillisecondsText(*waited)}) : msgtext::Tr("超时")) +
                "\r\n",
            true);
    }
    const DeliveryScope scope(deliveringRoundTrip, waited);
    if (expired->listener != nullptr) expired->listener->OnTimeout(this);
    if (inFlight && currentFrame == expired) {
        FinishFrame();
    }
}

void FrameChannel::CancelFrames() {
    Timer::CDTimer* timers = Timer::CDTimer::Instance();
    for (const std::shared_ptr<OwnedFrame>& frame : frameQueue) timers->StopTimer(frame.get());
    frameQueue.clear();
    // One whose reply or time-out is being delivered ends by that.
    if (currentFrame && !currentFrame->ending) {
        const std::shared_ptr<OwnedFrame> cancelled = currentFrame;
        EndInFlight(*cancelled);
        if (currentFrame == cancelled) currentFrame.reset();
    }
}

bool FrameChannel::FramesPending() const { return (currentFrame && !currentFrame->ending) || !frameQueue.empty(); }

}  // namespace Comm
