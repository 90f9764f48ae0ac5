#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/Functions.h"

// Where a Modbus frame ends, by Modbus rules rather than by a quiet gap on
// the line: an RTU reply by what its request asked for, a Modbus TCP frame
// by the length in its MBAP header.
namespace modbus {

enum class FrameEnd {
    NeedMore,   // not complete yet: keep reading
    Complete,   // the frame is the first `length` bytes
    NotModbus,  // these bytes break the rules: end the frame the way one ends without them
};

struct FrameProgress {
    FrameEnd end = FrameEnd::NeedMore;
    std::size_t length = 0;  // Complete only

    bool operator==(const FrameProgress&) const = default;
};

// What the framing of a reply needs to know of the RTU request it answers.
struct RtuRequest {
    std::uint8_t unit = 0;
    std::uint8_t function = 0;
    std::size_t pduLength = 0;  // function code to the last data byte
};

// The request when `sent` is one: a unit, a function code Modbus defines,
// exactly as many bytes as that function's request takes, and its own
// CRC-16/MODBUS, low byte first. nullopt for anything else.
std::optional<RtuRequest> RtuRequestOf(std::span<const std::uint8_t> sent);

// How far the reply received so far has come. Complete as soon as it is
// as long as Modbus makes it (an exception 5 bytes; a read reply 5 bytes and
// its byte count; a write echo 8 bytes) and ends in a CRC that holds.
// NotModbus when the bytes cannot be that reply: another unit, another
// function, more bytes than the length, a CRC that does not hold at the
// length, a reply longer than an RTU frame can be, a broadcast (unit 0,
// which no one answers) or a function whose reply does not tell its length.
// The caller ends a NotModbus reply, and a NeedMore one that stops short, by
// the quiet gap as before.
FrameProgress RtuReplyProgress(const RtuRequest& request, std::span<const std::uint8_t> received);

// How far an RTU request received so far has come, for the side that
// answers requests. Complete as soon as it is as long as its function's
// request (a fixed size, or the byte count it carries) and ends in a CRC
// that holds; what follows is the next request's start. A function whose
// request does not tell its length (diagnostics, the encapsulated
// interface) is complete at the first length past its shortest where the
// CRC holds. Any unit, broadcast included. NotModbus for a function code
// Modbus does not define (a user-defined one, say), a CRC that does not hold
// at the length, or none within the longest RTU frame: the caller ends such
// a frame by the quiet gap.
FrameProgress RtuRequestProgress(std::span<const std::uint8_t> received);

// The quiet time that parts two RTU frames: 3.5 characters of
// `bitsPerCharacter` (start, data, parity and stop bits) at `baudRate`,
// rounded up to the microsecond; above 19200 baud the fixed 1750 µs Modbus
// sets instead. Zero for a rate that is not positive.
std::chrono::microseconds InterFrameGap(int baudRate, int bitsPerCharacter);

// The first Modbus TCP frame (ADU) in `buffer`, which holds a stream's bytes
// from a frame's start: Complete with its length from the MBAP header, so
// that what follows is the next frame's start. NotModbus when the protocol
// id is not 0 or the length field is below 2 or would make the frame longer
// than 260 bytes, so no garbage can make the reader wait.
FrameProgress MbapFrameProgress(std::span<const std::uint8_t> buffer);

// The most a Modbus TCP frame carries behind the six bytes of transaction
// id, protocol id and length: the unit and a PDU of 253 bytes.
inline constexpr std::size_t kMaxMbapUnitAndPdu = kMaxTcpLength - 6;

// Whether a unit and PDU of this length makes a Modbus TCP frame: a unit
// and a function code at least, kMaxMbapUnitAndPdu at most.
bool FitsMbapFrame(std::size_t unitAndPduLength);

// A Modbus TCP frame of the unit and PDU: the MBAP header (transaction id,
// protocol id 0, length) in front. nullopt when `unitAndPdu` holds no
// function code or makes a frame longer than 260 bytes.
std::optional<std::vector<std::uint8_t>> WithMbapHeader(std::uint16_t transactionId,
                                                        std::span<const std::uint8_t> unitAndPdu);

}  // namespace modbus
