/*
 * Runs one sequence file from the command line. Load reads and checks the file, applies the --set
 * overrides, fills in library entries and picks the channel, listing every error before anything
 * opens. Run then opens the log and the channel, builds a Runner over the exchange and enters the
 * Qt event loop. The exchange's events go to the runner, which calls back OnStep for each step and
 * OnRunEnded at the end. Either that or Interrupt reaches Finish, which runs once: it prints the
 * summary, writes the JUnit report from `counts` and `testCases`, and makes the event loop return
 * `exitStatus`.
 */
#include "cli/RunSession.h"

#include <QCoreApplication>
#include <QTimer>

#include "cli/LibraryCommands.h"
#include "cli/Session.h"
#include "comm/IComm.h"
#include "l10n/Language.h"
#include "msgtext/ExchangeStats.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"
#include "platform/io/FileStore.h"
#include "sequence/LibraryEntries.h"
#include "sequence/StepText.h"

namespace cli {

namespace {

// A sequence file is text a person writes: far below this.
constexpr std::size_t kLargestSequenceFile = 4 * 1024 * 1024;
// For the expects that name no time-out: the window's default.
constexpr std::uint32_t kRunTimeoutMs = 1000;

std::string Hex(std::span<const std::uint8_t> bytes) { return sequence::HexText(bytes); }

using sequence::ExpectOf;
using sequence::FailureText;
using sequence::FailureWord;
using sequence::VerdictWord;

// Escapes for XML text and double-quoted attributes; for example `a<"b"` becomes
// `a&lt;&quot;b&quot;`. Apostrophes pass unchanged, since every attribute written here uses double
// quotes.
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

// Six decimals, so the time is in microseconds: 1.5 ms becomes "0.001500".
std::string Seconds(std::chrono::nanoseconds span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::chrono::duration<double>(span).count());
    return text;
}

// Every language other than English gets the Chinese error texts.
sequence::Language FileLanguage() {
    return l10n::CurrentLanguage() == l10n::Language::English ? sequence::Language::English
                                                              : sequence::Language::Chinese;
}

}  // namespace

// `error` is declared before `frame` and is initialized first, so the frame copies a sink that is
// already set. The frame routes SIGINT and SIGTERM to Interrupt.
RunSession::RunSession(const RunRequest& req, Printer::Sink sink, Printer::Sink err)
    : request(req), out(std::move(sink)), error(std::move(err)), frame(error, [this] { Interrupt(); }),
      exchange(*this) { }

// The runner holds references to the sequence, the exchange, the channel and this listener.
// Resetting it here ends it before any of those are destroyed.
RunSession::~RunSession() { runner.reset(); }

// Each stage reports all of its errors and then fails, so the user sees every problem at once. A
// false return makes Run exit with kExitUsage before any log or channel opens.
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
    // The NAME=VALUE pairs are applied in command-line order. Any error rejects the whole run,
    // even after all of them are printed.
    const std::vector<sequence::OverrideError> overrides = sequence::ApplyOverrides(sequence, request.assignments);
    for (const sequence::OverrideError& override : overrides) {
        error(sequence::OverrideErrorText(override, FileLanguage()));
    }
    if (!overrides.empty()) return false;
    // The library is read only when some step sends an entry. An empty libraryPath means the
    // window's library.
    if (sequence::SendsLibraryEntries(sequence)) {
        library::Library lib;
        std::string path;
        std::string trouble;
        if (!ReadLibrary(request.libraryPath, lib, path, trouble)) {
            error(trouble);
            return false;
        }
        const std::vector<sequence::FileError> missing = sequence::TakeLibraryEntries(sequence, lib);
        for (const sequence::FileError& fileError : missing) {
            error(sequence::ErrorText(fileError, request.file, FileLanguage()));
        }
        if (!missing.empty()) return false;
    }

    // The command line's channel before the file's.
    if (request.channel) {
        channelKind = *request.channel;
        endpoint = request.endpoint;
    } else if (const auto* serial = std::get_if<sequence::SerialChannel>(&sequence.channel)) {
        // The serial port text can carry settings, so it is parsed into an endpoint. Kind and line
        // are then set over that result.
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
        // Modbus TCP framing is on if either the file or --modbus-tcp asks for it.
        endpoint.modbusTcp = tcp->modbusTcp || request.endpoint.modbusTcp;
    } else {
        error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "序列文件没有 [channel]：请给出通道：--serial、--udp 或 --tcp")));
        return false;
    }
    // This check comes after the choice, so --modbus-tcp with a file that names a UDP or serial
    // channel is refused.
    if (request.endpoint.modbusTcp && channelKind != ChannelKind::Tcp) {
        error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--modbus-tcp 只用于 --tcp 通道")));
        return false;
    }
    return true;
}

// Listening is always on, so a TCP channel connects here. Bytes arriving after this go to the
// exchange even before a runner exists.
bool RunSession::OpenChannel() {
    // The runner hears everything: an expect without a send waits for any
    // data, an expect-none for none. A TCP channel connects here.
    const exchange::OpenFailure failure = OpenSessionChannel(exchange, endpoint, true, channel);
    if (!failure) return true;
    error(OpenFailureText(failure, channelKind));
    return false;
}

