#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modbus/Functions.h"

// One Modbus request or reply, RTU or TCP, taken apart into its fields and
// told in one line of plain words. Pure: no toolkit types, no state.
namespace modbus {

enum class FrameKind { Request, Reply, ExceptionReply };

enum class LengthFault {
    None,
    TooShort,   // fewer bytes than the function's frame needs: nothing past the function code is read
    TooLong,    // bytes after the end the frame's own counts give
    ByteCount,  // a byte count that does not fit the count beside it, or half a register
};

// Why a reply does not answer the request given with it; the first one
// found, in this order.
enum class Mismatch {
    None,
    TransactionId,  // Modbus TCP
    Unit,
    Function,
    Length,  // a read reply with another byte count, or another length than the request asks
    Echo,    // a write reply that does not repeat the request's address, value or count
};

struct DecodedFrame {
    Framing framing = Framing::Rtu;
    FrameKind kind = FrameKind::Request;

    // Modbus TCP only: the MBAP header.
    std::uint16_t transactionId = 0;
    bool protocolIdNotZero = false;
    bool mbapLengthWrong = false;  // its length field is not the frame's
    // RTU only.
    bool crcWrong = false;

    std::optional<std::uint8_t> unit;      // absent in a frame too short to hold it
    std::optional<std::uint8_t> function;  // without the exception bit
    bool knownFunction = false;            // one FindFunction names
    std::uint8_t exceptionCode = 0;        // ExceptionReply

    // Where reading or writing starts and how many items: the request's own,
    // and a read reply's from the request it answers. For 0x17 the read half.
    std::optional<std::uint16_t> address;
    std::optional<std::uint16_t> count;
    // The write half of 0x17.
    std::optional<std::uint16_t> writeAddress;
    std::optional<std::uint16_t> writeCount;
    // 0x05 and 0x06 (request or echo): the value field.
    std::optional<std::uint16_t> value;
    // Registers read (0x03, 0x04, 0x17 replies) or written (0x10, 0x17 requests).
    std::vector<std::uint16_t> registers;
    // Coils or inputs read (0x01, 0x02 replies; as many as the request asked
    // when it is given) or written (0x0F requests): 0 or 1 each.
    std::vector<std::uint8_t> bits;
    // The bytes after the function code of the functions not taken apart further.
    std::vector<std::uint8_t> data;

    LengthFault length = LengthFault::None;
    // A request for more items than its function allows (the read half for 0x17).
    std::optional<std::uint16_t> countLimit;
    std::optional<std::uint16_t> writeCountLimit;
    Mismatch mismatch = Mismatch::None;
};

// `frame` as a request.
DecodedFrame DecodeRequest(Framing framing, std::span<const std::uint8_t> frame);

// `frame` as a reply. Given the request it answers (same framing), the reply
// is checked against it and a read reply's items get the request's address
// and count; a request that is not a well-formed Modbus request is ignored.
DecodedFrame DecodeReply(Framing framing, std::span<const std::uint8_t> frame,
                         std::span<const std::uint8_t> request = {});

// The one line that tells the frame, in Chinese or English.
std::string DescribeFrame(const DecodedFrame& frame, Language language = Language::Chinese);

}  // namespace modbus
