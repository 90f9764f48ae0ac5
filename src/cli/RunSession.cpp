#include "cli/RunSession.h"

#include <QCoreApplication>
#include <QTimer>

#include "cli/Session.h"
#include "comm/IComm.h"
#include "l10n/Language.h"
#include "msgtext/ExchangeStats.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"
#include "platform/io/FileStore.h"

namespace cli {

namespace {

// A sequence file is text a person writes: far below this.
constexpr std::size_t kLargestSequenceFile = 4 * 1024 * 1024;
// For the expects that name no time-out: the window's default.
constexpr std::uint32_t kRunTimeoutMs = 1000;

std::string Hex(std::span<const std::uint8_t> bytes) { return sequence::HexText(bytes); }

// Where the step stands, with the iteration of each repeat around it and
// its name: "2.1 #3 numbered frames".
std::string Title(const sequence::StepReport& report) {
    std::string title(report.label);
    for (std::size_t i = 0; i < report.iterations.size(); ++i) {
        title += i == 0 ? " #" : ".";
        title += std::to_string(report.iterations[i]);
    }
    if (report.step != nullptr && !report.step->name.empty()) title += " " + report.step->name;
    return title;
}

const char* VerdictWord(sequence::Verdict verdict) {
    switch (verdict) {
        case sequence::Verdict::Waiting: return "WAIT";
        case sequence::Verdict::Pass: return "PASS";
        case sequence::Verdict::Fail: return "FAIL";
        case sequence::Verdict::Retrying: return "RETRY";
        case sequence::Verdict::Skipped: return "SKIP";
    }
    return "";
}

const char* FailureWord(sequence::Failure failure) {
    switch (failure) {
        case sequence::Failure::None: return "";
        case sequence::Failure::Timeout: return "timeout";
        case sequence::Failure::Mismatch: return "mismatch";
        case sequence::Failure::Checksum: return "checksum";
        case sequence::Failure::Arrived: return "arrived";
        case sequence::Failure::NotSent: return "not-sent";
        case sequence::Failure::BadFrame: return "bad-frame";
    }
    return "";
}

const sequence::Expect* ExpectOf(const sequence::StepReport& report) {
    if (report.step == nullptr) return nullptr;
    const auto* exchange = std::get_if<sequence::Exchange>(&report.step->action);
    return exchange != nullptr ? std::get_if<sequence::Expect>(&exchange->answer) : nullptr;
}

// What was wanted where the reply first differs, in the language in use:
// the matcher says it as a byte ("0x34"), in words ("帧结束"), or as the
// checksum's name, "校验" and its value.
std::string WantedText(const sequence::StepReport& report) {
    const std::string wanted(report.wanted);
    const sequence::Expect* expect = ExpectOf(report);
    if (report.failure == sequence::Failure::Checksum && expect != nullptr && expect->checksum) {
        const std::string& name = expect->checksum->checksum->Name();
        constexpr std::string_view kCheck = " 校验";
        if (wanted.starts_with(name + std::string(kCheck))) {
            return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1 校验%2"),
                               {name, std::string_view(wanted).substr(name.size() + kCheck.size())});
        }
    }
    return msgtext::Tr(wanted.c_str());
}

// Why the step failed, in one line of the language in use.
std::string FailureText(const sequence::StepReport& report) {
    using sequence::Failure;
    switch (report.failure) {
        case Failure::None: return {};
        case Failure::Timeout: return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "超时，没有回复"));
        case Failure::Mismatch:
        case Failure::Checksum: {
            const std::size_t at = report.firstDifference;
            const std::string byte = at < report.received.size() ? Hex(report.received.subspan(at, 1)) : "--";
            return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "第 %1 个字节（%2）不同：应为 %3"),
                               {std::to_string(at + 1), byte, WantedText(report)});
        }
        case Failure::Arrived: return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "应当没有数据，却收到了"));
        case Failure::NotSent: return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "通道不能发送（未连接）"));
        case Failure::BadFrame:
            return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法生成要发送的帧：%1"), {std::string(report.detail)});
    }
    return {};
}

std::string XmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // XML 1.0 has no place for other control characters.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
                    out += ' ';
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

std::string Seconds(std::chrono::nanoseconds span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::chrono::duration<double>(span).count());
    return text;
}

