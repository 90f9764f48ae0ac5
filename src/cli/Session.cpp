#include "cli/Session.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include "comm/IComm.h"
#include "l10n/Language.h"
#include "msgtext/Console.h"
#include "msgtext/Utilities.h"
#include "msgtext/Wording.h"

namespace cli {

std::string OpenFailureText(const exchange::OpenFailure& failure, ChannelKind channel) {
    using Reason = exchange::OpenFailureReason;
    const std::string reason = exchange::ReasonText(failure);
    switch (failure.reason) {
        case Reason::SerialPort:
        case Reason::ReaderThread:
            // The window's reason line after its "绑定串口失败！".
            return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "绑定串口失败！%1: %2"), {failure.target, reason});
        case Reason::NoSocket: return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法创建 UDP 套接字"));
        case Reason::Connect:
            return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法连接 %1：%2"), {failure.target, reason});
        case Reason::Listen:
            return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法监听 UDP 端口 %1：%2"), {failure.target, reason});
        case Reason::Refused:
        case Reason::None:
            if (channel == ChannelKind::Serial)
                return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--serial：串口通道不接受“%1”"), {failure.target});
            if (channel == ChannelKind::Tcp)
                return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--tcp：TCP 通道不接受“%1”"), {failure.target});
            return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--udp：UDP 通道不接受“%1”"), {failure.target});
    }
    return {};
}

SessionFrame::SessionFrame(Printer::Sink errorSink, std::function<void()> interrupt)
    : error(std::move(errorSink)), termination([interrupt = std::move(interrupt)](int) { interrupt(); }) {
    // The serial traffic log would mix into the entries on standard output.
    msgtext::SetConsoleSink([](std::string_view) {}, false);
}

SessionFrame::~SessionFrame() { msgtext::SetConsoleSink(nullptr, false); }

// The window's words for the same failures.
void SessionFrame::LogNotOpened(const std::string& path, int err) const {
    error(msgtext::Tr("无法打开记录文件 %1：%2", {path, msgtext::ErrnoText(err)}));
}

void SessionFrame::LogFailed(const std::string& path, int err) const {
    error(msgtext::Tr("写入记录文件 %1 失败，记录已停止：%2", {path, msgtext::ErrnoText(err)}));
}

exchange::OpenFailure OpenSessionChannel(exchange::Exchange& exchange, const exchange::Endpoint& endpoint, bool listen,
                                         std::unique_ptr<Comm::IComm>& channel) {
    channel = exchange::MakeChannel(endpoint.kind);
    exchange::OpenFailure failure = exchange::OpenChannel(*channel, endpoint);
    if (!failure && listen) failure = exchange.Listen(*channel);
    return failure;
}

Session::Session(const Request& req, Printer::Sink out, Printer::Sink err)
    : request(req), printer(req.json, req.asText, std::move(out)), error(std::move(err)),
      frame(error, [this] { Interrupt(); }), exchange(*this) {
    exchange.CountChunksAsReplies(request.command == Command::Listen);
    exchange.DecodeModbus(request.decodeModbus);
}

Session::~Session() = default;

int Session::Run() {
    // The Modbus TCP header takes only what fits in it; a library entry's
    // bytes are known only now.
    if (request.endpoint.modbusTcp && request.command == Command::Send) {
        if (const std::string refusal = exchange::ModbusTcpRefusal(request.message); !refusal.empty()) {
            Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--modbus-tcp：%1"), {refusal}));
            return kExitUsage;
        }
    }
    // Before the channel: a log that cannot be kept stops the run before
    // anything is sent.
    if (!frame.StartLog(exchange, request.logFile)) return kExitUsage;
    const bool opened = OpenChannel();
    if (!finished) {
        if (!opened) {
            frame.StopLog(exchange);
            return kExitUsage;
        }
        if (request.command == Command::Send) {
            QTimer::singleShot(0, this, [this] {
                if (finished || interrupted) return;
                exchange.StartLoop(*channel, request.message, request.count, request.delayMs, request.timeoutMs,
                                   {request.replyCheck, request.replyCheckOrder});
            });
        } else if (request.duration) {
            QTimer::singleShot(*request.duration, this, [this] { Finish(); });
        }
        QCoreApplication::exec();
    }
    return exitStatus;
}

