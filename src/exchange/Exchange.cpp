#include "exchange/Exchange.h"

#include <algorithm>
#include <functional>

#include "comm/CommFrame.h"
#include "comm/IComm.h"
#include "comm/NetTCP.h"
#include "comm/NetUDPWatch.h"
#include "comm/serial/NetSerial.h"
#include "exchange/ModbusWords.h"
#include "msgtext/Console.h"
#include "platform/gui/GuiThread.h"

namespace exchange {

namespace {

// A periodic precise timer of the window thread.
class PrecisePacer final : public LoopPacer {
public:
    explicit PrecisePacer(std::function<void()> onPeriod) : timer(std::move(onPeriod)) { }
    void StartPeriod(std::uint32_t periodMs) override { timer.Start(static_cast<int>(periodMs)); }
    void StopPeriod() override { timer.Stop(); }

private:
    platform::TickTimer timer;
};

// A TCP channel with the Modbus TCP option carries MBAP frames; every other
// channel is read as Modbus RTU.
modbus::Framing ModbusFramingOf(const Comm::IComm* channel) {
    const auto* tcp = dynamic_cast<const Comm::CNetTCP*>(channel);
    return tcp != nullptr && tcp->ModbusTcp() ? modbus::Framing::Tcp : modbus::Framing::Rtu;
}

std::span<const std::uint8_t> BytesOf(const std::uint8_t* data, std::int32_t length) {
    if (data == nullptr || length <= 0) return {};
    return {data, static_cast<std::size_t>(length)};
}

}  // namespace

Exchange::Exchange(ExchangeListener& listener, Comm::ICommListener* reportsGoTo)
    : frontEnd(listener), channelListener(reportsGoTo) { }

Exchange::~Exchange() {
    if (pacer != nullptr) pacer->StopPeriod();
    for (Comm::IComm* channel : listened) channel->RemoveListener(ChannelListener());
    recorder.Stop();
}

void Exchange::SetPacer(LoopPacer* loopPacer) { pacer = loopPacer; }

OpenFailure Exchange::Listen(Comm::IComm& channel) {
    if (std::find(listened.begin(), listened.end(), &channel) == listened.end()) listened.push_back(&channel);
    if (channel.AddListener(ChannelListener())) return {};
    if (dynamic_cast<Comm::CNetTCP*>(&channel) != nullptr) {
        return {OpenFailureReason::Connect, channel.Description(), {}, channel.LastError()};
    }
    if (dynamic_cast<Comm::CNetUDPWatch*>(&channel) != nullptr) {
        return {OpenFailureReason::Listen, channel.Description(), {}, channel.LastError()};
    }
    return {OpenFailureReason::Refused, channel.Description(), {}, channel.LastError()};
}

void Exchange::StopListening(Comm::IComm& channel) {
    std::erase(listened, &channel);
    channel.RemoveListener(ChannelListener());
}

bool Exchange::HandOver(Comm::IComm& channel, std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs,
                        ReplyCheck check) {
    Comm::CommFrame frame;
    frame.wantReply = true;
    frame.data = bytes.data();
    frame.length = static_cast<std::int32_t>(bytes.size());
    frame.timeoutMs = static_cast<std::int32_t>(Comm::ClampReplyTimeoutMs(timeoutMs));
    frame.listener = ChannelListener();
    frame.replyCheck = check.checksum;
    frame.replyCheckOrder = check.order;
    return channel.Send(frame);
}

bool Exchange::SendOnce(Comm::IComm& channel, std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs,
                        ReplyCheck check) {
    return HandOver(channel, bytes, timeoutMs, check);
}

void Exchange::StartLoop(Comm::IComm& channel, std::span<const std::uint8_t> bytes, std::uint32_t count,
                         std::uint32_t periodMs, std::uint32_t timeoutMs, ReplyCheck check) {
    if (pacer == nullptr) {
        ownPacer = std::make_unique<PrecisePacer>([this] { Step(); });
        pacer = ownPacer.get();
    }
    loopChannel = &channel;
    loopFrame.assign(bytes.begin(), bytes.end());
    loopCount = std::max<std::uint32_t>(count, 1);
    loopSteps = 0;
    loopTimeoutMs = timeoutMs;
    loopCheck = check;
    loopRunning = true;
    loopDraining = false;
    // A periodic timer keeps the period on the monotonic clock: a late
    // period does not push the later ones back.
    pacer->StartPeriod(std::max(periodMs, Comm::kShortestLoopPeriodMs));
    Step();
}

void Exchange::Step() {
    if (!loopRunning || loopDraining || loopChannel == nullptr) return;
    const std::uint32_t step = loopSteps++;
    if (step < loopCount) {
        if (!HandOver(*loopChannel, loopFrame, loopTimeoutMs, loopCheck)) {
            // Nothing more can leave: the loop ends here.
            frontEnd.OnNotSent(loopChannel);
        } else if (loopCount > 1) {
            // The loop holds its last period too: the period after the
            // last frame ends it. A single frame has no period to hold.
            return;
        }
    }
    Drain();
}

void Exchange::PausePacing() {
    if (pacer != nullptr) pacer->StopPeriod();
}

void Exchange::Drain() {
    if (!loopRunning) return;
    PausePacing();
    loopDraining = true;
    EndIfDrained();
}

void Exchange::Stop() {
    if (!loopRunning) return;
    PausePacing();
    if (loopChannel != nullptr) loopChannel->CancelFrames();
    EndLoop();
}

void Exchange::EndIfDrained() {
    if (!loopRunning || !loopDraining) return;
    if (loopChannel != nullptr && loopChannel->FramesPending()) return;
    EndLoop();
}

void Exchange::EndLoop() {
    loopRunning = false;
    loopDraining = false;
    loopSteps = 0;
    frontEnd.OnLoopEnded();
}

int Exchange::StartLog(const std::string& path) { return recorder.Start(path); }

int Exchange::StopLog() {
    lastSentBy = nullptr;
    return recorder.Stop();
}

void Exchange::Log(Comm::IComm* source, msgtext::LogDirection direction,
                   std::optional<std::chrono::nanoseconds> roundTrip, std::span<const std::uint8_t> bytes,
                   std::string_view sourceText) {
    if (!recorder.Recording()) return;
    const std::string peer = source != nullptr ? source->Description() : std::string();
    const int err = recorder.Record(source != nullptr ? source->LogName() : std::string_view(), peer, direction,
                                    roundTrip, bytes, sourceText);
    // The recorder has stopped: the reports that come while the front end
    // says so log nothing and say nothing twice.
    if (err != 0) frontEnd.OnLogFailed(recorder.Path(), err);
}

void Exchange::LogWords(Comm::IComm* source, const std::string& words, bool onConsole) {
    if (onConsole) msgtext::ConsolePrint(msgtext::ConsoleColour::Yellow, "    " + words + "\r\n", false);
    if (!recorder.Recording()) return;
    const std::string peer = source != nullptr ? source->Description() : std::string();
    const int err = recorder.RecordWords(source != nullptr ? source->LogName() : std::string_view(), peer, words);
    if (err != 0) frontEnd.OnLogFailed(recorder.Path(), err);
}

void Exchange::OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) {
    const std::span<const std::uint8_t> bytes = BytesOf(data, length);
    // Data that answers a frame has its round trip; a listened chunk, or a
    // datagram from another sender, has none and is no reply.
    const std::optional<std::chrono::nanoseconds> roundTrip =
        source != nullptr ? source->ReplyRoundTrip() : std::nullopt;
    Log(source, msgtext::LogDirection::Received, roundTrip, bytes, sourceText);
    if (source != nullptr && source->DeliveringReply()) {
        const msgtext::ReplyCrc crc = source->ReplyCrcCheck();
        stats.CountReply(roundTrip, crc);
        std::string words;
        const bool answersLastSent = source == lastSentBy;
        if (decodeModbus) {
            words = ModbusReplyWords(ModbusFramingOf(source), bytes,
                                     answersLastSent ? std::span<const std::uint8_t>(lastSent)
                                                     : std::span<const std::uint8_t>());
            LogWords(source, words, true);  // every channel logs its replies on the console
        }
        frontEnd.OnReply({source, bytes, sourceText, roundTrip, crc,
                          answersLastSent ? std::string_view(lastSentWords) : std::string_view(), words});
        EndIfDrained();
        return;
    }
    if (countChunks) stats.CountReply(std::nullopt, msgtext::ReplyCrc::NotChecked);
    frontEnd.OnChunk({source, bytes, sourceText});
    EndIfDrained();
}