// Load, log, channel and runner must come in this order. Every early return gives kExitUsage and
// leaves the event loop unstarted.
int RunSession::Run() {
    // Everything about the file is known before a channel opens.
    if (!Load()) return kExitUsage;
    if (!frame.StartLog(exchange, request.logFile)) return kExitUsage;
    if (!OpenChannel()) {
        frame.StopLog(exchange);
        return kExitUsage;
    }
    // Expects that name no time-out of their own use kRunTimeoutMs (1000 ms).
    runner = std::make_unique<sequence::Runner>(sequence, exchange, *channel, *this, kRunTimeoutMs);
    runStarted = platform::MonotonicNow();
    // In the event loop: a run that ends at its first step must find the
    // loop there to end it.
    QTimer::singleShot(0, [this] {
        // A Ctrl+C that comes before this timer fires has already finished the session, so the
        // runner never starts.
        if (!finished) runner->Start();
    });
    // Returns when Finish calls QCoreApplication::exit. `exitStatus` holds the status by then.
    QCoreApplication::exec();
    return exitStatus;
}

// Events arriving between OpenChannel and the runner's creation are dropped.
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

// A Waiting report prints nothing; it only stamps the step's start for the JUnit time. Retrying
// reports are printed but are neither counted nor added to the report. Interrupted steps count as
// skipped.
void RunSession::OnStep(const sequence::StepReport& report) {
    using sequence::Verdict;
    if (report.verdict == Verdict::Waiting) {
        stepStarted = platform::MonotonicNow();
        return;
    }
    const std::string title = sequence::StepTitle(report);
    const sequence::Expect* expect = ExpectOf(report.step);
    // A checksum failure counts as a byte mismatch here, so first_difference is written for it
    // too.
    const bool mismatch =
        report.failure == sequence::Failure::Mismatch || report.failure == sequence::Failure::Checksum;
    if (report.verdict == Verdict::Pass) ++counts.passed;
    if (report.verdict == Verdict::Fail) ++counts.failed;
    if (report.verdict == Verdict::Skipped || report.verdict == Verdict::Interrupted) ++counts.skipped;
    if (report.verdict != Verdict::Retrying && !request.junitFile.empty()) AddTestCase(report, title);

    // One JSON object per line, for example
    // {"step":"3","name":"ping","iterations":[1,2],"verdict":...}, with failure, first_difference,
    // expected and captures added only when they apply.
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
    if (report.verdict == Verdict::Interrupted) text += "  " + sequence::VerdictText(report.verdict);
    // A timed-out step shows no round trip, since nothing came back to time.
    if (report.roundTrip && report.failure != sequence::Failure::Timeout) {
        text += "  " +
            msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "往返 %1 ms"), {msgtext::MillisecondsText(*report.roundTrip)});
    }
    if (report.captures != nullptr) {
        for (const auto& [name, bytes] : *report.captures) text += "  " + name + " = " + Hex(bytes);
    }
    if (report.failure != sequence::Failure::None) text += "  " + FailureText(report);
    text += "\n";
    // A bad frame gets no sent, expected and received lines; the other failures get each one that
    // has content.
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

// The time runs from the step's Waiting report to now; skipped steps always report "0". A pass is
// a self-closing element, skipped and interrupted steps get <skipped>, and every other verdict
// gets <failure> with its bytes in the body.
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
    if (report.verdict == sequence::Verdict::Interrupted) {
        testCases +=
            ">\n      <skipped message=\"" + XmlText(sequence::VerdictText(report.verdict)) + "\"/>\n    </testcase>\n";
        return;
    }
    std::string body;
    if (!report.sent.empty()) body += "sent:     " + Hex(report.sent) + "\n";
    if (const sequence::Expect* expect = ExpectOf(report.step); expect != nullptr && report.values != nullptr)
        body += "expected: " + sequence::ExpectedText(*expect, *report.values) + "\n";
    // Written even when empty, so a time-out shows that nothing arrived.
    body += "received: " + Hex(report.received) + "\n";
    testCases += ">\n      <failure type=\"" + std::string(FailureWord(report.failure)) + "\" message=\"" +
        XmlText(FailureText(report)) + "\">" + XmlText(body) + "</failure>\n    </testcase>\n";
}

// Writes the same counts on <testsuites> and <testsuite>. The total is passed + failed + skipped,
// so Retrying reports are not in it, and errors is always 0.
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

// A run that was stopped early exits with 1 even when none of its steps failed.
void RunSession::OnRunEnded(const sequence::RunSummary& summary) {
    Finish(summary.failed > 0 || summary.stopped ? kExitUnanswered : kExitAnswered);
}

// A Ctrl+C while the runner is not running (before its start or after its end) finishes at once.
void RunSession::Interrupt() {
    if (finished) return;
    // The first Ctrl+C lets the frame in flight end; a second ends now, its
    // step reported interrupted and the rest skipped.
    if (runner && runner->Running()) {
        if (interrupted) {
            // Finish's guard makes the call below harmless if the runner's interrupt has already
            // ended the run through OnRunEnded.
            runner->Interrupt();
        } else {
            interrupted = true;
            runner->Stop();
            return;
        }
    }
    Finish(kExitUnanswered);
}

// `finished` lets only the first call through, whether it comes from OnRunEnded or Interrupt.
// Frames are cancelled and the log is closed before the summary, so nothing more is logged after
// it.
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
    // A JUnit report that cannot be written turns any status into 2.
    if (!request.junitFile.empty() && !WriteJUnit()) exitStatus = kExitUsage;
    QCoreApplication::exit(exitStatus);
}

}  // namespace cli
