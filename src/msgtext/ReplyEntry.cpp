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
            if (byte != 0) entry.push_back(static_cast<char>(byte));
        }
    }
    return entry;
}

std::string TimeoutEntryText(std::int32_t number, std::string_view timeStamp) {
    std::string entry;
    AppendNumbered(entry, number, timeStamp);
    entry.append("\r\n超时");
    return entry;
}

}  // namespace msgtext
