#include "msgtext/MessageCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "msgtext/TextPieces.h"

namespace msgtext {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The white space "%X" skips; the space itself never reaches a pair.

// One pair read as "%X" would read the two bytes alone. Reading the pair
// in place with sscanf would run on into the following text.
std::optional<std::uint8_t> ConvertPair(char first, char second) {
    const int high = HexValue(first);
    if (high >= 0) {
        // "0x" is only a prefix with no digit after it.
        if (first == '0' && (second == 'x' || second == 'X')) return std::nullopt;
        const int low = HexValue(second);
        return static_cast<std::uint8_t>(low >= 0 ? high * 16 + low : high);
    }
    const int digit = HexValue(second);
    if (digit < 0) return std::nullopt;
    if (first == '-') return static_cast<std::uint8_t>(-digit);
    if (first == '+' || IsBlank(first)) return static_cast<std::uint8_t>(digit);
    return std::nullopt;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

struct Span {
    std::size_t begin;
    std::size_t end;
};

// The UTF-8 sequence the byte at `pos` belongs to; the byte alone when it
// belongs to none (a stray or cut-off sequence). Looks no further than `text` reaches.
Span CharacterAt(std::string_view text, std::size_t pos) {
    for (std::size_t back = 0; back < 4 && back <= pos; ++back) {
        const std::size_t begin = pos - back;
        if (IsContinuation(text[begin])) continue;
        const std::size_t length = CharLength(text, begin);
        return length > back ? Span{begin, begin + length} : Span{pos, pos + 1};
    }
    return {pos, pos + 1};
}

void AppendHex(std::string& out, std::uint8_t byte) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

// The two byte tables of the table-driven Modbus CRC, indexed by
// (running low byte XOR data byte): the high and low byte of the reflected
// CRC-16 of that index.
struct CrcTables {
    std::array<std::uint8_t, 256> high{};
    std::array<std::uint8_t, 256> low{};
};

constexpr CrcTables MakeCrcTables() {
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
        t.high[i] = static_cast<std::uint8_t>(crc >> 8);
        t.low[i] = static_cast<std::uint8_t>(crc & 0xFFU);
    }
    return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

}  // namespace

ParseResult ParseHexText(std::string_view text, std::uint8_t* buffer, std::size_t capacity) {
    ParseResult result;
    if (capacity > 0) std::memset(buffer, 0, capacity);

    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c != ' ') compact.push_back(c);
    }
    if (compact.size() % 2 != 0) {
        result.error = ParseError::OddLength;
        return result;
    }
    const std::size_t pairs = compact.size() / 2;
    if (pairs > capacity) {
        result.error = ParseError::TooLong;
        return result;
    }
    for (std::size_t i = 0; i < compact.size(); i += 2) {
        const auto value = ConvertPair(compact[i], compact[i + 1]);
        if (!value) {
            result.error = ParseError::BadPair;
            // A pair may split a character; the box names the whole ones it
            // falls in, which the user can find in the text.
            const std::size_t begin = CharacterAt(compact, i).begin;
            const std::size_t end = CharacterAt(compact, i + 1).end;
            result.badPair = compact.substr(begin, end - begin);
            return result;
        }
        buffer[i / 2] = *value;
    }
    result.length = pairs;
    return result;
}

ParseResult ParseHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    // A text holds at most half as many pairs as it has characters.
    const std::size_t capacity = std::min(kSendBufferSize, text.size() / 2);
    bytes.resize(capacity);
    const ParseResult result = ParseHexText(text, bytes.data(), capacity);
    bytes.resize(result.error == ParseError::None ? result.length : 0);
    return result;
}

std::string WarningText(const ParseResult& result) {
    switch (result.error) {
        case ParseError::None: return {};
        case ParseError::OddLength: return "数据长度应为偶数个";
        case ParseError::BadPair: return "数据\"" + result.badPair + "\"不识别";
        case ParseError::TooLong: return "数据长度不能超过" + std::to_string(kSendBufferSize) + "个字节";
    }
    return {};
}

std::string TidyText(const std::uint8_t* data, std::size_t length) {
    std::string out;
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        AppendHex(out, data[i]);
        out.push_back(' ');
    }
    return out;
}

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t length) {
    std::uint8_t low = 0xFF;
    std::uint8_t high = 0xFF;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t index = low ^ data[i];
        low = high ^ kCrcTables.low[index];
        high = kCrcTables.high[index];
    }
    return static_cast<std::uint16_t>(high << 8 | low);
}

std::string Crc16Text(std::uint16_t crc) {
    std::string out;
    AppendHex(out, static_cast<std::uint8_t>(crc & 0xFF));
    AppendHex(out, static_cast<std::uint8_t>(crc >> 8));
    return out;
}

std::uint8_t Bcc(const std::uint8_t* data, std::size_t length) {
    std::uint8_t bcc = 0;
    for (std::size_t i = 0; i < length; ++i) bcc ^= data[i];
    return bcc;
}

std::string BccText(std::uint8_t bcc) {
    std::string out;
    AppendHex(out, bcc);
    return out;
}

bool EndsInCrc16(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length < 3) return false;
    const std::uint16_t crc = Crc16Modbus(data, length - 2);
    return data[length - 2] == (crc & 0xFF) && data[length - 1] == (crc >> 8);
}

ReplyCrc CheckReplyCrc(const std::uint8_t* frame, std::size_t frameLength, const std::uint8_t* reply,
                       std::size_t replyLength) {
    if (replyLength < 3 || !EndsInCrc16(frame, frameLength)) return ReplyCrc::NotChecked;
    return EndsInCrc16(reply, replyLength) ? ReplyCrc::Good : ReplyCrc::Bad;
}

}  // namespace msgtext
