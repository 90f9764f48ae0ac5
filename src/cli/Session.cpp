#include "cli/Session.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <system_error>

#include "comm/CommFrame.h"
#include "comm/NetTCP.h"
#include "comm/NetUDP.h"
#include "comm/NetUDPWatch.h"
#include "comm/serial/NetSerial.h"
#include "comm/serial/SerialOpenReason.h"
#include "l10n/Language.h"
#include "msgtext/Console.h"
#include "msgtext/Utilities.h"
#include "platform/ErrorOutput.h"
#include "platform/MainWindow.h"
#include "platform/TerminationSignals.h"

namespace cli {

namespace {

// Heads the serial port's failure line, as "绑定串口失败！" heads the window's.
constexpr char kSerialOpenFailed[] = "绑定串口失败！";

// The loop timer's shortest period, as the window's.

// The system's text for an error: in the user's locale, or in English
// (the C locale's) when English is asked for.
std::string SystemText(int err) {
    if (l10n::CurrentLanguage() != l10n::Language::English) return std::generic_category().message(err);
    static const locale_t english = newlocale(LC_ALL_MASK, "C", nullptr);
    return english != nullptr ? strerror_l(err, english) : std::generic_category().message(err);
}

// What the user can do something about, in plain words; the system's text
// for the rest.
std::string Cause(int err) {
    switch (err) {
        case 0: return "unknown cause";
        case ENOENT:
        case ENODEV:
        case ENXIO: return "no such device";
        case EACCES:
        case EPERM: return "permission denied";
        case EWOULDBLOCK:
        case EBUSY: return "in use by another program";
        case ENOTTY: return "not a serial device";
        case EADDRINUSE: return "port in use";
        default: return SystemText(err);
    }
}

// The channel as the window's log names it.
std::string_view LogChannelName(const Request& request) {
    switch (request.channel) {
        case ChannelKind::Serial: return msgtext::kLogSerial;
        case ChannelKind::Udp: return request.command == Command::Listen ? msgtext::kLogUdpWatch : msgtext::kLogUdp;
        case ChannelKind::Tcp: return msgtext::kLogTcp;
    }
    return {};
}

}  // namespace

Session::Session(const Request& req, Printer::Sink out, Printer::Sink err)
    : request(req), printer(req.json, req.asText, std::move(out)), error(std::move(err)), pace(new QTimer(this)) {
    pace->setSingleShot(true);
    pace->setTimerType(Qt::PreciseTimer);
    connect(pace, &QTimer::timeout, this, [this] {
        periodDue = true;
        if (!awaitingReply) SendNext();
    });
}

Session::~Session() {
    // A TCP channel closes its connection when its last listener leaves.
    if (channel != nullptr) channel->RemoveListener(this);
    msgtext::SetConsoleSink(nullptr, false);
}

int Session::Run() {
    // The channels hang their hidden objects (and the timer service its
    // tick) on the main window; this session plays it.
    platform::SetMainWindowExists(true);
    // The serial traffic log would mix into the entries on standard output.
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    platform::TerminationSignals termination([this](int) { Interrupt(); });

    // Before the channel: a log that cannot be kept stops the run before
    // anything is sent.
    if (!request.logFile.empty() && !StartLog()) return kExitUsage;
    const bool opened = OpenChannel();
    if (!finished) {
        if (!opened) {
            StopLog();
            return kExitUsage;
        }
        if (request.command == Command::Send) {
            QTimer::singleShot(0, this, [this] { SendNext(); });
        } else if (request.duration) {
            QTimer::singleShot(*request.duration, this, [this] { Finish(); });
        }
        QCoreApplication::exec();
    }
    return exitStatus;
}

bool Session::OpenChannel() {
    const std::string& address = request.address;
    const bool sending = request.command == Command::Send;
    switch (request.channel) {
        case ChannelKind::Serial: {
            auto* serial = new Comm::CNetSerial();
            ownedComms.push_back(serial);
            channel = serial;
            sendChannel = serial;
            if (!serial->Open(address)) {
                Fail("--serial: the serial channel refuses '" + address + "'");
                return false;
            }
            if (!serial->Start()) {
                const platform::SerialOpenFailure& failure = serial->Driver().OpenFailure();
                if (failure.reason == platform::SerialOpenError::None) {
                    Fail("cannot open serial port " + serial->Driver().DevicePath() +
                         ": its reader thread cannot start");
                    return false;
                }
                // The window's reason, in the chosen language; the system's
                // text (in that language too) for the rest.
                const std::string reason = failure.reason == platform::SerialOpenError::Other
                    ? Cause(failure.sysErr)
                    : l10n::Translate(Comm::SerialOpenReasonText(failure)).toStdString();
                Fail(l10n::Translate(kSerialOpenFailed + serial->Driver().DevicePath() + ": " + reason).toStdString());
                return false;
            }
            if (!sending) serial->AddListener(this);
            return true;
        }
        case ChannelKind::Udp: {
            if (!sending) {
                auto* watch = new Comm::CNetUDPWatch();
                ownedComms.push_back(watch);
                channel = watch;
                watch->Open(address);
                if (!watch->AddListener(this)) {
                    Fail("cannot listen on UDP port " + address + ": " + Cause(watch->LastError()));
                    return false;
                }
                return true;
            }
            auto* udp = new Comm::CNetUDP();
            ownedComms.push_back(udp);
            channel = udp;
            sendChannel = udp;
            if (udp->LocalPort() == 0) {
                Fail("cannot create a UDP socket");
                return false;
            }
            if (!udp->Open(address)) {
                Fail("--udp: the UDP channel refuses '" + address + "'");
                return false;
            }
            return true;
        }
        case ChannelKind::Tcp: {
            auto* tcp = new Comm::CNetTCP();
            ownedComms.push_back(tcp);
            channel = tcp;
            sendChannel = tcp;
            if (!tcp->Open(address)) {
                Fail("--tcp: the TCP channel refuses '" + address + "'");
                return false;
            }
            // As the window's "连接": the channel connects for its first listener.
            if (!tcp->AddListener(this)) {
                if (!finished) Fail("cannot connect to " + address + ": " + Cause(tcp->LastError()));
                return false;
            }
            return true;
        }
    }
    return false;
}

void Session::SendNext() {
    if (finished || interrupted || framesSent >= request.count || sendChannel == nullptr) return;
    periodDue = false;
    awaitingReply = true;
    ++framesSent;
    if (framesSent < request.count)
        pace->start(static_cast<int>(std::max(request.delayMs, Comm::kShortestLoopPeriodMs)));
    const Comm::CommFrame frame{true, request.message.data(), static_cast<std::int32_t>(request.message.size()),
                                static_cast<std::int32_t>(request.timeoutMs), this};
    if (sendChannel->Send(frame)) return;
    // The channel cannot send at all (a TCP peer that closed and no longer
    // takes a connection): nothing was queued, and nothing more will leave.
    awaitingReply = false;
    unsent = true;
    Fail("cannot send to " + request.address + ": not connected");
    Finish();
}

void Session::FrameEnded() {
    awaitingReply = false;
    if (interrupted || framesSent >= request.count) {
        Finish();
    } else if (periodDue) {
        SendNext();
    }
}

void Session::OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) {
    if (finished) return;
    const std::size_t count = length > 0 && data != nullptr ? static_cast<std::size_t>(length) : 0;
    // A reply has its round trip; a chunk that answers no frame has none.
    Log(msgtext::LogDirection::Received, source->ReplyRoundTrip(), {data, count}, sourceText);
    Report report;
    report.number = ++entries;
    report.timeStamp = msgtext::TimeStampText();
    report.data = data;
    report.length = length;
    report.sourceText = std::move(sourceText);

    if (request.command == Command::Send && source->DeliveringReply()) {
        // The delivery rules give the frame's listener its reply first.
        report.kind = Report::Kind::Reply;
        report.roundTrip = source->ReplyRoundTrip();
        report.crc = source->ReplyCrcCheck();
        if (request.expect) {
            report.expected = std::equal(request.expect->begin(), request.expect->end(), data, data + count);
            if (!*report.expected) ++mismatches;
        }
        stats.CountReply(report.roundTrip, report.crc);
        printer.Print(report);
        FrameEnded();
        return;
    }
    // Data nobody asked for: what listening is for; in a send, bytes that
    // came after their frame had ended (a second read of a TCP reply) or
    // that answer nothing (a datagram from another sender).
    report.kind = Report::Kind::Receive;
    printer.Print(report);
    if (request.command == Command::Listen) {
        stats.CountReply(std::nullopt, msgtext::ReplyCrc::NotChecked);
        if (request.listenCount && ++received >= *request.listenCount) Finish();
    }
}