void Exchange::OnTimeout(Comm::IComm* source) {
    const std::optional<std::chrono::nanoseconds> waited = source != nullptr ? source->ReplyRoundTrip() : std::nullopt;
    std::span<const std::uint8_t> frame;
    if (source != nullptr && source == lastSentBy) {
        frame = lastSent;
    } else if (source != nullptr && source == loopChannel) {
        frame = loopFrame;  // it never left: the loop's frame it was
    }
    stats.CountTimeout();
    Log(source, msgtext::LogDirection::Timeout, waited, frame);
    const std::string words = decodeModbus ? ModbusRequestWords(ModbusFramingOf(source), frame) : std::string();
    frontEnd.OnTimeout({source, waited, words});
    EndIfDrained();
}

// Told when the frame has really left, not when it was queued: a frame
// that waits behind a slow reply is not yet sent.
void Exchange::OnFrameSent(Comm::IComm* source, const std::uint8_t* data, std::int32_t length) {
    const std::span<const std::uint8_t> bytes = BytesOf(data, length);
    stats.CountSent();
    lastSentBy = source;
    lastSent.assign(bytes.begin(), bytes.end());
    Log(source, msgtext::LogDirection::Sent, std::nullopt, bytes);
    lastSentWords.clear();
    if (decodeModbus) {
        lastSentWords = ModbusRequestWords(ModbusFramingOf(source), bytes);
        // Only the serial channel puts the frames it sends on the console.
        LogWords(source, lastSentWords, dynamic_cast<Comm::CNetSerial*>(source) != nullptr);
    }
    frontEnd.OnFrameSent({source, bytes, lastSentWords});
}

void Exchange::OnChannelNote(Comm::IComm* source, const std::string& text) { frontEnd.OnChannelNote(source, text); }

void Exchange::OnChannelStateChanged(Comm::IComm* source) { frontEnd.OnChannelStateChanged(source); }

}  // namespace exchange
