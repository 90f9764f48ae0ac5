#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The message text: hexadecimal digit pairs the user types, and the check
// values appended to it. Pure functions; the dialog shows the warnings.
namespace msgtext {

// Size of the main window's send buffer.
inline constexpr std::size_t kSendBufferSize = 64000;

enum class ParseError { None, OddLength, BadPair, TooLong };

struct ParseResult {
    ParseError error = ParseError::None;
    std::size_t length = 0;  // bytes written on success, 0 otherwise
    // The refused pair as the user typed it (BadPair), widened to the whole
    // UTF-8 characters its two bytes belong to.
    std::string badPair;
};

// Removes the spaces (byte 0x20 only; tabs and line breaks stay), checks for
// an even length and converts each two-byte pair the way "%X" would read the
// pair alone: white space, an optional sign and an optional 0x skipped, then
// the hex digits; a pair with no digit is refused. Results go to
// buffer[0..capacity).
//
// The buffer is zeroed first. On BadPair it holds the pairs converted before
// the refused one. A text of more pairs than `capacity` is refused whole
// (TooLong) with the buffer left zeroed; nothing is ever written past it.
ParseResult ParseHexText(std::string_view text, std::uint8_t* buffer, std::size_t capacity);

// The same into `bytes`, which ends as long as the message (empty on an
// error); a message of more than kSendBufferSize bytes is TooLong. Only what
// the text can hold is set aside, not the whole send buffer.
ParseResult ParseHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes);

// The text of the warning box for a failed parse; empty for success.
std::string WarningText(const ParseResult& result);

// Each byte as "%.2X " (two upper-case digits and a space, the last included).
std::string TidyText(const std::uint8_t* data, std::size_t length);

// CRC-16/MODBUS: reflected polynomial 0xA001, initial 0xFFFF, no final XOR.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t length);

// The CRC as sent on the line: low-order byte first ("%.2X%.2X").
std::string Crc16Text(std::uint16_t crc);

// Block check character: XOR of all bytes, starting from 0.
std::uint8_t Bcc(const std::uint8_t* data, std::size_t length);

// "%.2X"
std::string BccText(std::uint8_t bcc);

// True when the bytes are a message of at least one byte followed by its
// CRC-16/MODBUS, low-order byte first (as AppendCrc16 leaves it).
bool EndsInCrc16(const std::uint8_t* data, std::size_t length);

// How the CRC of a reply came out: a frame that ends in its own CRC asks
// every reply of three bytes or more to end in its own CRC too; replies to
// other frames, and shorter replies, are not checked.
enum class ReplyCrc { NotChecked, Good, Bad };
ReplyCrc CheckReplyCrc(const std::uint8_t* frame, std::size_t frameLength, const std::uint8_t* reply,
                       std::size_t replyLength);

}  // namespace msgtext
