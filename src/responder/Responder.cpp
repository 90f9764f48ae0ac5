/*
 * Answers frames that arrive on a serial line, a UDP socket or TCP clients by matching them
 * against a rule set and sending the rule's reply, at once or after a delay. Start opens one
 * place: a TCP listener keeps one Source (cutter and peer text) per client in `clients`, while a
 * serial or UDP channel feeds the single `lineSource`. Received bytes go through Feed to the
 * source's cutter, and each whole frame goes to Answer, which asks the rules and sends or queues
 * the reply in `waiting`, ordered by due time. One one-shot timer, armed by ArmTimer for the
 * earliest queued reply or cutter deadline, runs OnTick, which sends due replies and flushes
 * cutters whose gap has passed. Bytes discarded by cutters that go away are added to
 * `discardedByGone`, so DiscardedBytes keeps counting them.
 */
#include "responder/Responder.h"

#include <algorithm>

#include "comm/IComm.h"
#include "comm/NetAddress.h"
#include "comm/NetUDPWatch.h"
#include "comm/serial/NetSerial.h"
#include "framing/FrameEndWatch.h"
#include "modbus/Framing.h"
#include "platform/gui/GuiThread.h"
#include "platform/net/TcpListener.h"

namespace responder {

namespace {

// How long a serial answer may wait for the line (a port lost and not yet
// back) before it is given up.
constexpr std::int32_t kSerialReplyWaitMs = 1000;

// A null pointer or a length of 0 or less gives an empty span, so a negative length never becomes
// a huge size_t.
std::span<const std::uint8_t> BytesOf(const std::uint8_t* data, std::int32_t length) {
    if (data == nullptr || length <= 0) return {};
    return {data, static_cast<std::size_t>(length)};
}

// 3.5 characters at the line's rate, in the cutter's whole milliseconds:
// rounded up, so that it never ends a frame before the line's own gap.
std::chrono::milliseconds CharacterGap(const platform::SerialLineSettings& line) {
    // Rounded up to whole milliseconds, so a gap of 1.2 ms becomes 2 ms.
    return std::chrono::ceil<std::chrono::milliseconds>(
        modbus::InterFrameGap(line.baudRate, platform::BitsPerCharacter(line)));
}

}  // namespace

// `state` is built from the number of rules, and SetRules keeps its counts at one per rule.
Responder::Responder(sequence::RuleSet ruleSet, ResponderListener& frontEnd)
    : rules(std::move(ruleSet)), listener(frontEnd), state(rules.rules.size()) { }

Responder::~Responder() {
    Stop();
    recorder.Stop();
}

// UDP cuts one frame per datagram and leaves every other setting at its default; serial and TCP
// take their gap and end mode from the rules.
framing::CutterSettings Responder::CutterFor(Where where) const {
    framing::CutterSettings settings;
    switch (where) {
        case Where::Udp: settings.mode = framing::CutMode::Datagram; break;
        case Where::Serial:
            // The serial gap is either 3.5 characters at the line's rate or the rules' fixed
            // milliseconds.
            settings.gap =
                rules.serial.gapInCharacters ? CharacterGap(place.line) : std::chrono::milliseconds(rules.serial.gapMs);
            switch (rules.serial.end) {
                case sequence::SerialFraming::End::Gap: settings.mode = framing::CutMode::Gap; break;
                case sequence::SerialFraming::End::ModbusRtu: settings.mode = framing::CutMode::RtuRequest; break;
                case sequence::SerialFraming::End::Checksum:
                    settings.mode = framing::CutMode::Gap;
                    if (rules.serial.checksum) {
                        settings.checksum = rules.serial.checksum->checksum;
                        settings.checksumOrder = rules.serial.checksum->order;
                        // A frame is at least one byte before its checksum.
                        settings.checksumMinimum = settings.checksum->Size() + 1;
                    }
                    break;
            }
            break;
        case Where::TcpServer:
            settings.gap = std::chrono::milliseconds(rules.tcp.gapMs);
            switch (rules.tcp.end) {
                case sequence::TcpFraming::End::Gap: settings.mode = framing::CutMode::Gap; break;
                case sequence::TcpFraming::End::Delimiter:
                    settings.mode = framing::CutMode::Delimiter;
                    settings.delimiter = rules.tcp.delimiter;
                    break;
                case sequence::TcpFraming::End::Mbap: settings.mode = framing::CutMode::MbapLength; break;
            }
            break;
    }
    return settings;
}

exchange::OpenFailure Responder::Start(const Place& where) {
    // Any earlier place is torn down first, so only one place is ever open.
    Stop();
    place = where;
    timer = std::make_unique<platform::TickTimer>([this] { OnTick(); });
    if (place.where == Where::TcpServer) {
        server = std::make_unique<platform::TcpListener>();
        server->SetHandlers(
            [this](std::uint64_t id, const std::string& ip, std::uint16_t port) {
                // try_emplace keeps an existing Source when an id is reported twice; the peer text
                // falls back to the raw ip when it does not parse as an endpoint.
                Source& source = clients.try_emplace(id, CutterFor(Where::TcpServer)).first->second;
                const std::optional<platform::Ipv4Endpoint> peer = platform::DottedEndpoint(ip, port);
                source.peer = peer ? Comm::SenderText(*peer) : ip;
            },
            [this](std::uint64_t id, const std::uint8_t* data, std::int32_t length) {
                const auto found = clients.find(id);
                // Data from an id with no Source is dropped.
                if (found == clients.end()) return;
                Feed(found->second, Origin{id, {}}, BytesOf(data, length));
            },
            [this](std::uint64_t id, platform::TcpListener::CloseReason, int) {
                // What a client left half-sent answers nothing: nobody is
                // there to take the answer.
                const auto found = clients.find(id);
                if (found == clients.end()) return;
                // The client's discarded bytes are counted before its cutter goes with it.
                discardedByGone += found->second.cutter.DiscardedBytes();
                clients.erase(found);
            });
        if (!server->Listen(place.port, place.address)) {
            const int err = server->LastError();
            server.reset();
            return {exchange::OpenFailureReason::Listen, place.address + ":" + std::to_string(place.port), {}, err};
        }
        running = true;
        return {};
    }

    const bool serial = place.where == Where::Serial;
    channel = exchange::MakeChannel(serial ? exchange::ChannelKind::Serial : exchange::ChannelKind::UdpListen);
    exchange::Endpoint endpoint;
    endpoint.kind = serial ? exchange::ChannelKind::Serial : exchange::ChannelKind::UdpListen;
    endpoint.device = place.device;
    endpoint.line = place.line;
    endpoint.port = place.port;
    // The gap and the early chunk end are set before the line opens, so the first chunk already
    // uses them.
    if (serial) PrepareSerialLine(static_cast<Comm::CNetSerial&>(*channel), endpoint);
    exchange::OpenFailure failure = exchange::OpenChannel(*channel, endpoint);
    // The listener is added only after a successful open; failing to add it counts as a listen
    // failure.
    if (!failure && !channel->AddListener(this)) {
        failure = {exchange::OpenFailureReason::Listen, channel->Description(), {}, channel->LastError()};
    }
    if (failure) {
        // On any failure the channel is undone completely, leaving no channel and `running` false.
        channel->RemoveListener(this);
        channel->Stop();
        channel.reset();
        return failure;
    }
    // Kept for the sender address and SendTo; it points into `channel` and Stop clears it with the
    // channel.
    if (!serial) udp = static_cast<Comm::CNetUDPWatch*>(channel.get());
    lineSource.emplace(CutterFor(place.where));
    running = true;
    return {};
}

// The line's quiet gap is the rules file's; a request that is whole by its
// length or its checksum ends the chunk it arrives in at once, so it is
// answered without waiting for the gap.
void Responder::PrepareSerialLine(Comm::CNetSerial& serial, exchange::Endpoint& endpoint) const {
    // The millisecond gap is clamped to kLongestQuietGapMs before the cast to int.
    endpoint.gap =
        platform::QuietGap{rules.serial.gapInCharacters,
                           static_cast<int>(std::min<std::uint32_t>(rules.serial.gapMs, platform::kLongestQuietGapMs))};
    const framing::CutterSettings cutting = CutterFor(Where::Serial);
    // Without an end that can be seen before the gap, every chunk waits for the quiet gap.
    if (!framing::FrameEndWatch::EndsBeforeTheGap(cutting)) return;
    serial.Driver().SetChunkEnd(
        [watch = framing::FrameEndWatch(cutting)](std::span<const std::uint8_t> received, std::size_t fresh) mutable {
            return watch.Whole(received, fresh);
        });
}

void Responder::Stop() {
    // Cleared first, so callbacks and ticks that still arrive do nothing, and queued replies are
    // dropped unsent.
    running = false;
    if (timer) timer->Stop();
    waiting.clear();
    if (channel) {
        channel->RemoveListener(this);
        channel->CancelFrames();
        channel->Stop();
        channel.reset();
    }
    udp = nullptr;
    if (server) {
        server->Close();
        server.reset();
    }
    // Discarded bytes of every source are added to the running total before the sources go.
    for (const auto& [id, source] : clients) discardedByGone += source.cutter.DiscardedBytes();
    clients.clear();
    if (lineSource) discardedByGone += lineSource->cutter.DiscardedBytes();
    lineSource.reset();
}

std::uint16_t Responder::LocalPort() const {
    if (server) return server->LocalPort();
    if (udp != nullptr) return udp->BoundPort();
    // 0 when nothing is bound.
    return 0;
}

std::size_t Responder::ClientCount() const { return clients.size(); }

std::string Responder::Description() const {
    // Uses the port actually bound, so asking for port 0 shows the port the system chose.
    if (place.where == Where::TcpServer) return place.address + ":" + std::to_string(LocalPort());
    if (channel) return channel->Description();
    return {};
}

std::uint64_t Responder::DiscardedBytes() const {
    std::uint64_t bytes = discardedByGone;
    if (lineSource) bytes += lineSource->cutter.DiscardedBytes();
    for (const auto& [id, source] : clients) bytes += source.cutter.DiscardedBytes();
    return bytes;
}

// Both go to whichever recorder ShareRecords installed last.
int Responder::StartLog(const std::string& path) { return recorderInUse->Start(path); }

int Responder::StopLog() { return recorderInUse->Stop(); }

// The front end's stats and recorder take the place of the responder's own; they must outlive
// their use here.
void Responder::ShareRecords(msgtext::ExchangeStats& frontStats, Comm::ExchangeRecorder& frontRecorder) {
    statsInUse = &frontStats;
    recorderInUse = &frontRecorder;
}

void Responder::SetRules(sequence::RuleSet ruleSet, std::vector<sequence::RuleCounts> counts) {
    rules = std::move(ruleSet);
    // Counts are padded or cut to the rule count: with 3 rules, 5 counts become 3, and 2 gain a
    // default third.
    counts.resize(rules.rules.size());
    state.counts = std::move(counts);
}

std::string_view Responder::LogName() const {
    switch (place.where) {
        case Where::Serial: return "serial";
        case Where::Udp: return "udp-listen";
        case Where::TcpServer: return "tcp-listen";
    }
    return {};
}

void Responder::Log(msgtext::LogDirection direction, std::span<const std::uint8_t> bytes, std::string_view peer) {
    if (!recorderInUse->Recording()) return;
    const int err = recorderInUse->Record(LogName(), Description(), direction, std::nullopt, bytes, peer);
    // A failed write is reported with the log's path, and recording goes on.
    if (err != 0) listener.OnLogFailed(recorderInUse->Path(), err);
}

void Responder::OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string) {
    // Data from another channel, after Stop, or before a source exists is ignored.
    if (!running || source != channel.get() || !lineSource) return;
    Origin origin;
    if (udp != nullptr) {
        // Over UDP each datagram's sender becomes the peer its frames and replies are logged with.
        origin.sender = udp->Sender();
        lineSource->peer = Comm::SenderText(origin.sender);
    }
    Feed(*lineSource, origin, BytesOf(data, length));
}

