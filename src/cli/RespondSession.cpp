/*
 * Runs one `respond`. Load reads and parses the rules file, applies a --gap given on the command
 * line, and builds the Responder with this session as its listener. Run opens the log and the
 * channel, prints a "listening" line, and blocks in the Qt event loop. While the run is not
 * finished, each request and reply arrives as a listener call and prints as a text line or a JSON
 * object. Finish is reached from the --duration timer or through the SessionFrame's callback. It
 * stops the responder and the log, prints each rule's counts and the totals, and ends the loop.
 * The `finished` flag makes it run once and silences events after it.
 */
#include "cli/RespondSession.h"

#include <QCoreApplication>
#include <QTimer>

#include "cli/Session.h"
#include "l10n/Language.h"
#include "msgtext/TimeStamp.h"
#include "msgtext/Wording.h"
#include "platform/io/FileStore.h"
#include "sequence/Runner.h"

namespace cli {

namespace {

// A rules file is text a person writes: far below this.
constexpr std::size_t kLargestRulesFile = 4 * 1024 * 1024;

// Rule-file errors follow the language in use; any language other than English gives the Chinese
// texts.
sequence::Language FileLanguage() {
    return l10n::CurrentLanguage() == l10n::Language::English ? sequence::Language::English
                                                              : sequence::Language::Chinese;
}

// "<< 01 03 00 00 00 01 84 0A ip:127.0.0.1 port:40312", the peer left out
// on a serial line.
std::string ExchangeLine(std::string_view arrow, std::span<const std::uint8_t> bytes, std::string_view peer) {
    std::string line = msgtext::TimeStampText() + " " + std::string(arrow) + " " + sequence::HexText(bytes);
    if (!peer.empty()) line += "  " + std::string(peer);
    return line;
}

}  // namespace

// The frame is given the error sink and Finish, which it calls to end the run.
RespondSession::RespondSession(const RespondRequest& req, Printer::Sink sink, Printer::Sink err)
    : request(req), out(std::move(sink)), error(std::move(err)), frame(error, [this] { Finish(); }) { }

// The responder, which holds this session as its listener, is destroyed first, while every other
// member still exists.
RespondSession::~RespondSession() { responder.reset(); }

bool RespondSession::Load() {
    // The read is capped at kLargestRulesFile; a nonzero `error` is an errno value, printed after
    // the file name.
    const platform::FileText file = platform::ReadWholeFile(request.rulesFile, kLargestRulesFile);
    if (file.error != 0) {
        error(request.rulesFile + ": " + msgtext::ErrnoText(file.error));
        return false;
    }
    sequence::ParsedRules parsed = sequence::ParseRules(file.text);
    // Every parse error is printed, each with the file name, and no responder is built.
    if (!parsed.errors.empty()) {
        for (const sequence::FileError& fileError : parsed.errors) {
            error(sequence::ErrorText(fileError, request.rulesFile, FileLanguage()));
        }
        return false;
    }
    if (request.gap) {
        // On a serial line the gap is either auto (3.5 characters) or milliseconds; with auto, the
        // file's gapMs is left as it was. UDP cannot reach the else branch, because parsing
        // refuses --gap with --udp.
        if (request.place.where == responder::Where::Serial) {
            parsed.rules.serial.gapInCharacters = request.gap->modbusCharacters;
            if (!request.gap->modbusCharacters)
                parsed.rules.serial.gapMs = static_cast<std::uint32_t>(request.gap->milliseconds);
        } else {
            parsed.rules.tcp.gapMs = static_cast<std::uint32_t>(request.gap->milliseconds);
        }
    }
    // The rules move into the responder; from here on they are read back through Rules().
    responder = std::make_unique<responder::Responder>(std::move(parsed.rules), *this);
    return true;
}

int RespondSession::Run() {
    if (!Load()) return kExitUsage;
    // The log is started before the channel opens, so the first exchange can be logged; if it
    // fails, nothing has been opened.
    if (!frame.StartLog(*responder, request.logFile)) return kExitUsage;
    const exchange::OpenFailure failure = responder->Start(request.place);
    if (failure) {
        const std::string reason = exchange::ReasonText(failure);
        if (request.place.where == responder::Where::Serial) {
            error(OpenFailureText(failure, ChannelKind::Serial));
        } else if (request.place.where == responder::Where::Udp) {
            error(OpenFailureText(failure, ChannelKind::Udp));
        } else {
            error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法监听 TCP 端口 %1：%2"), {failure.target, reason}));
        }
        // The log started above is closed before returning, since Finish will not run.
        frame.StopLog(*responder);
        return kExitUsage;
    }
    if (request.json) {
        // JSON output reports the port actually bound, taken from the responder.
        out("{\"event\":\"listening\",\"channel\":" + JsonString(responder->Description()) +
            ",\"port\":" + std::to_string(responder->LocalPort()) + "}\n");
    } else {
        out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "应答中：%1，%2 条规则"),
                        {responder->Description(), std::to_string(responder->Rules().rules.size())}) +
            "\n");
    }
    // The timer has `this` as its context, so it does not fire after the session is gone.
    if (request.duration) QTimer::singleShot(*request.duration, this, [this] { Finish(); });
    // Returns once QCoreApplication::exit is called, as Finish does. The status returned is
    // kExitAnswered whatever exec gives back.
    QCoreApplication::exec();
    return kExitAnswered;
}

