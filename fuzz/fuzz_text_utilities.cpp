// Round trips and invariants of the address helpers on arbitrary text.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "msgtext/Utilities.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // First byte: how many of the following bytes form the delimiter set.
    const std::size_t delimiterBytes = std::min<std::size_t>(data[0] % 4, size - 1);
    const std::string_view delimiters(reinterpret_cast<const char*>(data + 1), delimiterBytes);
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + delimiterBytes), size - 1 - delimiterBytes);

    std::vector<std::string> pieces{"stale"};
    msgtext::SplitText(text, delimiters, pieces);
    // Pieces are non-empty, appear in order in the text, and never start or
    // end with a byte of an ASCII delimiter.
    std::size_t from = 0;
    for (const std::string& piece : pieces) {
        Check(!piece.empty());
        const std::size_t at = text.find(piece, from);
        Check(at != std::string_view::npos);
        from = at + piece.size();
        for (char d : delimiters) {
            if (static_cast<unsigned char>(d) < 0x80) Check(piece.find(d) == std::string::npos);
        }
    }
    if (delimiters.empty()) Check(text.empty() ? pieces.empty() : pieces.size() == 1 && pieces[0] == text);

    // Text to address: accepted exactly when there are four dotted pieces,
    // and the dotted text of the result reads back to the same value.
    std::vector<std::string> dotted;
    msgtext::SplitText(text, ".", dotted);
    std::uint32_t value = 0x5A5A5A5A;
    const bool ok = msgtext::TextToIp(text, value);
    Check(ok == (dotted.size() == 4));
    if (ok) {
        std::uint32_t back = 0;
        Check(msgtext::TextToIp(msgtext::IpToText(value), back) && back == value);
    } else {
        Check(value == 0x5A5A5A5A);
    }

    // Address to text and back, for a value taken from the input.
    if (size >= 4) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, data + size - 4, 4);
        const std::string rawText = msgtext::IpToText(raw);
        std::uint32_t back = ~raw;
        Check(msgtext::TextToIp(rawText, back) && back == raw);
        Check(rawText.size() >= 7 && rawText.size() <= 15);
    }

    // The integer reading agrees with strtol wherever that is defined.
    const std::string terminated(text);
    if (terminated.find('\0') == std::string::npos) {
        errno = 0;
        const long expected = std::strtol(terminated.c_str(), nullptr, 10);
        if (errno == 0 && expected >= INT32_MIN && expected <= INT32_MAX) Check(msgtext::TextToInt(text) == expected);
    }
    return 0;
}
