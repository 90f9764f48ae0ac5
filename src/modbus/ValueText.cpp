/*
 * Reads the numbers a user types into a request. ParseNumber turns one decimal or 0x-prefixed
 * token into a signed 64-bit value. ParseValues splits a list on commas and blanks and reads each
 * piece by its kind: Word pieces go through ParseNumber, Int32 pieces through ParseNumber and
 * SplitUint32, and Float pieces through ParseFloat and SplitFloat. The first piece that cannot be
 * read stops the list, and the values read before it stay in the result.
 */
#include "modbus/ValueText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace modbus {

namespace {

// The Int32 bounds accept both the signed and the unsigned reading of 32 bits, so -1 and
// 4294967295 both pass and both become the bits 0xFFFFFFFF.
constexpr std::int64_t kMinInt32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxUint32 = std::numeric_limits<std::uint32_t>::max();

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A piece is kept only when i has moved past start, so consecutive separators give no empty piece.
// The loop runs to i == size so that the last piece is flushed: "1,, 2" gives "1" and "2".
std::vector<std::string_view> Pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',' && text[i] != ' ' && text[i] != '\t') continue;
        if (i > start) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

// A float as the user wrote it, finite and within single precision.
std::optional<float> ParseFloat(std::string_view text) {
    // Reading into a double lets the test against the float maximum refuse values too large for
    // single precision; "inf" and "nan", which from_chars accepts, are refused by isfinite.
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at != end || !std::isfinite(value) ||
        std::fabs(value) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

}  // namespace

std::optional<std::int64_t> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    int base = 10;
    // The prefix needs at least one digit after it. A bare "0x" stays base 10, where from_chars
    // stops after the 0 and the at != end test refuses it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // from_chars would take a second sign.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, magnitude, base);
    if (ec != std::errc() || at != end) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // A negative number may reach one past the int64 maximum. "-9223372036854775808" has magnitude
    // kMax + 1 and returns the int64 minimum, which negating a positive int64 could not produce.
    if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
    if (negative)
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

ParsedValues ParseValues(std::string_view text, ValueKind kind, WordOrder order, Language language) {
    const bool english = language == Language::English;
    ParsedValues out;
    std::size_t place = 0;
    for (const std::string_view piece : Pieces(text)) {
        ++place;
        // Places count from 1 in the messages, with the piece's own text quoted beside its place.
        const std::string number = std::to_string(place);
        const std::string shown(piece);
        std::optional<std::array<std::uint16_t, 2>> pair;
        if (kind == ValueKind::Float) {
            if (const std::optional<float> value = ParseFloat(piece)) pair = SplitFloat(*value, order);
            if (!pair) {
                out.error = english ? "value " + number + " (" + shown + ") is not a number"
                                    : "第 " + number + " 个值“" + shown + "”不是数";
                return out;
            }
        } else {
            const std::optional<std::int64_t> value = ParseNumber(piece);
            if (!value) {
                out.error = english ? "value " + number + " (" + shown + ") is not a decimal or 0x hex number"
                                    : "第 " + number + " 个值“" + shown + "”不是十进制数或 0x 开头的十六进制数";
                return out;
            }
            // No range check is made here for Word values; each one goes out as read, as one
            // register or coil.
            if (kind == ValueKind::Word) {
                out.values.push_back(*value);
                continue;
            }
            if (*value < kMinInt32 || *value > kMaxUint32) {
                out.error = english ? "value " + number + " (" + shown + ") is not within -2147483648 to 4294967295"
                                    : "第 " + number + " 个值“" + shown + "”不在 -2147483648 到 4294967295 之间";
                return out;
            }
            // The cast keeps the two's complement bits, so -2 becomes 0xFFFFFFFE before it is
            // split into two registers.
            pair = SplitUint32(static_cast<std::uint32_t>(*value), order);
        }
        out.values.push_back((*pair)[0]);
        out.values.push_back((*pair)[1]);
    }
    return out;
}

}  // namespace modbus
