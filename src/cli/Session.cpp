#include "cli/Session.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include "comm/CommFrame.h"
#include "comm/NetTCP.h"
#include "comm/NetUDP.h"
#include "comm/NetUDPWatch.h"
#include "comm/serial/NetSerial.h"
#include "comm/serial/SerialOpenReason.h"
#include "l10n/Language.h"
#include "msgtext/Console.h"
#include "msgtext/Utilities.h"
#include "msgtext/Wording.h"
#include "platform/MainWindow.h"
#include "platform/TerminationSignals.h"

namespace cli {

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
                Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--serial：串口通道不接受“%1”"), {address}));
                return false;
            }
            if (!serial->Start()) {
                // The window's reason line after its "绑定串口失败！".
                const platform::SerialOpenFailure& failure = serial->Driver().OpenFailure();
                const std::string reason = failure.reason == platform::SerialOpenError::None
                    ? msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "读取线程无法启动"))
                    : Comm::SerialOpenReasonText(failure);
                Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "绑定串口失败！%1: %2"),
                                 {serial->Driver().DevicePath(), reason}));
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
                    Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法监听 UDP 端口 %1：%2"),
                                     {address, msgtext::ErrnoText(watch->LastError())}));
                    return false;
                }
                return true;
            }
            auto* udp = new Comm::CNetUDP();
            ownedComms.push_back(udp);
            channel = udp;
            sendChannel = udp;
            if (udp->LocalPort() == 0) {
                Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法创建 UDP 套接字")));
                return false;
            }
            if (!udp->Open(address)) {
                Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--udp：UDP 通道不接受“%1”"), {address}));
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
                Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--tcp：TCP 通道不接受“%1”"), {address}));
                return false;
            }
            // As the window's "连接": the channel connects for its first listener.
            if (!tcp->AddListener(this)) {
                if (!finished) {
                    Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法连接 %1：%2"),
                                     {address, msgtext::ErrnoText(tcp->LastError())}));
                }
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
    Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法发送到 %1：未连接"), {request.address}));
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
    // A reply whose CRC is wrong answers nothing a script could rely on.
    if (request.command == Command::Send &&
        (stats.Timeouts() > 0 || stats.CrcErrors() > 0 || mismatches > 0 || awaitingReply || unsent)) {
        exitStatus = kExitUnanswered;
    }
    QCoreApplication::exit(exitStatus);
}

void Session::Fail(const std::string& line) { error(line); }

bool Session::StartLog() {
    const int err = recorder.Start(request.logFile);
    if (err == 0) return true;
    // The window's words for the same failure.
    Fail(msgtext::Tr("无法打开记录文件 %1：%2", {request.logFile, msgtext::ErrnoText(err)}));
    return false;
}

void Session::StopLog() {
    if (const int err = recorder.Stop(); err != 0) LogFailed(err);
}

void Session::Log(msgtext::LogDirection direction, std::optional<std::chrono::nanoseconds> roundTrip,
                  std::span<const std::uint8_t> bytes, std::string_view sourceText) {
    if (!recorder.Recording()) return;
    const int err =
        recorder.Record(channel->LogName(), channel->Description(), direction, roundTrip, bytes, sourceText);
    // The recorder has stopped; the run goes on without its log.
    if (err != 0) LogFailed(err);
}

void Session::LogFailed(int err) {
    Fail(msgtext::Tr("写入记录文件 %1 失败，记录已停止：%2", {recorder.Path(), msgtext::ErrnoText(err)}));
}

}  // namespace cli