bool Session::OpenChannel() {
    // A TCP channel connects for its first listener, as the window's "连接"
    // does; a listening run hears everything.
    const bool listens = request.command == Command::Listen || request.channel == ChannelKind::Tcp;
    const exchange::OpenFailure failure = OpenSessionChannel(exchange, request.endpoint, listens, channel);
    if (!failure) return true;
    if (finished) return false;
    Fail(OpenFailureText(failure, request.channel));
    return false;
}

Report Session::NextReport(Report::Kind kind) {
    Report report;
    report.kind = kind;
    report.number = ++entries;
    report.timeStamp = msgtext::TimeStampText();
    return report;
}

void Session::OnReply(const exchange::ReplyEvent& event) {
    if (finished) return;
    // Listening sends nothing: whatever comes is plain traffic.
    Report report = NextReport(request.command == Command::Send ? Report::Kind::Reply : Report::Kind::Receive);
    report.data = event.bytes.data();
    report.length = static_cast<std::int32_t>(event.bytes.size());
    report.sourceText = std::string(event.source);
    if (request.command == Command::Send) {
        report.roundTrip = event.roundTrip;
        report.crc = event.crc;
        report.requestWords = event.requestWords;
        report.words = event.words;
        if (request.expect) {
            report.expected =
                std::equal(request.expect->begin(), request.expect->end(), event.bytes.begin(), event.bytes.end());
            if (!*report.expected) ++mismatches;
        }
    }
    printer.Print(report);
}

// Data nobody asked for: what listening is for; in a send, bytes that came
// after their frame had ended (a second read of a TCP reply) or that answer
// nothing (a datagram from another sender).
void Session::OnChunk(const exchange::ChunkEvent& event) {
    if (finished) return;
    Report report = NextReport(Report::Kind::Receive);
    report.data = event.bytes.data();
    report.length = static_cast<std::int32_t>(event.bytes.size());
    report.sourceText = std::string(event.source);
    printer.Print(report);
    if (request.command == Command::Listen && request.listenCount && ++received >= *request.listenCount) Finish();
}

void Session::OnTimeout(const exchange::TimeoutEvent& event) {
    if (finished) return;
    Report report = NextReport(Report::Kind::Timeout);
    report.requestWords = event.requestWords;
    printer.Print(report);
}

// The channel cannot send at all (a TCP peer that closed and no longer
// takes a connection): nothing was queued, and nothing more will leave.
void Session::OnNotSent(Comm::IComm* source) {
    unsent = true;
    Fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法发送到 %1：未连接"), {source->Description()}));
}

void Session::OnLoopEnded() { Finish(); }

void Session::OnLogFailed(const std::string& path, int err) { frame.LogFailed(path, err); }

void Session::Interrupt() {
    if (finished) return;
    // The first Ctrl+C in a send lets the frames under way end by their
    // replies or time-outs; a second one, or one while nothing is under
    // way, ends now.
    const bool waitForFrames = request.command == Command::Send && exchange.LoopRunning() && !interrupted;
    interrupted = true;
    if (waitForFrames) {
        exchange.Drain();
    } else {
        Finish();
    }
}

void Session::Finish() {
    if (finished) return;
    finished = true;
    const bool cutShort = channel != nullptr && channel->FramesPending();
    exchange.Stop();
    // Every line in the file before the process ends, however it was ended.
    frame.StopLog(exchange);
    const msgtext::ExchangeStats& stats = exchange.Stats();
    printer.Summary(stats);
    // A reply whose CRC is wrong answers nothing a script could rely on.
    if (request.command == Command::Send &&
        (stats.Timeouts() > 0 || stats.CrcErrors() > 0 || mismatches > 0 || cutShort || unsent)) {
        exitStatus = kExitUnanswered;
    }
    QCoreApplication::exit(exitStatus);
}

void Session::Fail(const std::string& line) { error(line); }

}  // namespace cli