// The steps that send a library entry: the command line has no library to
// take them from.
void FindLibraryEntries(const std::vector<sequence::Step>& steps, std::vector<const sequence::Step*>& found) {
    for (const sequence::Step& step : steps) {
        if (const auto* repeat = std::get_if<sequence::Repeat>(&step.action)) {
            FindLibraryEntries(repeat->steps, found);
        } else if (const auto* exchange = std::get_if<sequence::Exchange>(&step.action)) {
            if (exchange->send && exchange->send->kind == sequence::Send::Kind::LibraryEntry) found.push_back(&step);
        }
    }
}

sequence::Language FileLanguage() {
    return l10n::CurrentLanguage() == l10n::Language::English ? sequence::Language::English
                                                              : sequence::Language::Chinese;
}

}  // namespace

RunSession::RunSession(const RunRequest& req, Printer::Sink sink, Printer::Sink err)
    : request(req), out(std::move(sink)), error(std::move(err)), frame(error, [this] { Interrupt(); }),
      exchange(*this) { }

RunSession::~RunSession() { runner.reset(); }

bool RunSession::Load() {
    const platform::FileText file = platform::ReadWholeFile(request.file, kLargestSequenceFile);
    if (file.error != 0) {
        error(request.file + ": " + msgtext::ErrnoText(file.error));
        return false;
    }
    sequence::ParsedSequence parsed = sequence::ParseSequence(file.text);
    if (!parsed.errors.empty()) {
        for (const sequence::FileError& fileError : parsed.errors) {
            error(sequence::ErrorText(fileError, request.file, FileLanguage()));
        }
        return false;
    }
    sequence = std::move(parsed.sequence);
    const std::vector<sequence::OverrideError> overrides = sequence::ApplyOverrides(sequence, request.assignments);
    for (const sequence::OverrideError& override : overrides) {
        error(sequence::OverrideErrorText(override, FileLanguage()));
    }
    if (!overrides.empty()) return false;
    std::vector<const sequence::Step*> entries;
    FindLibraryEntries(sequence.steps, entries);
    for (const sequence::Step* step : entries) {
        error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1:%2: ovelin-cli run 还不能发送消息库的条目（send-entry）"),
                          {request.file, std::to_string(step->line)}));
    }
    if (!entries.empty()) return false;

    // The command line's channel before the file's.
    if (request.channel) {
        channelKind = *request.channel;
        endpoint = request.endpoint;
    } else if (const auto* serial = std::get_if<sequence::SerialChannel>(&sequence.channel)) {
        const exchange::SerialSpec spec = exchange::ParseSerialSpec(serial->port);
        channelKind = ChannelKind::Serial;
        endpoint = spec.endpoint;
        endpoint.kind = exchange::ChannelKind::Serial;
        endpoint.line = serial->line;
    } else if (const auto* udp = std::get_if<sequence::UdpPeer>(&sequence.channel)) {
        channelKind = ChannelKind::Udp;
        endpoint.kind = exchange::ChannelKind::Udp;
        endpoint.ip = udp->ip;
        endpoint.port = udp->port;
    } else if (const auto* tcp = std::get_if<sequence::TcpPeer>(&sequence.channel)) {
        channelKind = ChannelKind::Tcp;
        endpoint.kind = exchange::ChannelKind::Tcp;
        endpoint.ip = tcp->ip;
        endpoint.port = tcp->port;
        endpoint.modbusTcp = tcp->modbusTcp || request.endpoint.modbusTcp;
    } else {
        error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "序列文件没有 [channel]：请给出通道：--serial、--udp 或 --tcp")));
        return false;
    }
    if (request.endpoint.modbusTcp && channelKind != ChannelKind::Tcp) {
        error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--modbus-tcp 只用于 --tcp 通道")));
        return false;
    }
    return true;
}

bool RunSession::OpenChannel() {
    // The runner hears everything: an expect without a send waits for any
    // data, an expect-none for none. A TCP channel connects here.
    const exchange::OpenFailure failure = OpenSessionChannel(exchange, endpoint, true, channel);
    if (!failure) return true;
    error(OpenFailureText(failure, channelKind));
    return false;
}

