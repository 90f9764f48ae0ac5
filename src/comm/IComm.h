#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "comm/CommFrame.h"
#include "comm/ICommListener.h"
#include "msgtext/MessageCodec.h"
#include "platform/time/Clock.h"
#include "timer/ITimerListener.h"

namespace platform {
class GuiHandOff;
}

namespace Comm {

// What a channel holds open, for the status a front end shows. Lost: it was
// open until its device or its peer went, and is being opened again.
enum class ChannelState { Closed, Open, Lost };

// The abstract channel. Every operation runs on the GUI thread; the only way
// in from another thread is a synchronous hand-over of a chunk to the
// channel's GuiHandOff, which runs OnCommMessage on the GUI thread.
class IComm : public Timer::ITimerListener {
public:
    IComm();
    IComm(const IComm&) = delete;
    IComm& operator=(const IComm&) = delete;
    virtual ~IComm();

    virtual bool AddListener(ICommListener* listener);
    virtual void RemoveListener(ICommListener* listener);
    // Hands the channel a frame to send. False, with nothing queued, when the
    // channel cannot send at all (a TCP channel that is not connected).
    virtual bool Send(CommFrame frame) = 0;
    virtual bool OpenAndSend(CommFrame frame, std::string address);
    virtual bool Open(std::string address) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // A chunk a worker handed over, valid only during the call, and the
    // moment the worker ended it.
    virtual void OnCommMessage(std::span<const std::uint8_t> chunk, platform::MonotonicTime endedAt);
    // Ends every frame given to Send that has not ended yet, without a
    // report: the waiting ones are dropped, the one in flight is given up (a
    // write still under way is abandoned), and later bytes answer none of
    // them. Nothing to do by default.
    virtual void CancelFrames();
    // Whether a frame given to Send has not ended yet. False by default.
    virtual bool FramesPending() const;

    void OnTimer(int timerId) override;

    // Stores the accepted address text, then makes sure the channel's hand-over
    // (and the timer service's tick) exists; returns whether it does.
    bool SetAddress(std::string address);
    std::string GetAddress() const;
    bool EnsureWindow();

    // Valid only during a listener's OnReceive: the round trip of the reply
    // being delivered, on the monotonic clock, from the moment the answered
    // frame's last byte was handed to the line. Empty for data that answers
    // no frame, and for channels that send nothing. During OnTimeout: how
    // long the frame waited after its hand-off.
    virtual std::optional<std::chrono::nanoseconds> ReplyRoundTrip() const { return std::nullopt; }
    // Valid only during a listener's OnReceive: the reply checked against the
    // frame it answers (msgtext::CheckReplyChecksum, by the frame's replyCheck); NotChecked for data that
    // answers no frame.
    virtual msgtext::ReplyCrc ReplyCrcCheck() const { return msgtext::ReplyCrc::NotChecked; }
    // Valid only during a listener's OnReceive: whether the bytes are the
    // reply that ends the frame in flight (not traffic that answers nothing).
    virtual bool DeliveringReply() const { return false; }

    // What the channel reaches, in words of no language: a serial line as
    // "/dev/ttyUSB0 9600 8N1", a peer as "127.0.0.1:502", a listen port as
    // "12000"; empty before it has an address. The log and the status name
    // it so.
    virtual std::string Description() const { return GetAddress(); }
    // The channel's kind as the exchange log names it ("serial", "udp",
    // "tcp", "udp-listen"); empty for a channel of no known kind.
    virtual std::string_view LogName() const { return {}; }
    virtual ChannelState State() const { return ChannelState::Closed; }
    // errno of the last failure to open, bind or connect; 0 when none.
    virtual int LastError() const { return 0; }

    // Where a worker hands the channel its chunks; null before the first
    // successful EnsureWindow.
    platform::GuiHandOff* HandOff() const { return handOff.get(); }

protected:
    std::string addressText;

private:
    std::unique_ptr<platform::GuiHandOff> handOff;
};

}  // namespace Comm
