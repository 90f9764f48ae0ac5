/*
 * Turns channel reports and exchange statistics into text and hands each piece to the sink. Print
 * and Summary both pick their form from the json flag. In JSON form each report or summary becomes
 * one object per line, built from the JsonString and JsonMilliseconds helpers below. In plain form
 * a report is rendered as the window's entry, with the decoded Modbus lines added and line ends
 * converted for a terminal, then a line of notes in the language in use.
 */
#include "cli/Printer.h"

#include <algorithm>
#include <climits>
#include <span>

#include <QtGlobal>

#include "l10n/Language.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/ReplyEntry.h"

namespace cli {

namespace {

// Returns TidyText's rendering of the bytes with every space removed, so the bytes read as one
// unbroken run. A non-positive length or a null pointer gives an empty string rather than a read
// through the pointer.
std::string HexDigits(const std::uint8_t* data, std::int32_t length) {
    std::string text = length > 0 && data != nullptr ? msgtext::TidyText(data, static_cast<std::size_t>(length)) : "";
    std::erase(text, ' ');
    return text;
}

// An absent span becomes the JSON literal null, so the key is always present and readers need not
// test for it.
std::string OptionalMs(const std::optional<std::chrono::nanoseconds>& span) {
    return span ? JsonMilliseconds(*span) : "null";
}

}  // namespace

Printer::Printer(bool asJson, bool showText, Sink sink) : json(asJson), asText(showText), out(std::move(sink)) { }

void Printer::Print(const Report& r) const {
    if (json) {
        const char* event = r.kind == Report::Kind::Reply ? "reply"
            : r.kind == Report::Kind::Timeout             ? "timeout"
                                                          : "receive";
        // "len" clamps a negative length to 0, matching HexDigits, which also prints nothing for
        // it. "crc", "expected" and the two Modbus keys below are added only when they carry
        // information, so consumers must treat them as optional.
        std::string line = "{\"n\":" + std::to_string(r.number) + ",\"time\":" + JsonString(r.timeStamp) +
            ",\"rtt_ms\":" + OptionalMs(r.roundTrip) + ",\"bytes\":\"" + HexDigits(r.data, r.length) +
            "\",\"len\":" + std::to_string(std::max(r.length, 0)) + ",\"source\":" + JsonString(r.sourceText) +
            ",\"event\":\"" + event + "\"";
        if (r.crc != msgtext::ReplyCrc::NotChecked) {
            line += std::string(",\"crc\":") + (r.crc == msgtext::ReplyCrc::Good ? "\"good\"" : "\"bad\"");
        }
        if (r.expected) line += std::string(",\"expected\":") + (*r.expected ? "true" : "false");
        if (!r.requestWords.empty()) line += ",\"modbus_request\":" + JsonString(r.requestWords);
        if (!r.words.empty()) line += ",\"modbus\":" + JsonString(r.words);
        out(line + "}\n");
        return;
    }
    // The window numbers its entries as int; a run does not reach 2^31 frames.
    const auto number = static_cast<std::int32_t>(std::min<std::uint64_t>(r.number, INT32_MAX));
    // A null pointer or a negative length gives an empty span, so the entry text never reads
    // through a pointer that has no bytes behind it.
    const std::span<const std::uint8_t> bytes(r.data,
                                              r.data != nullptr ? static_cast<std::size_t>(std::max(r.length, 0)) : 0);
    std::string text = r.kind == Report::Kind::Timeout
        ? msgtext::TimeoutEntryText(number, r.timeStamp)
        : msgtext::ReceivedEntryText(number, r.timeStamp, bytes, r.sourceText,
                                     asText ? msgtext::ReplyView::Text : msgtext::ReplyView::Hex);
    // Lines of a terminal or a pipe, whatever the window's line ends.
    text = msgtext::TerminalLines(msgtext::EntryWithLines(std::move(text), {r.requestWords, r.words}));
    // Under the entry, what the window does not show: the round trip and
    // what was wrong with the reply. The entry stays as the window shows it
    // in every language; the notes are the program's own.
    std::string notes;
    // Joins the notes with two spaces, and puts no separator before the first piece.
    const auto note = [&notes](const QString& piece) { notes += (notes.empty() ? "" : "  ") + piece.toStdString(); };
    if (r.roundTrip) {
        note(l10n::Translate(QT_TRANSLATE_NOOP("Ovelin", "往返 %1 ms"))
                 .arg(QString::fromStdString(msgtext::MillisecondsText(*r.roundTrip))));
    }
    if (r.crc == msgtext::ReplyCrc::Bad) note(l10n::Translate(QT_TRANSLATE_NOOP("Ovelin", "CRC错")));
    // Comparing the optional<bool> with false is true only when a value is present and that value
    // is false. Without --expect, expected is empty and no note appears.
    if (r.expected == false) note(l10n::Translate(QT_TRANSLATE_NOOP("Ovelin", "与 --expect 不符")));
    // The notes go on their own line under the entry. The extra newline passed to out leaves a
    // blank line between entries.
    if (!notes.empty()) text += notes + "\n";
    out(text + "\n");
}

// The plain form prints the translated statistics line. The JSON "text" key carries stats.Text()
// as it is, without the translation the plain form applies.
void Printer::Summary(const msgtext::ExchangeStats& stats) const {
    if (!json) {
        out(l10n::Translate(stats.Text()).toStdString() + "\n");
        return;
    }
    out("{\"event\":\"summary\",\"sent\":" + std::to_string(stats.Sent()) +
        ",\"replies\":" + std::to_string(stats.Replies()) + ",\"timeouts\":" + std::to_string(stats.Timeouts()) +
        ",\"crc_errors\":" + std::to_string(stats.CrcErrors()) + ",\"rtt_min_ms\":" + OptionalMs(stats.MinRoundTrip()) +
        ",\"rtt_avg_ms\":" + OptionalMs(stats.AverageRoundTrip()) +
        ",\"rtt_max_ms\":" + OptionalMs(stats.MaxRoundTrip()) + ",\"text\":" + JsonString(stats.Text()) + "}\n");
}

// Clamps negatives to zero and rounds to the nearest microsecond, with halves going up. For
// 1234567 ns: us = 1234 + 1 = 1235, giving "1.235". For 5000 ns: us = 5, and the fraction "5" is
// padded to "005", giving "0.005".
std::string JsonMilliseconds(std::chrono::nanoseconds span) {
    const std::int64_t ns = std::max<std::int64_t>(span.count(), 0);
    const std::int64_t us = ns / 1000 + (ns % 1000 >= 500 ? 1 : 0);
    std::string fraction = std::to_string(us % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(us / 1000) + "." + fraction;
}

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace cli