void Responder::OnChannelNote(Comm::IComm*, const std::string& text) { listener.OnChannelNote(text); }

void Responder::Feed(Source& source, const Origin& origin, std::span<const std::uint8_t> bytes) {
    // `cut` is a reused buffer; the frames are swapped out so that a nested Feed during Answer
    // finds it empty.
    cut.clear();
    source.cutter.Feed(bytes, platform::MonotonicNow(), cut);
    // The source may go while a frame is answered (a reply that overflows
    // a client's queue closes it later, from the loop, so not here; still,
    // copy what the answers need).
    const std::string peer = source.peer;
    std::vector<framing::CutFrame> frames;
    frames.swap(cut);
    for (const framing::CutFrame& frame : frames) Answer(origin, peer, frame.bytes);
    frames.clear();
    // The capacity goes back only when nothing refilled `cut` meanwhile.
    if (cut.empty()) cut.swap(frames);  // keep the capacity
    // Each feed may move the cutter's deadline, so the timer is armed again.
    ArmTimer();
}

void Responder::Answer(const Origin& origin, const std::string& peer, std::span<const std::uint8_t> frame) {
    // Every received frame counts as a reply in the shared stats; its CRC is not checked.
    statsInUse->CountReply(std::nullopt, msgtext::ReplyCrc::NotChecked);
    Log(msgtext::LogDirection::Received, frame, peer);
    sequence::Answer answer = sequence::AnswerFrame(rules, state, frame);
    const bool answered = answer.rule && !answer.replyError;
    if (!answered) {
        // At most kKeptUnmatched frames are kept, oldest dropped first; the bytes are trimmed to
        // kKeptBytes while `length` keeps the full size.
        if (unmatched.size() >= kKeptUnmatched) unmatched.pop_front();
        UnmatchedFrame kept;
        kept.peer = peer;
        kept.length = frame.size();
        kept.bytes.assign(frame.begin(),
                          frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), kKeptBytes)));
        unmatched.push_back(std::move(kept));
    }
    listener.OnRequest({peer, frame, answered ? answer.rule : std::nullopt});
    // The listener hears of every request, including those that get no reply.
    if (!answered || answer.reply.empty() || !running) return;
    // Replies beyond kMaxWaitingReplies are counted as dropped, not queued.
    if (waiting.size() >= kMaxWaitingReplies) {
        ++repliesDropped;
        return;
    }
    WaitingReply reply{platform::MonotonicNow() + std::chrono::milliseconds(answer.delayMs), origin, peer,
                       std::move(answer.reply), *answer.rule};
    // An immediate reply goes out directly only when nothing is queued, so it never overtakes an
    // earlier delayed reply.
    if (answer.delayMs == 0 && waiting.empty()) {
        SendReply(reply);
        return;
    }
    // In the order they fall due; equal delays keep the order of their requests.
    const auto later = std::upper_bound(waiting.begin(), waiting.end(), reply.due,
                                        [](platform::MonotonicTime due, const WaitingReply& w) { return due < w.due; });
    waiting.insert(later, std::move(reply));
}

