#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/ExchangeRecorder.h"
#include "comm/ICommListener.h"
#include "exchange/Endpoint.h"
#include "msgtext/Checksum.h"
#include "msgtext/ExchangeLog.h"
#include "msgtext/ExchangeStats.h"
#include "msgtext/MessageCodec.h"

namespace Comm {
class IComm;
}

namespace exchange {

// A frame handed to the line.
struct SentEvent {
    Comm::IComm* channel = nullptr;
    std::span<const std::uint8_t> bytes;
    std::string_view words;  // in Modbus words, while the exchange decodes Modbus
};

// Bytes that answer the frame in flight.
struct ReplyEvent {
    Comm::IComm* channel = nullptr;
    std::span<const std::uint8_t> bytes;
    std::string_view source;  // the sender as an entry names it; empty for serial and TCP
    std::optional<std::chrono::nanoseconds> roundTrip;
    msgtext::ReplyCrc crc = msgtext::ReplyCrc::NotChecked;
    // While the exchange decodes Modbus: the frame it answers and the reply
    // in words.
    std::string_view requestWords;
    std::string_view words;
};

// Bytes that answer no frame: a listened chunk, a datagram from another
// sender, or what came after its frame had ended.
struct ChunkEvent {
    Comm::IComm* channel = nullptr;
    std::span<const std::uint8_t> bytes;
    std::string_view source;
};

struct TimeoutEvent {
    Comm::IComm* channel = nullptr;
    // How long the frame waited after it left.
    std::optional<std::chrono::nanoseconds> waited;
    std::string_view requestWords;  // the frame in words, while the exchange decodes Modbus
};

// What a front end hears of an exchange, on the window thread; spans and
// views are valid only during the call. The counts and the log line of an
// event are made before it is told.
class ExchangeListener {
public:
    virtual ~ExchangeListener() = default;
    virtual void OnFrameSent(const SentEvent&) { }
    virtual void OnReply(const ReplyEvent& event) = 0;
    virtual void OnChunk(const ChunkEvent& event) = 0;
    virtual void OnTimeout(const TimeoutEvent& event) = 0;
    // A frame of the loop found the channel unable to send (a TCP peer that
    // is gone): nothing was queued, and the loop sends no more.
    virtual void OnNotSent(Comm::IComm*) { }
    // The loop has no frame left: each has ended by its reply or its
    // time-out, or the loop was stopped.
    virtual void OnLoopEnded() { }
    // A line the channel says about itself, and a change of its State().
    virtual void OnChannelNote(Comm::IComm*, const std::string&) { }
    virtual void OnChannelStateChanged(Comm::IComm*) { }
    // A log line could not be written: logging has stopped. Told once.
    virtual void OnLogFailed(const std::string& path, int err) = 0;
};

// What the replies to a frame are checked by: a frame that ends in its own
// `checksum` (in `order`) asks each reply to end in its own too.
struct ReplyCheck {
    const msgtext::Checksum* checksum = &msgtext::ModbusCrc();
    msgtext::ByteOrder order = msgtext::ModbusCrc().UsualOrder();
};

// What paces a loop: each period calls Exchange::Step. The window's timer
// paces its loop; without one the exchange takes a precise timer of its
// own. Both are periodic timers on the monotonic clock, so the loop keeps
// its period over any number of frames.
class LoopPacer {
public:
    virtual ~LoopPacer() = default;
    // Starts the period, replacing one that runs.
    virtual void StartPeriod(std::uint32_t periodMs) = 0;
    virtual void StopPeriod() = 0;
};

// What a front end does with its channels: a single frame or a paced loop
// with the time-out rules, stop, the statistics, the log, and the events.
// It hears the channels as their listener; a front end that must be that
// listener itself (the window's logic, whose handlers are its seam) names
// itself and hands their reports on to the same calls.
class Exchange final : public Comm::ICommListener {
public:
    explicit Exchange(ExchangeListener& frontEnd, Comm::ICommListener* channelListener = nullptr);
    // Stops the loop and leaves the channels it listens to.
    ~Exchange() override;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // The loop's pacer; not owned. Null: a precise timer of its own.
    void SetPacer(LoopPacer* pacer);

    // Registers for everything the channel hears; a TCP channel connects, a
    // listen port is bound.
    OpenFailure Listen(Comm::IComm& channel);
    void StopListening(Comm::IComm& channel);

