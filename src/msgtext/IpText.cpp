/*
 * Converts between IPv4 numbers and dotted text in two byte orders. IpToText and TextToIp put the
 * least significant byte first; HostOrderIpText and DottedIp put the most significant byte first.
 * Within each pair, one reads back a valid value the other writes.
 */
#include "msgtext/IpText.h"

#include <vector>

#include "msgtext/TextPieces.h"

namespace msgtext {

std::string IpToText(std::uint32_t value) {
    return std::to_string(value & 0xFF) + "." + std::to_string((value >> 8) & 0xFF) + "." +
        std::to_string((value >> 16) & 0xFF) + "." + std::to_string((value >> 24) & 0xFF);
}

std::string HostOrderIpText(std::uint32_t value) {
    return std::to_string((value >> 24) & 0xFF) + "." + std::to_string((value >> 16) & 0xFF) + "." +
        std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

bool TextToIp(std::string_view text, std::uint32_t& value) {
    std::vector<std::string> pieces;
    // SplitText drops empty runs, so "1..2.3.4" still gives four pieces.
    SplitText(text, ".", pieces);
    if (pieces.size() != 4) return false;
    std::uint32_t result = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto byte = static_cast<std::uint32_t>(TextToInt(pieces[k])) & 0xFFU;
        result |= byte << (8 * k);
    }
    value = result;
    return true;
}

std::optional<std::uint32_t> DottedIp(std::string_view text) {
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // An empty part (a leading, doubled or trailing dot), a part of four or more digits, or a
        // fifth part is refused before its digits are read.
        if (part.empty() || part.size() > 3 || ++parts > 4) return std::nullopt;
        std::uint32_t number = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (number > 255) return std::nullopt;
        value = value << 8 | number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts != 4) return std::nullopt;
    return value;
}

}  // namespace msgtext
