// Feeds arbitrary text to the message parser and checks what must hold for
// every input: nothing written outside the buffer (the buffer is exactly
// `capacity` bytes on the heap, so ASan sees any overrun), a success that
// matches the pair count, and a tidy text that parses back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "msgtext/MessageCodec.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::size_t NonSpaceBytes(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += c != ' ';
    return n;
}

std::string Compact(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the capacity: small ones (often below the text's
    // pair count), or the real send buffer.
    const std::size_t capacity = data[0] == 0xFF ? msgtext::kSendBufferSize : data[0] % 48;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    auto buffer = std::make_unique<std::uint8_t[]>(capacity == 0 ? 1 : capacity);
    const msgtext::ParseResult r = msgtext::ParseHexText(text, buffer.get(), capacity);
    const std::size_t bytes = NonSpaceBytes(text);
    const std::size_t pairs = bytes / 2;
    Check((bytes % 2 == 1) == (r.error == msgtext::ParseError::OddLength));

    switch (r.error) {
        case msgtext::ParseError::None: {
            Check(r.length == pairs && r.length <= capacity && r.badPair.empty());
            const std::string tidy = msgtext::TidyText(buffer.get(), r.length);
            Check(tidy.size() == 3 * r.length);
            auto again = std::make_unique<std::uint8_t[]>(capacity == 0 ? 1 : capacity);
            const msgtext::ParseResult r2 = msgtext::ParseHexText(tidy, again.get(), capacity);
            Check(r2.error == msgtext::ParseError::None && r2.length == r.length);
            for (std::size_t i = 0; i < r.length; ++i) Check(again[i] == buffer[i]);
            for (std::size_t i = r.length; i < capacity; ++i) Check(buffer[i] == 0);
            // The check values must not depend on anything past the length.
            Check(msgtext::Crc16Text(msgtext::Crc16Modbus(buffer.get(), r.length)).size() == 4);
            Check(msgtext::BccText(msgtext::Bcc(buffer.get(), r.length)).size() == 2);
            break;
        }
        case msgtext::ParseError::OddLength: Check(r.length == 0); break;
        case msgtext::ParseError::TooLong:
            Check(pairs > capacity && r.length == 0);
            for (std::size_t i = 0; i < capacity; ++i) Check(buffer[i] == 0);
            break;
        case msgtext::ParseError::BadPair:
            // The pair, widened to whole characters: at most two of four bytes.
            Check(r.badPair.size() >= 2 && r.badPair.size() <= 8 && r.length == 0 && pairs <= capacity);
            Check(Compact(text).find(r.badPair) != std::string::npos);
            Check(msgtext::WarningText(r).find(r.badPair) != std::string::npos);
            break;
    }
    Check(r.error == msgtext::ParseError::None || !msgtext::WarningText(r).empty());
    return 0;
}
