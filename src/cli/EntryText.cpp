/*
 * Builds the reply view's two entry texts for the command line: a received frame as a numbered
 * header plus a hex or raw-text body, and a timeout as a numbered stamp.
 */
#include "cli/EntryText.h"

#include "msgtext/MessageCodec.h"

namespace cli {

std::string ReceiveEntryText(std::uint64_t number, const std::string& timeStamp, const std::uint8_t* data,
                             std::int32_t length, const std::string& sourceText, bool asText) {
    std::string body;
    // No data or a length of zero or less leaves the body empty, while the header still prints the
    // length as given.
    if (length > 0 && data != nullptr) {
        const auto count = static_cast<std::size_t>(length);
        if (!asText) {
            body = msgtext::TidyText(data, count);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                if (data[i] != 0) body.push_back(static_cast<char>(data[i]));
            }
        }
    }
    return "(" + std::to_string(number) + ") " + timeStamp + "    字节数: " + std::to_string(length) + "  " +
        sourceText + "\r\n" + body;
}

std::string TimeoutEntryText(std::uint64_t number, const std::string& timeStamp) {
    return "(" + std::to_string(number) + ") " + timeStamp + "\r\n超时";
}

}  // namespace cli
