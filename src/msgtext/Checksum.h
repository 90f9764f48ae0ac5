#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgtext/MessageCodec.h"

// The catalogue of named checksums a message can end in: the common CRCs by
// their parameters (the Rocksoft model the public CRC catalogue uses), and the
// plain sum, XOR and LRC bytes. Pure; built once, shared read-only by every
// thread.
namespace msgtext {

enum class ChecksumKind : std::uint8_t {
    Crc,  // polynomial division by `poly`, table-driven
    Sum,  // the bytes added modulo 2^width
    Xor,  // the bytes XORed together
};

// What a checksum computes. For a CRC, the Rocksoft model: `poly` in its
// normal (unreflected) form, `init` the register's value before the first
// byte, `refIn` each input byte taken low bit first, `refOut` the register
// reflected before `xorOut`. A sum or XOR starts from `init`; `negate` takes
// its two's complement (the LRC's); a CRC ignores it. Every result is then
// XORed with `xorOut` and cut to `width` bits.
struct ChecksumModel {
    ChecksumKind kind = ChecksumKind::Crc;
    int width = 8;  // bits, 1 to 32
    std::uint32_t poly = 0;
    std::uint32_t init = 0;
    bool refIn = false;
    bool refOut = false;
    std::uint32_t xorOut = 0;
    bool negate = false;
};

// How the bytes of a checksum wider than a byte go on the line.
enum class ByteOrder : std::uint8_t { LowFirst, HighFirst };

constexpr ByteOrder Opposite(ByteOrder order) {
    return order == ByteOrder::LowFirst ? ByteOrder::HighFirst : ByteOrder::LowFirst;
}

// One named checksum. A CRC reads a message eight bytes per step through
// eight 256-entry tables (8 KiB), built once at its first use from any
// thread: a program that uses one CRC of the catalogue builds that one's.
class Checksum {
public:
    // `model.width` outside 1..32 is taken as 32 bits, the most a value holds.
    Checksum(std::string entryName, std::vector<std::string> otherNames, const ChecksumModel& parameters,
             std::uint32_t checkValue, ByteOrder order);
    Checksum(Checksum&&) noexcept;
    Checksum& operator=(Checksum&&) noexcept;
    ~Checksum();

    const std::string& Name() const { return name; }
    // Other names the same checksum goes by, as the public catalogue and the
    // field write them.
    const std::vector<std::string>& Aliases() const { return aliases; }
    const ChecksumModel& Model() const { return model; }
    int Width() const { return model.width; }
    // Bytes it takes on the line.
    std::size_t Size() const { return static_cast<std::size_t>(model.width + 7) / 8; }
    // The published value over the ASCII bytes "123456789".
    std::uint32_t Check() const { return check; }
    ByteOrder UsualOrder() const { return usualOrder; }

    std::uint32_t Compute(const std::uint8_t* data, std::size_t length) const;

private:
    // tables[k][i]: the register's change for byte i followed by k zero bytes.
    using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
    struct LazyTables;

    std::uint32_t ComputeCrc(const std::uint8_t* data, std::size_t length) const;
    const CrcTables& Tables() const;

    std::string name;
    std::vector<std::string> aliases;
    ChecksumModel model;
    std::uint32_t check;
    ByteOrder usualOrder;
    std::uint32_t mask;
    std::unique_ptr<LazyTables> tables;  // a CRC's; none for the other kinds
};

// Every entry, in the order a list shows them: the CRCs by width, then the
// one-byte checks.
std::span<const Checksum> ChecksumCatalogue();

// The entry called `name` or one of its aliases, ASCII case ignored; null when
// none is.
const Checksum* FindChecksum(std::string_view name);

// The catalogue's CRC-16/MODBUS, the window's and the command line's default.
const Checksum& ModbusCrc();

// `value` as it goes on the line: checksum.Size() bytes (4 at most) in
// `order`, written to out[0..Size()). Returns Size().
std::size_t WireBytes(const Checksum& checksum, std::uint32_t value, ByteOrder order, std::uint8_t* out);

// Appends the checksum of `message`'s bytes to it, in `order`.
void AppendChecksum(std::vector<std::uint8_t>& message, const Checksum& checksum, ByteOrder order);
void AppendChecksum(std::vector<std::uint8_t>& message, const Checksum& checksum);

// The checksum of data[0..length) as the message text takes it: each byte on
// the line, in `order`, as "%.2X", with no space between.
std::string ChecksumText(const Checksum& checksum, const std::uint8_t* data, std::size_t length, ByteOrder order);

// True when the bytes are a message of at least one byte followed by its
// checksum in `order`.
bool EndsInChecksum(const std::uint8_t* data, std::size_t length, const Checksum& checksum, ByteOrder order);

// How the checksum of a reply came out: a frame that ends in its own
// `checksum` (in `order`) asks every reply longer than the checksum to end in
// its own too; replies to other frames, and shorter replies, are not checked.
ReplyCrc CheckReplyChecksum(const std::uint8_t* frame, std::size_t frameLength, const std::uint8_t* reply,
                            std::size_t replyLength, const Checksum& checksum, ByteOrder order);

// The catalogue as the command line lists it, one line per entry: name,
// width in bits, check value in hex, usual byte order ("LE" low byte first,
// "BE" high byte first, "-" for one byte) and aliases, in aligned columns.
std::string ChecksumListText();

}  // namespace msgtext