    // Hands one frame to the channel; a loop that runs goes on. False, with
    // nothing queued, when the channel cannot send at all.
    bool SendOnce(Comm::IComm& channel, std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs,
                  ReplyCheck check = {});
    // A loop of `count` frames (at least one), the first at once, then one
    // each period (at least the shortest loop period). The period after the
    // last (or a frame the channel could not take) ends the loop once the
    // frames under way have ended; a loop of one frame ends with it.
    void StartLoop(Comm::IComm& channel, std::span<const std::uint8_t> bytes, std::uint32_t count,
                   std::uint32_t periodMs, std::uint32_t timeoutMs, ReplyCheck check = {});
    // One period: the loop's next frame.
    void Step();
    // No further period; the loop stays until Stop (the channel it sent on
    // has gone away under it).
    void PausePacing();
    // No further frame; the loop ends once those under way have ended.
    void Drain();
    // Ends the loop now and every frame on its channel with it, the one in
    // flight included, without a report.
    void Stop();
    // Ends a draining loop whose frames have all ended meanwhile (cancelled
    // along with their channel).
    void EndIfDrained();
    bool LoopRunning() const { return loopRunning; }
    bool LoopDraining() const { return loopDraining; }
    // Whether the next period hands a frame over.
    bool NextStepSends() const { return loopRunning && !loopDraining && loopSteps < loopCount; }
    // The loop's periods so far, the first frame's included.
    std::uint32_t LoopSteps() const { return loopSteps; }

    // A listening run counts every chunk it hears as a reply.
    void CountChunksAsReplies(bool count) { countChunks = count; }
    const msgtext::ExchangeStats& Stats() const { return stats; }
    void ResetStats() { stats = {}; }
    // The run's statistics and log, for a responder that answers beside
    // the exchange to count and log into.
    msgtext::ExchangeStats& SharedStats() { return stats; }
    Comm::ExchangeRecorder& SharedRecorder() { return recorder; }

    // Every frame sent, reply and time-out also told in Modbus words: the
    // events carry the line, the log and the console get it too.
    void DecodeModbus(bool decode) { decodeModbus = decode; }
    bool DecodesModbus() const { return decodeModbus; }

    // 0, or the errno of the open that failed.
    int StartLog(const std::string& path);
    // 0, or the errno of a line that could not be written.
    int StopLog();
    bool Logging() const { return recorder.Recording(); }
    const std::string& LogPath() const { return recorder.Path(); }

    // What the channels report.
    void OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) override;
    void OnTimeout(Comm::IComm* source) override;
    void OnFrameSent(Comm::IComm* source, const std::uint8_t* data, std::int32_t length) override;
    void OnChannelNote(Comm::IComm* source, const std::string& text) override;
    void OnChannelStateChanged(Comm::IComm* source) override;

private:
    Comm::ICommListener* ChannelListener() { return channelListener != nullptr ? channelListener : this; }
    bool HandOver(Comm::IComm& channel, std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs, ReplyCheck check);
    void EndLoop();
    void Log(Comm::IComm* source, msgtext::LogDirection direction, std::optional<std::chrono::nanoseconds> roundTrip,
             std::span<const std::uint8_t> bytes, std::string_view sourceText = {});
    // A line of words under the event just logged: in the log, and on the
    // console under the channel's own line of it.
    void LogWords(Comm::IComm* source, const std::string& words, bool onConsole);

    ExchangeListener& frontEnd;
    Comm::ICommListener* channelListener;
    LoopPacer* pacer = nullptr;
    std::unique_ptr<LoopPacer> ownPacer;
    std::vector<Comm::IComm*> listened;

    Comm::IComm* loopChannel = nullptr;
    std::vector<std::uint8_t> loopFrame;
    std::uint32_t loopCount = 0;
    std::uint32_t loopSteps = 0;
    std::uint32_t loopTimeoutMs = 0;
    ReplyCheck loopCheck;
    bool loopRunning = false;
    bool loopDraining = false;
    bool countChunks = false;
    bool decodeModbus = false;

    msgtext::ExchangeStats stats;
    Comm::ExchangeRecorder recorder;
    // The frame last handed to the line: a time-out's log line names the
    // frame that went unanswered.
    const Comm::IComm* lastSentBy = nullptr;
    std::vector<std::uint8_t> lastSent;
    std::string lastSentWords;  // while decoding Modbus
};

}  // namespace exchange
