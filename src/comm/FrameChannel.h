#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/IComm.h"
#include "platform/time/Clock.h"
#include "timer/ITimerListener.h"

namespace Comm {

class FrameChannel;

// The channel's own copy of a frame given to Send. Its reply time-out is a
// timer of its own, armed when the frame is queued.
struct OwnedFrame final : Timer::ITimerListener {
    bool wantReply = false;
    std::vector<std::uint8_t> bytes;
    std::int32_t timeoutMs = 0;
    ICommListener* listener = nullptr;
    const msgtext::Checksum* replyCheck = nullptr;
    msgtext::ByteOrder replyCheckOrder = msgtext::ByteOrder::LowFirst;
    // Its reply or its time-out is being delivered: the frame has ended, even
    // while a listener's callback (and a nested loop in it) still runs.
    bool ending = false;
    // When its last byte was handed to the line; its reply's round trip
    // starts here.
    std::optional<platform::MonotonicTime> handedToLine;
    // Whose frame it is: told when the time-out comes.
    FrameChannel* channel = nullptr;

    void OnTimer(int timerId) override;
};

// The delivery rules shared by every sending channel (serial, UDP, TCP):
// a first-in-first-out queue, one frame in flight, each arrival given to the
// frame's listener (when it wants the reply) and then to every registered
// listener, nobody twice. Every frame ends by its reply or by its time-out,
// counted from the moment Send queued it, whether it left or is still
// waiting; a frame whose time-out has passed never leaves.
// A concrete channel only transmits (Transmit) and reports what arrives
// (DeliverReceived); it says whether it can transmit now (CanTransmit) and
// whether a frame can reach the line at all (CanQueue).
class FrameChannel : public IComm {
public:
    // Leads the console's line of every arrival the channel logs (in the
    // language in use).
    static constexpr const char* kReceivedPrefix = "收到报文 <-- ";

    FrameChannel();
    // Disarms the frames' timers, forgets the listeners and frees every held frame.
    ~FrameChannel() override;

    // Null: false. Otherwise moves the listener to the end of the list; true.
    bool AddListener(ICommListener* listener) override;
    void RemoveListener(ICommListener* listener) override;
    // Queues a copy, arms its time-out and starts it when nothing is in
    // flight. False, with nothing queued, when the channel cannot send at
    // all (CanQueue).
    bool Send(CommFrame frame) override;
    void CancelFrames() override;
    bool FramesPending() const override;
    // During OnReceive: from the answered frame's hand-off to the line to
    // the arrival of its reply (when the worker ended it, or the hand-over
    // to the listeners).
    std::optional<std::chrono::nanoseconds> ReplyRoundTrip() const override { return deliveringRoundTrip; }
    bool DeliveringReply() const override { return deliveringReply; }
    msgtext::ReplyCrc ReplyCrcCheck() const override { return deliveringCrc; }

    bool FrameInFlight() const { return currentFrame != nullptr; }
    std::size_t QueuedFrames() const { return frameQueue.size(); }
    const std::vector<ICommListener*>& Listeners() const { return listeners; }

protected:
    // Hands bytes that arrived to the listeners and completes the frame that
    // was in flight when they arrived (not one a listener sent meanwhile).
    // Bytes not `fromPeer` (a datagram from another sender) answer nothing:
    // the frame in flight keeps waiting, and its listener hears of them as
    // of any other traffic. `arrivedAt`: when a worker ended the bytes; now
    // when not given.
    void DeliverReceived(const std::uint8_t* data, std::int32_t length, const std::string& sourceText,
                         bool fromPeer = true, std::optional<platform::MonotonicTime> arrivedAt = std::nullopt);
    // Starts the oldest waiting frame when nothing is in flight and the line
    // can take it; waiting frames whose time-out is already due end by it.
    void SendNext();
    void FinishFrame();
    // The time-out of `frame`, in flight or waiting: OnTimeout to its
    // listener. A frame in flight that has not fully left is abandoned first.
    void TimeOut(const std::shared_ptr<OwnedFrame>& frame);
    // The frame in flight has now left: a channel whose Transmit only hands
    // the bytes on (a driver's worker, or a socket that writes as it drains)
    // sets handOffLater and calls this when the write is done. Otherwise the
    // return of Transmit counts. The frame's listener hears of it once.
    // `handedAt`: when the worker that wrote it finished; now when not given.
    void FrameHandedToLine(std::optional<platform::MonotonicTime> handedAt = std::nullopt);
    bool handOffLater = false;
    // The console's lines: the serial channel logs its line traffic, every
    // chunk it reads; the network channels log their replies and time-outs.
    bool logsEveryArrival = false;
    bool logsTimeouts = true;

    virtual bool CanTransmit() const { return true; }
    // Whether a frame given now can still reach the line: it can transmit
    // now, or will be able to by itself (a connection being made again).
    virtual bool CanQueue() const { return CanTransmit(); }
    // Puts the frame's bytes on the line. Failures are not reported: the
    // frame's time-out tells its listener.
    virtual void Transmit(const OwnedFrame& frame) = 0;
    // The frame in flight ended (its time-out, or CancelFrames) before all
    // of it left: the channel gives up the rest of the write. Nothing by
    // default.
    virtual void AbandonTransmit() { }

    // Shared so that a Transmit or a listener call that runs a nested event
    // loop keeps its frame alive even if the frame ends meanwhile.
    std::shared_ptr<OwnedFrame> currentFrame;
    std::deque<std::shared_ptr<OwnedFrame>> frameQueue;
    std::vector<ICommListener*> listeners;

private:
    friend struct OwnedFrame;
    void MarkHandedToLine(OwnedFrame& frame, platform::MonotonicTime handedAt);
    // The frame in flight ends without a reply: its timer stops, and the
    // rest of a write still under way is given up.
    void EndInFlight(OwnedFrame& frame);

    bool deliveringReply = false;
    std::optional<std::chrono::nanoseconds> deliveringRoundTrip;
    msgtext::ReplyCrc deliveringCrc = msgtext::ReplyCrc::NotChecked;
};

}  // namespace Comm