void Session::OnTimeout(Comm::IComm* source) {
    if (finished) return;
    // Every frame of a run is the request's message: the one that timed out too.
    Log(msgtext::LogDirection::Timeout, source->ReplyRoundTrip(), request.message);
    Report report;
    report.kind = Report::Kind::Timeout;
    report.number = ++entries;
    report.timeStamp = msgtext::TimeStampText();
    stats.CountTimeout();
    printer.Print(report);
    FrameEnded();
}

// Told when the frame has really left, not when it was queued: only such
// frames count as sent.
void Session::OnFrameSent(Comm::IComm*, const std::uint8_t* data, std::int32_t length) {
    stats.CountSent();
    Log(msgtext::LogDirection::Sent, std::nullopt,
        {data, length > 0 && data != nullptr ? static_cast<std::size_t>(length) : 0});
}

void Session::Interrupt() {
    if (finished) return;
    // The first Ctrl+C in a send lets the frame in flight end by its reply
    // or time-out; a second one, or one while nothing is in flight, ends now.
    const bool waitForFrame = request.command == Command::Send && awaitingReply && !interrupted;
    interrupted = true;
    if (!waitForFrame) Finish();
}

void Session::Finish() {
    if (finished) return;
    finished = true;
    pace->stop();
    // Every line in the file before the process ends, however it was ended.
    StopLog();
    printer.Summary(stats);
    if (request.command == Command::Send && (stats.Timeouts() > 0 || mismatches > 0 || awaitingReply || unsent)) {
        exitStatus = kExitUnanswered;
    }
    QCoreApplication::exit(exitStatus);
}

void Session::Fail(const std::string& line) { error(line); }

bool Session::StartLog() {
    const int err = recorder.Start(request.logFile);
    if (err == 0) return true;
    Fail("cannot open log file " + request.logFile + ": " + platform::ErrorText(err));
    return false;
}

void Session::StopLog() {
    if (const int err = recorder.Stop(); err != 0) LogFailed(err);
}

void Session::Log(msgtext::LogDirection direction, std::optional<std::chrono::nanoseconds> roundTrip,
                  std::span<const std::uint8_t> bytes, std::string_view sourceText) {
    if (!recorder.Recording()) return;
    const int err =
        recorder.Record(LogChannelName(request), channel->GetAddress(), direction, roundTrip, bytes, sourceText);
    // The recorder has stopped; the run goes on without its log.
    if (err != 0) LogFailed(err);
}

void Session::LogFailed(int err) {
    Fail("cannot write to log file " + recorder.Path() + ": " + platform::ErrorText(err) + " (logging stopped)");
}

}  // namespace cli
