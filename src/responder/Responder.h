#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/ExchangeRecorder.h"
#include "comm/ICommListener.h"
#include "exchange/Endpoint.h"
#include "framing/FrameCutter.h"
#include "msgtext/ExchangeStats.h"
#include "platform/net/Socket.h"
#include "platform/serial/SerialDevice.h"
#include "sequence/Rules.h"

namespace Comm {
class IComm;
class CNetSerial;
class CNetUDPWatch;
}  // namespace Comm

namespace platform {
class TcpListener;
class TickTimer;
}  // namespace platform

// Stands in for a device: cuts what arrives on one channel into frames and
// answers each with the first rule that takes it, after the rule's delay.
// The serial line and the UDP port are the channels every front end uses;
// the TCP server is the platform's listener, each client framed on its own.
// Everything runs on the window thread, and nothing waits.
namespace responder {

enum class Where { Serial, Udp, TcpServer };

struct Place {
    Where where = Where::Udp;
    std::string device;                 // Serial
    platform::SerialLineSettings line;  // Serial
    std::string address = "127.0.0.1";  // TcpServer: "0.0.0.0" only when asked
    std::uint16_t port = 0;             // Udp, TcpServer (0: the system chooses)
};

// A frame that arrived, and the rule that answers it (its reply follows
// after the rule's delay); none when no rule did.
struct RequestEvent {
    std::string_view peer;  // "ip:127.0.0.1 port:40312"; empty on a serial line
    std::span<const std::uint8_t> bytes;
    std::optional<std::size_t> rule;
};

// A reply that has gone out.
struct ReplyEvent {
    std::string_view peer;
    std::span<const std::uint8_t> bytes;
    std::size_t rule = 0;
};

class ResponderListener {
public:
    virtual ~ResponderListener() = default;
    virtual void OnRequest(const RequestEvent& event) = 0;
    virtual void OnReplied(const ReplyEvent& event) = 0;
    // What the channel says of itself (a serial port lost and opened again).
    virtual void OnChannelNote(const std::string&) { }
    // A log line could not be written: logging has stopped. Told once.
    virtual void OnLogFailed(const std::string& path, int err) = 0;
};

// A frame no rule answered, kept for a person to look at.
struct UnmatchedFrame {
    std::string peer;
    std::vector<std::uint8_t> bytes;  // its first kKeptBytes at most
    std::size_t length = 0;           // the whole frame's
};

class Responder final : public Comm::ICommListener {
public:
    // The newest unmatched frames kept, and of each its first bytes.
    static constexpr std::size_t kKeptUnmatched = 100;
    static constexpr std::size_t kKeptBytes = 1024;
    // Replies waiting for their delay at most; a request beyond them gets
    // none (counted), so a flood cannot pile up answers.
    static constexpr std::size_t kMaxWaitingReplies = 4096;

    Responder(sequence::RuleSet rules, ResponderListener& listener);
    ~Responder() override;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // Opens the channel and starts answering; a responder already running
    // stops first.
    exchange::OpenFailure Start(const Place& place);
    void Stop();
    bool Running() const { return running; }
    // The port bound (UDP, TCP server), once started.
    std::uint16_t LocalPort() const;
    std::size_t ClientCount() const;
    // What the log and the status name the channel by: "/dev/ttyUSB0 9600
    // 8N1", "12000", "127.0.0.1:1502".
    std::string Description() const;

    // 0, or the errno of the open that failed.
    int StartLog(const std::string& path);
    // 0, or the errno of a line that could not be written.
    int StopLog();
    const std::string& LogPath() const { return recorderInUse->Path(); }

    // Counts into and logs to a front end's own statistics and log (the
    // window's, whose run the answers join) in place of the responder's
    // own. Both must outlive the responder.
    void ShareRecords(msgtext::ExchangeStats& frontStats, Comm::ExchangeRecorder& frontRecorder);

    const sequence::RuleSet& Rules() const { return rules; }
    // Takes another table while it answers (a rule added, changed, moved),
    // with each rule's counts as the caller has carried them over; the
    // framing stays the one it started with.
    void SetRules(sequence::RuleSet ruleSet, std::vector<sequence::RuleCounts> counts);
    // Hits per rule and the frames no rule answered.
    const sequence::ResponderState& Counts() const { return state; }
    const std::deque<UnmatchedFrame>& Unmatched() const { return unmatched; }
    // Requests count as received ("回复"), answers as sent ("发送").
    const msgtext::ExchangeStats& Stats() const { return *statsInUse; }
    // Replies dropped because kMaxWaitingReplies were waiting, or because
    // the channel would not take them.
    std::uint64_t RepliesDropped() const { return repliesDropped; }
    // Bytes the cutters discarded (frames longer than any can be).
    std::uint64_t DiscardedBytes() const;

    // The serial line's and the UDP port's reports.
    void OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) override;
    void OnTimeout(Comm::IComm*) override { }
    void OnChannelNote(Comm::IComm* source, const std::string& text) override;

private:
    // One source of frames: the serial line, the UDP port, or a TCP client.
    struct Source {
        explicit Source(framing::CutterSettings settings) : cutter(std::move(settings)) { }
        framing::FrameCutter cutter;
        std::string peer;
    };
    // Where a reply goes back to.
    struct Origin {
        std::uint64_t connection = 0;   // TcpServer
        platform::Ipv4Endpoint sender;  // Udp
    };
    struct WaitingReply {
        platform::MonotonicTime due;
        Origin origin;
        std::string peer;
        std::vector<std::uint8_t> bytes;
        std::size_t rule = 0;
    };

    framing::CutterSettings CutterFor(Where where) const;
    void PrepareSerialLine(Comm::CNetSerial& serial, exchange::Endpoint& endpoint) const;
    void Feed(Source& source, const Origin& origin, std::span<const std::uint8_t> bytes);
    void Answer(const Origin& origin, const std::string& peer, std::span<const std::uint8_t> frame);
    void SendReply(const WaitingReply& reply);
    void OnTick();
    void ArmTimer();
    void Log(msgtext::LogDirection direction, std::span<const std::uint8_t> bytes, std::string_view peer);
    std::string_view LogName() const;

    sequence::RuleSet rules;
    ResponderListener& listener;
    sequence::ResponderState state;
    Place place;
    bool running = false;

    std::unique_ptr<Comm::IComm> channel;  // Serial, Udp
    Comm::CNetUDPWatch* udp = nullptr;     // the channel, when UDP
    std::unique_ptr<platform::TcpListener> server;
    std::optional<Source> lineSource;            // Serial, Udp
    std::map<std::uint64_t, Source> clients;     // TcpServer
    std::unique_ptr<platform::TickTimer> timer;  // gaps and delays
    std::deque<WaitingReply> waiting;            // in the order they fall due
    std::vector<framing::CutFrame> cut;          // kept between feeds

    std::deque<UnmatchedFrame> unmatched;
    msgtext::ExchangeStats stats;
    std::uint64_t repliesDropped = 0;
    std::uint64_t discardedByGone = 0;  // by clients that have left
    Comm::ExchangeRecorder recorder;
    msgtext::ExchangeStats* statsInUse = &stats;
    Comm::ExchangeRecorder* recorderInUse = &recorder;
};

}  // namespace responder
