/*
 * Builds the reply view's entry texts and converts the view's text into shown and terminal forms.
 * ReceivedEntryText and TimeoutEntryText both start with the "(number) stamp" head, and
 * EntryWithLines adds decoded lines under an entry. TerminalLines runs ShownText first and then
 * trims each line.
 */
#include "msgtext/ReplyEntry.h"

#include "msgtext/MessageCodec.h"

namespace msgtext {

namespace {

void AppendNumbered(std::string& out, std::int32_t number, std::string_view timeStamp) {
    out.append("(").append(std::to_string(number)).append(") ").append(timeStamp);
}

}  // namespace

std::string ReceivedEntryText(std::int32_t number, std::string_view timeStamp, std::span<const std::uint8_t> bytes,
                              std::string_view sourceText, ReplyView view) {
    std::string entry;
    entry.reserve(64 + sourceText.size() + bytes.size() * (view == ReplyView::Hex ? 3 : 1));
    AppendNumbered(entry, number, timeStamp);
    entry.append("    字节数: ").append(std::to_string(bytes.size())).append("  ").append(sourceText).append("\r\n");
    if (view == ReplyView::Hex) {
        entry += TidyText(bytes.data(), bytes.size());
    } else {
        for (std::uint8_t byte : bytes) {
            // Non-zero bytes are copied as they are, so a received 0D stays a lone carriage
            // return, which ShownText later marks.
            if (byte != 0) entry.push_back(static_cast<char>(byte));
        }
    }
    return entry;
}

std::string ShownText(std::string_view text) {
    static constexpr std::string_view kCarriageReturnMark = "\u240D";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            shown.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            // Only a "\r\n" pair collapses to "\n"; a "\n" on its own is copied unchanged by the
            // first branch.
            shown.push_back('\n');
            ++i;
        } else {
            shown.append(kCarriageReturnMark);
        }
    }
    return shown;
}

std::string TerminalLines(std::string_view text) {
    std::string lines = ShownText(text);
    std::string out;
    out.reserve(lines.size() + 1);
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        // Trims spaces and tabs back toward the line start. For example, "a \r\nb" is shown as "a
        // \nb" and comes out as "a\nb\n".
        std::size_t last = end;
        while (last > start && (lines[last - 1] == ' ' || lines[last - 1] == '\t')) --last;
        out.append(lines, start, last - start).push_back('\n');
        // When the text ends in "\n", start reaches its size here and the loop ends without adding
        // an empty line; an empty text gives an empty result.
        start = end + 1;
    }
    return out;
}

std::string TimeoutEntryText(std::int32_t number, std::string_view timeStamp) {
    std::string entry;
    AppendNumbered(entry, number, timeStamp);
    entry.append("\r\n超时");
    return entry;
}

std::string EntryWithLines(std::string entry, std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) {
        if (line.empty()) continue;
        entry += "\r\n";
        entry += line;
    }
    return entry;
}

}  // namespace msgtext