int RunSession::Run() {
    // Everything about the file is known before a channel opens.
    if (!Load()) return kExitUsage;
    if (!frame.StartLog(exchange, request.logFile)) return kExitUsage;
    if (!OpenChannel()) {
        frame.StopLog(exchange);
        return kExitUsage;
    }
    runner = std::make_unique<sequence::Runner>(sequence, exchange, *channel, *this, kRunTimeoutMs);
    runStarted = platform::MonotonicNow();
    // In the event loop: a run that ends at its first step must find the
    // loop there to end it.
    QTimer::singleShot(0, [this] {
        if (!finished) runner->Start();
    });
    QCoreApplication::exec();
    return exitStatus;
}

void RunSession::OnReply(const exchange::ReplyEvent& event) {
    if (runner) runner->OnReply(event);
}
void RunSession::OnChunk(const exchange::ChunkEvent& event) {
    if (runner) runner->OnChunk(event);
}
void RunSession::OnTimeout(const exchange::TimeoutEvent& event) {
    if (runner) runner->OnTimeout(event);
}

void RunSession::OnLogFailed(const std::string& path, int err) { frame.LogFailed(path, err); }

void RunSession::OnStep(const sequence::StepReport& report) {
    using sequence::Verdict;
    if (report.verdict == Verdict::Waiting) {
        stepStarted = platform::MonotonicNow();
        return;
    }
    const std::string title = Title(report);
    const sequence::Expect* expect = ExpectOf(report);
    const bool mismatch =
        report.failure == sequence::Failure::Mismatch || report.failure == sequence::Failure::Checksum;
    if (report.verdict == Verdict::Pass) ++counts.passed;
    if (report.verdict == Verdict::Fail) ++counts.failed;
    if (report.verdict == Verdict::Skipped) ++counts.skipped;
    if (report.verdict != Verdict::Retrying && !request.junitFile.empty()) AddTestCase(report, title);

    if (request.json) {
        std::string line = "{\"step\":" + JsonString(report.label) +
            ",\"name\":" + JsonString(report.step != nullptr ? report.step->name : std::string()) + ",\"iterations\":[";
        for (std::size_t i = 0; i < report.iterations.size(); ++i)
            line += (i == 0 ? "" : ",") + std::to_string(report.iterations[i]);
        line += std::string("],\"verdict\":\"") + VerdictWord(report.verdict) +
            "\",\"attempt\":" + std::to_string(report.attempt) +
            ",\"rtt_ms\":" + (report.roundTrip ? JsonMilliseconds(*report.roundTrip) : std::string("null")) +
            ",\"sent\":" + JsonString(Hex(report.sent)) + ",\"received\":" + JsonString(Hex(report.received));
        if (report.failure != sequence::Failure::None) {
            line += std::string(",\"failure\":\"") + FailureWord(report.failure) +
                "\",\"reason\":" + JsonString(FailureText(report));
            if (mismatch) line += ",\"first_difference\":" + std::to_string(report.firstDifference);
            if (expect != nullptr && report.values != nullptr)
                line += ",\"expected\":" + JsonString(sequence::ExpectedText(*expect, *report.values));
        }
        if (report.captures != nullptr && !report.captures->empty()) {
            line += ",\"captures\":{";
            bool first = true;
            for (const auto& [name, bytes] : *report.captures) {
                line += (first ? "" : ",") + JsonString(name) + ":" + JsonString(Hex(bytes));
                first = false;
            }
            line += "}";
        }
        out(line + "}\n");
        return;
    }

    std::string text = std::string(VerdictWord(report.verdict)) + " " + title;
    if (report.roundTrip && report.failure != sequence::Failure::Timeout) {
        text += "  " +
            msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "往返 %1 ms"), {msgtext::MillisecondsText(*report.roundTrip)});
    }
    if (report.captures != nullptr) {
        for (const auto& [name, bytes] : *report.captures) text += "  " + name + " = " + Hex(bytes);
    }
    if (report.failure != sequence::Failure::None) text += "  " + FailureText(report);
    text += "\n";
    if (report.failure != sequence::Failure::None && report.failure != sequence::Failure::BadFrame) {
        if (!report.sent.empty())
            text += "    " + msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "发送 %1"), {Hex(report.sent)}) + "\n";
        if (expect != nullptr && report.values != nullptr) {
            text += "    " +
                msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "期望 %1"), {sequence::ExpectedText(*expect, *report.values)}) +
                "\n";
        }
        if (!report.received.empty())
            text += "    " + msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "收到 %1"), {Hex(report.received)}) + "\n";
    }
    out(text);
}

