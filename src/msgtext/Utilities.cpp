/*
 * Small stateless text helpers: splitting on a set of delimiter characters, lenient integer and
 * IPv4 parsing, dotted-address printing, version and timestamp text, and serial port listing.
 * TextToIp builds on SplitText and TextToInt. Splitting and delimiter matching both step through
 * UTF-8 text one character at a time using CharLength.
 */
#include "msgtext/Utilities.h"

#include <cstdio>

#include "platform/SerialDevices.h"

namespace msgtext {

namespace {

// Length of the UTF-8 character starting at text[i]; a byte that does not
// begin a complete, well-formed sequence counts as one character.
std::size_t CharLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // C2–DF starts a two-byte sequence, E0–EF three and F0–F4 four; any other lead byte, including
    // a stray continuation byte, stays one byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // A sequence cut off by the end of the text, such as a lone C3 as the last byte, counts as one
    // byte, so callers still advance.
    if (length == 1 || i + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

bool IsDelimiter(std::string_view character, std::string_view delimiters) {
    // Delimiters are a set of characters, not one string: ",;" matches either, and a multi-byte
    // delimiter matches only the whole character.
    for (std::size_t i = 0; i < delimiters.size();) {
        const std::size_t n = CharLength(delimiters, i);
        if (delimiters.substr(i, n) == character) return true;
        i += n;
    }
    return false;
}

}  // namespace

std::optional<ProductVersion> ProgramVersion() {
    return ProductVersion{OVELIN_VERSION_MAJOR, OVELIN_VERSION_MINOR, OVELIN_VERSION_PATCH, OVELIN_VERSION_TWEAK};
}

std::string VersionText(int index, const std::optional<ProductVersion>& version) {
    std::string first = "1";
    std::string second = "0";
    std::string third = "0";
    // The 1, 0, 0 defaults apply only when the caller passes an empty optional; the fourth number
    // is never used.
    if (version) {
        first = std::to_string(version->first);
        second = std::to_string(version->second);
        third = std::to_string(version->third);
    }
    switch (index) {
        case 0: return first + "." + second + "." + third;
        case 1: return first;
        case 2: return second;
        case 3: return third;
        default: return {};
    }
}

std::string VersionText(int index) { return VersionText(index, ProgramVersion()); }

void SplitText(std::string_view text, std::string_view delimiters, std::vector<std::string>& pieces) {
    pieces.clear();
    std::size_t i = 0;
    // Leading, trailing and repeated delimiters give no empty pieces: "a,,b," split on "," yields
    // "a" and "b".
    while (i < text.size()) {
        std::size_t n = CharLength(text, i);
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
    // Leading whitespace and one sign are accepted, and parsing stops at the first non-digit, so
    // "12ab" gives 12 and "" gives 0.
    while (
        i < text.size() &&
        (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\v' || text[i] == '\f' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    // Digits accumulate in unsigned arithmetic, so a value beyond 32 bits wraps modulo 2^32 rather
    // than overflowing.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10U + static_cast<std::uint32_t>(text[i] - '0');
    // Negation is also unsigned: "-5" gives 0xFFFFFFFB, which the cast returns as -5.
    if (negative) value = 0U - value;
    return static_cast<std::int32_t>(value);
}

std::string IpToText(std::uint32_t value) {
    return std::to_string(value & 0xFF) + "." + std::to_string((value >> 8) & 0xFF) + "." +
        std::to_string((value >> 16) & 0xFF) + "." + std::to_string((value >> 24) & 0xFF);
}

bool TextToIp(std::string_view text, std::uint32_t& value) {
    std::vector<std::string> pieces;
    SplitText(text, ".", pieces);
    // SplitText drops empty pieces, so "1..2.3.4" still counts as four parts; on failure `value`
    // is left untouched.
    if (pieces.size() != 4) return false;
    std::uint32_t result = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        // Each piece keeps only its low 8 bits, so "256" contributes 0, as does a non-numeric
        // piece.
        const auto byte = static_cast<std::uint32_t>(TextToInt(pieces[k])) & 0xFFU;
        result |= byte << (8 * k);
    }
    value = result;
    return true;
}

std::string TimeStampText(const platform::LocalTime& time) {
    char text[128];
    std::snprintf(text, sizeof text, "%.4d/%.2d/%.2d %.2d:%.2d:%.2d (%.3d)", time.year, time.month, time.day, time.hour,
                  time.minute, time.second, time.millisecond);
    return text;
}

std::string TimeStampText() { return TimeStampText(platform::ReadLocalTime()); }

// The defaults are the sysfs tty class and /dev; `ports` is replaced, not appended to.
void ListSerialPorts(std::vector<std::string>& ports) { ListSerialPorts(ports, "/sys/class/tty", "/dev"); }

void ListSerialPorts(std::vector<std::string>& ports, const std::string& sysClassTty, const std::string& devDir) {
    ports = platform::ListSerialDevices(sysClassTty, devDir);
}

}  // namespace msgtext