void Responder::SendReply(const WaitingReply& reply) {
    bool sent = false;
    switch (place.where) {
        case Where::TcpServer:
            sent = server && server->Write(reply.origin.connection, reply.bytes.data(), reply.bytes.size());
            break;
        case Where::Udp: sent = udp != nullptr && udp->SendTo(reply.bytes, reply.origin.sender); break;
        case Where::Serial:
            if (channel) {
                Comm::CommFrame frame;
                // No reply is awaited; the line may be waited for up to kSerialReplyWaitMs.
                frame.wantReply = false;
                frame.data = reply.bytes.data();
                frame.length = static_cast<std::int32_t>(reply.bytes.size());
                frame.timeoutMs = kSerialReplyWaitMs;
                frame.listener = this;
                sent = channel->Send(frame);
            }
            break;
    }
    // A reply that could not be handed over is counted as dropped and is neither logged nor
    // reported.
    if (!sent) {
        ++repliesDropped;
        return;
    }
    statsInUse->CountSent();
    Log(msgtext::LogDirection::Sent, reply.bytes, reply.peer);
    listener.OnReplied({reply.peer, reply.bytes, reply.rule});
}

void Responder::OnTick() {
    const platform::MonotonicTime now = platform::MonotonicNow();
    while (running && !waiting.empty() && waiting.front().due <= now) {
        // Moved out and popped before sending, so the queue stays consistent while SendReply runs.
        const WaitingReply reply = std::move(waiting.front());
        waiting.pop_front();
        // A client that left meanwhile takes no answer.
        if (place.where == Where::TcpServer && !clients.contains(reply.origin.connection)) continue;
        SendReply(reply);
    }
    // An empty feed ends what the gap has ended; a client may close while
    // the others are answered.
    if (lineSource) {
        const auto deadline = lineSource->cutter.NextDeadline();
        // An empty feed with the current time lets the cutter end the frame its gap has ended.
        if (deadline && *deadline <= now) Feed(*lineSource, {}, {});
    }
    // Due ids are collected first and looked up again, since answering one client may remove
    // another.
    std::vector<std::uint64_t> due;
    for (const auto& [id, source] : clients) {
        const auto deadline = source.cutter.NextDeadline();
        if (deadline && *deadline <= now) due.push_back(id);
    }
    for (const std::uint64_t id : due) {
        const auto found = clients.find(id);
        if (found != clients.end()) Feed(found->second, Origin{id, {}}, {});
    }
    ArmTimer();
}

void Responder::ArmTimer() {
    if (!timer || !running) return;
    std::optional<platform::MonotonicTime> next;
    const auto consider = [&next](std::optional<platform::MonotonicTime> at) {
        if (at && (!next || *at < *next)) next = at;
    };
    if (!waiting.empty()) consider(waiting.front().due);
    if (lineSource) consider(lineSource->cutter.NextDeadline());
    for (const auto& [id, source] : clients) consider(source.cutter.NextDeadline());
    if (!next) {
        timer->Stop();
        return;
    }
    // Rounded up, so a deadline 2.3 ms ahead waits 3 ms; a deadline already past gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - platform::MonotonicNow());
    timer->StartOnce(static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
}

}  // namespace responder
