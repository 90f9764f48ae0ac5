/*
 * Turns a step's report into text for the front ends. Verdicts and failures get fixed English
 * words that stay the same in every language, and people get sentences translated through
 * msgtext::Tr. StepTitle builds its title from the report's label, its iterations and the step's
 * name. FailureText reads the failure kind, the received bytes and the first difference. It relies
 * on ExpectOf and the local WantedText to say what was wanted at the byte that differs.
 */
#include "sequence/StepText.h"

#include <QtGlobal>

#include "msgtext/Wording.h"

namespace sequence {

namespace {

// What was wanted where the reply first differs, in the language in use:
// the matcher says it as a byte ("0x34"), in words ("帧结束"), or as the
// checksum's name, "校验" and its value.
std::string WantedText(const StepReport& report) {
    // The wanted text is copied into a std::string so it can be prefix-tested and handed to Tr as
    // a C string.
    const std::string wanted(report.wanted);
    const Expect* expect = ExpectOf(report.step);
    // Only a checksum failure on a step whose expect carries a checksum gets split into name and
    // value; every other wanted text is translated whole at the end.
    if (report.failure == Failure::Checksum && expect != nullptr && expect->checksum) {
        const std::string& name = expect->checksum->checksum->Name();
        constexpr std::string_view kCheck = " 校验";
        // Worked example: with a checksum named "CRC16" and wanted "CRC16 校验0x1234", the prefix
        // matches, and the bytes after name.size() + kCheck.size() ("0x1234") fill %2 of the
        // translated pattern.
        if (wanted.starts_with(name + std::string(kCheck))) {
            return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1 校验%2"),
                               {name, std::string_view(wanted).substr(name.size() + kCheck.size())});
        }
    }
    // The wanted text is looked up as its own translation key.
    return msgtext::Tr(wanted.c_str());
}

}  // namespace

const char* VerdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::Waiting: return "WAIT";
        case Verdict::Pass: return "PASS";
        case Verdict::Fail: return "FAIL";
        case Verdict::Retrying: return "RETRY";
        case Verdict::Skipped: return "SKIP";
        case Verdict::Interrupted: return "STOP";
    }
    // Reached only for a value outside the listed enumerators; it gives an empty word instead of
    // leaving the function without a return.
    return "";
}

std::string VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Waiting: return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "等待中"));
        case Verdict::Interrupted: return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "中断"));
        // Pass, Fail, Retrying and Skipped read the same in every language.
        default: return VerdictWord(verdict);
    }
}

const char* FailureWord(Failure failure) {
    switch (failure) {
        case Failure::None: return "";
        case Failure::Timeout: return "timeout";
        case Failure::Mismatch: return "mismatch";
        case Failure::Checksum: return "checksum";
        case Failure::Arrived: return "arrived";
        case Failure::NotSent: return "not-sent";
        case Failure::BadFrame: return "bad-frame";
    }
    return "";
}

std::string StepTitle(const StepReport& report) {
    std::string title(report.label);
    // The first iteration is preceded by " #" and later ones by ".". For example, label "2.1" with
    // iterations {3, 2} gives "2.1 #3.2".
    for (std::size_t i = 0; i < report.iterations.size(); ++i) {
        title += i == 0 ? " #" : ".";
        title += std::to_string(report.iterations[i]);
    }
    // A null or unnamed step adds nothing, so the title has no trailing space.
    if (report.step != nullptr && !report.step->name.empty()) title += " " + report.step->name;
    return title;
}

const Expect* ExpectOf(const Step* step) {
    if (step == nullptr) return nullptr;
    const auto* exchange = std::get_if<Exchange>(&step->action);
    // Null for a null step, for an action that is not an Exchange, or for an answer that holds
    // something other than an Expect; the pointer points into the step itself.
    return exchange != nullptr ? std::get_if<Expect>(&exchange->answer) : nullptr;
}

std::string FailureText(const StepReport& report) {
    switch (report.failure) {
        case Failure::None: return {};
        case Failure::Timeout: return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "超时，没有回复"));
        case Failure::Mismatch:
        case Failure::Checksum: {
            // firstDifference is 0-based, and the sentence shows it 1-based.
            const std::size_t at = report.firstDifference;
            // When the reply ended before the differing byte, "--" stands in for it. For example,
            // a 3-byte reply that differs at index 3 is reported as byte 4 being "--".
            const std::string byte = at < report.received.size() ? HexText(report.received.subspan(at, 1)) : "--";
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

}  // namespace sequence