// Rule indexes are 0-based and shown from 1: rule 0 named "pump" becomes "规则 1 pump" in Chinese.
// The bound check keeps an index beyond the rules to the number alone.
std::string RespondSession::RuleName(std::size_t rule) const {
    const auto& rules = responder->Rules().rules;
    std::string name = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "规则 %1"), {std::to_string(rule + 1)});
    if (rule < rules.size() && !rules[rule].name.empty()) name += " " + rules[rule].name;
    return name;
}

void RespondSession::OnRequest(const responder::RequestEvent& event) {
    // After Finish, events are dropped so nothing prints after the summary.
    if (finished) return;
    if (request.json) {
        out("{\"event\":\"request\",\"time\":" + JsonString(msgtext::TimeStampText()) + ",\"bytes\":\"" +
            sequence::HexText(event.bytes) + "\",\"len\":" + std::to_string(event.bytes.size()) +
            ",\"source\":" + JsonString(event.peer) +
            ",\"rule\":" + (event.rule ? std::to_string(*event.rule + 1) : std::string("null")) + "}\n");
        return;
    }
    const std::string what =
        event.rule ? RuleName(*event.rule) : msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "没有规则应答"));
    out(ExchangeLine("<<", event.bytes, event.peer) + "  [" + what + "]\n");
}

void RespondSession::OnReplied(const responder::ReplyEvent& event) {
    if (finished) return;
    if (request.json) {
        out("{\"event\":\"reply\",\"time\":" + JsonString(msgtext::TimeStampText()) + ",\"bytes\":\"" +
            sequence::HexText(event.bytes) + "\",\"len\":" + std::to_string(event.bytes.size()) +
            ",\"source\":" + JsonString(event.peer) + ",\"rule\":" + std::to_string(event.rule + 1) + "}\n");
        return;
    }
    out(ExchangeLine(">>", event.bytes, event.peer) + "\n");
}

void RespondSession::OnChannelNote(const std::string& text) {
    if (!finished) error(text);
}

void RespondSession::OnLogFailed(const std::string& path, int err) { frame.LogFailed(path, err); }

void RespondSession::Finish() {
    // Both the timer and the frame's callback can call this, so the second call returns at once.
    if (finished) return;
    finished = true;
    // Stopped before the counts are read, so they do not change while the summary prints.
    responder->Stop();
    frame.StopLog(*responder);
    const sequence::ResponderState& counts = responder->Counts();
    const auto& rules = responder->Rules().rules;
    if (request.json) {
        std::string line = "{\"event\":\"summary\",\"rules\":[";
        for (std::size_t i = 0; i < rules.size(); ++i) {
            line += (i == 0 ? "{" : ",{") + std::string("\"name\":") + JsonString(rules[i].name) +
                ",\"matched\":" + std::to_string(counts.counts[i].matched) +
                ",\"answered\":" + std::to_string(counts.counts[i].answered) + "}";
        }
        // The totals come from the responder's Stats: Replies() is printed as "requests" and
        // Sent() as "replies".
        line += "],\"unanswered\":" + std::to_string(counts.unanswered) +
            ",\"requests\":" + std::to_string(responder->Stats().Replies()) +
            ",\"replies\":" + std::to_string(responder->Stats().Sent()) + "}\n";
        out(line);
    } else {
        for (std::size_t i = 0; i < rules.size(); ++i) {
            out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：匹配 %2  应答 %3"),
                            {RuleName(i), std::to_string(counts.counts[i].matched),
                             std::to_string(counts.counts[i].answered)}) +
                "\n");
        }
        out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "请求 %1  应答 %2  没有规则应答 %3"),
                        {std::to_string(responder->Stats().Replies()), std::to_string(responder->Stats().Sent()),
                         std::to_string(counts.unanswered)}) +
            "\n");
    }
    // Ends the event loop in Run.
    QCoreApplication::exit(kExitAnswered);
}

}  // namespace cli