void RunSession::AddTestCase(const sequence::StepReport& report, const std::string& title) {
    const std::string seconds =
        report.verdict == sequence::Verdict::Skipped ? "0" : Seconds(platform::MonotonicNow() - stepStarted);
    testCases += "    <testcase name=\"" + XmlText(title) + "\" classname=\"" +
        XmlText(sequence.name.empty() ? request.file : sequence.name) + "\" time=\"" + seconds + "\"";
    if (report.verdict == sequence::Verdict::Pass) {
        testCases += "/>\n";
        return;
    }
    if (report.verdict == sequence::Verdict::Skipped) {
        testCases += ">\n      <skipped/>\n    </testcase>\n";
        return;
    }
    std::string body;
    if (!report.sent.empty()) body += "sent:     " + Hex(report.sent) + "\n";
    if (const sequence::Expect* expect = ExpectOf(report); expect != nullptr && report.values != nullptr)
        body += "expected: " + sequence::ExpectedText(*expect, *report.values) + "\n";
    body += "received: " + Hex(report.received) + "\n";
    testCases += ">\n      <failure type=\"" + std::string(FailureWord(report.failure)) + "\" message=\"" +
        XmlText(FailureText(report)) + "\">" + XmlText(body) + "</failure>\n    </testcase>\n";
}

bool RunSession::WriteJUnit() {
    const std::string name = XmlText(sequence.name.empty() ? request.file : sequence.name);
    const std::string total = std::to_string(counts.passed + counts.failed + counts.skipped);
    const std::string attributes = " tests=\"" + total + "\" failures=\"" + std::to_string(counts.failed) +
        "\" errors=\"0\" skipped=\"" + std::to_string(counts.skipped) + "\" time=\"" +
        Seconds(platform::MonotonicNow() - runStarted) + "\"";
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + name + "\"" +
        attributes + ">\n  <testsuite name=\"" + name + "\"" + attributes + ">\n" + testCases +
        "  </testsuite>\n</testsuites>\n";
    const platform::ReplaceResult result = platform::ReplaceFile(request.junitFile, xml, std::nullopt);
    if (result.outcome == platform::ReplaceOutcome::Replaced) return true;
    error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法写入 JUnit 报告 %1：%2"),
                      {request.junitFile, msgtext::ErrnoText(result.error)}));
    return false;
}

void RunSession::OnRunEnded(const sequence::RunSummary& summary) {
    Finish(summary.failed > 0 || summary.stopped ? kExitUnanswered : kExitAnswered);
}

void RunSession::Interrupt() {
    if (finished) return;
    // The first Ctrl+C lets the frame in flight end; a second ends now.
    if (!interrupted && runner && runner->Running()) {
        interrupted = true;
        runner->Stop();
        return;
    }
    Finish(kExitUnanswered);
}

void RunSession::Finish(int status) {
    if (finished) return;
    finished = true;
    exitStatus = status;
    if (channel) channel->CancelFrames();
    frame.StopLog(exchange);
    if (request.json) {
        out("{\"event\":\"summary\",\"passed\":" + std::to_string(counts.passed) +
            ",\"failed\":" + std::to_string(counts.failed) + ",\"skipped\":" + std::to_string(counts.skipped) +
            ",\"stopped\":" + (interrupted ? "true" : "false") + "}\n");
    } else {
        out(msgtext::Tr(
                QT_TRANSLATE_NOOP("Ovelin", "通过 %1  失败 %2  跳过 %3"),
                {std::to_string(counts.passed), std::to_string(counts.failed), std::to_string(counts.skipped)}) +
            "\n" + l10n::Translate(exchange.Stats().Text()).toStdString() + "\n");
    }
    if (!request.junitFile.empty() && !WriteJUnit()) exitStatus = kExitUsage;
    QCoreApplication::exit(exitStatus);
}

}  // namespace cli
