/*
 * Reads UTF-8 text one character at a time. CharLength measures a character, and SplitText and
 * IsDelimiter use it so that delimiters match only whole characters. TextToInt reads a leading
 * decimal integer.
 */
#include "msgtext/TextPieces.h"

namespace msgtext {

std::size_t CharLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // Leads C0, C1 and F5 to FF, like continuation bytes, begin no sequence. E4 B8 AD measures 3,
    // while E4 B8 at the end of the text measures 1.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 1 || i + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

namespace {

bool IsDelimiter(std::string_view character, std::string_view delimiters) {
    for (std::size_t i = 0; i < delimiters.size();) {
        const std::size_t n = CharLength(delimiters, i);
        // Compares one delimiter character at a time, so a byte that is only part of a multi-byte
        // delimiter never matches.
        if (delimiters.substr(i, n) == character) return true;
        i += n;
    }
    return false;
}

}  // namespace

void SplitText(std::string_view text, std::string_view delimiters, std::vector<std::string>& pieces) {
    pieces.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = CharLength(text, i);
        // A run of delimiters is skipped whole, so no piece is ever empty.
        if (IsDelimiter(text.substr(i, n), delimiters)) {
            i += n;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size()) {
            n = CharLength(text, i);
            if (IsDelimiter(text.substr(i, n), delimiters)) break;
            i += n;
        }
        pieces.emplace_back(text.substr(start, i - start));
    }
}

std::int32_t TextToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10U + static_cast<std::uint32_t>(text[i] - '0');
    // Negation and overflow wrap in unsigned arithmetic: "-5" gives 0 - 5 = 0xFFFFFFFB, which
    // casts back to -5.
    if (negative) value = 0U - value;
    return static_cast<std::int32_t>(value);
}

}  // namespace msgtext
