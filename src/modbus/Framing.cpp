/*
 * Finds where Modbus frames end without waiting for a quiet gap. RTU frames end at the length
 * their function's PDU shape gives plus a CRC-16 that holds, and Modbus TCP frames end at the MBAP
 * length field. A caller turns the request it sent into an RtuRequest once, then passes the whole
 * growing buffer, from the frame's start, to a progress function after each read until the result
 * is no longer NeedMore. Nothing is kept between calls. The file also builds MBAP headers and
 * works out the RTU inter-frame gap.
 */
#include "modbus/Framing.h"

#include "modbus/Functions.h"
#include "msgtext/MessageCodec.h"

#include <algorithm>

namespace modbus {

namespace {

constexpr std::size_t kCrcLength = 2;
constexpr FrameProgress kNeedMore{FrameEnd::NeedMore, 0};
constexpr FrameProgress kNotModbus{FrameEnd::NotModbus, 0};

}  // namespace

std::optional<RtuRequest> RtuRequestOf(std::span<const std::uint8_t> sent) {
    if (sent.size() < 1 + 1 + kCrcLength || sent.size() > kMaxRtuLength) return std::nullopt;
    if (!msgtext::EndsInCrc16(sent.data(), sent.size())) return std::nullopt;
    const FunctionInfo* info = FindFunction(sent[1]);
    if (info == nullptr) return std::nullopt;
    // The PDU runs from the function code to just before the CRC: for an 8-byte read request it is
    // bytes 1 to 5, five bytes, matching the Fixed 5 shape.
    const std::span<const std::uint8_t> pdu = sent.subspan(1, sent.size() - 1 - kCrcLength);
    const std::optional<std::size_t> length = PduLength(info->request, pdu);
    if (!length || *length != pdu.size()) return std::nullopt;
    return RtuRequest{sent[0], sent[1], pdu.size()};
}

FrameProgress RtuReplyProgress(const RtuRequest& request, std::span<const std::uint8_t> received) {
    if (received.empty()) return kNeedMore;
    // A broadcast (unit 0) gets no reply, so anything received after one is never framed by these
    // rules.
    if (request.unit == 0 || received[0] != request.unit) return kNotModbus;
    if (received.size() < 2) return kNeedMore;

    const FunctionInfo* info = FindFunction(request.function);
    if (info == nullptr) return kNotModbus;
    std::size_t pduLength = 0;
    // An exception reply is the function code with the top bit set plus one exception code, so its
    // frame is 1 + 2 + 2 = 5 bytes.
    if (received[1] == (request.function | fc::kExceptionBit)) {
        pduLength = 2;
    } else if (received[1] == request.function) {
        const std::optional<std::size_t> length = PduLength(info->reply, received.subspan(1), request.pduLength);
        // A shape that can never tell its length gives up at once, so the caller falls back to the
        // gap; any other nullopt means the byte count has not arrived yet.
        if (!length) return info->reply.form == PduForm::Untold ? kNotModbus : kNeedMore;
        pduLength = *length;
    } else {
        return kNotModbus;
    }

    // Example: a read holding registers reply with byte count 4 gives a PDU of 1 + 1 + 4 = 6, so
    // the frame is 1 + 6 + 2 = 9 bytes.
    const std::size_t frameLength = 1 + pduLength + kCrcLength;
    if (frameLength > kMaxRtuLength) return kNotModbus;
    if (received.size() < frameLength) return kNeedMore;
    if (received.size() > frameLength) return kNotModbus;
    if (!msgtext::EndsInCrc16(received.data(), frameLength)) return kNotModbus;
    return {FrameEnd::Complete, frameLength};
}

FrameProgress RtuRequestProgress(std::span<const std::uint8_t> received) {
    if (received.size() < 2) return kNeedMore;
    const FunctionInfo* info = FindFunction(received[1]);
    if (info == nullptr) return kNotModbus;
    if (info->request.form == PduForm::AtLeast) {
        // A CRC that holds by chance ends such a request early, at one
        // length in 65536.
        const std::size_t last = std::min(received.size(), kMaxRtuLength);
        // The search starts at the shortest frame the function allows, such as 1 + 3 + 2 = 6 bytes
        // for diagnostics, and is repeated from there on every call.
        for (std::size_t n = 1 + info->request.size + kCrcLength; n <= last; ++n) {
            if (msgtext::EndsInCrc16(received.data(), n)) return {FrameEnd::Complete, n};
        }
        return received.size() >= kMaxRtuLength ? kNotModbus : kNeedMore;
    }
    const std::optional<std::size_t> pduLength = PduLength(info->request, received.subspan(1));
    if (!pduLength) return kNeedMore;
    const std::size_t frameLength = 1 + *pduLength + kCrcLength;
    if (frameLength > kMaxRtuLength) return kNotModbus;
    // Unlike a reply, bytes past frameLength are left for the next request, so there is no check
    // for too many.
    if (received.size() < frameLength) return kNeedMore;
    if (!msgtext::EndsInCrc16(received.data(), frameLength)) return kNotModbus;
    return {FrameEnd::Complete, frameLength};
}

std::chrono::microseconds InterFrameGap(int baudRate, int bitsPerCharacter) {
    if (baudRate <= 0) return {};
    // Example: at 9600 baud and 11 bits per character, 77000000 over 19200 is 4010.4, rounded up
    // to 4011 µs.
    if (baudRate > 19200) return std::chrono::microseconds(1750);
    // 3.5 characters = 7 half characters, in whole microseconds rounded up.
    const std::int64_t halfBits = 7LL * bitsPerCharacter * 1000000;
    const std::int64_t twiceRate = 2LL * baudRate;
    return std::chrono::microseconds((halfBits + twiceRate - 1) / twiceRate);
}

FrameProgress MbapFrameProgress(std::span<const std::uint8_t> buffer) {
    // Transaction id (2), protocol id (2), length (2) of the unit and PDU.
    if (buffer.size() >= 3 && buffer[2] != 0) return {FrameEnd::NotModbus, 0};
    if (buffer.size() >= 4 && buffer[3] != 0) return {FrameEnd::NotModbus, 0};
    if (buffer.size() < 6) return {FrameEnd::NeedMore, 0};
    const std::size_t following = std::size_t{buffer[4]} << 8 | buffer[5];
    const std::size_t frameLength = 6 + following;
    // At least the unit and a function code.
    if (following < 2 || frameLength > kMaxTcpLength) return {FrameEnd::NotModbus, 0};
    if (buffer.size() < frameLength) return {FrameEnd::NeedMore, 0};
    return {FrameEnd::Complete, frameLength};
}

bool FitsMbapFrame(std::size_t unitAndPduLength) {
    return unitAndPduLength >= 2 && unitAndPduLength <= kMaxMbapUnitAndPdu;
}

std::optional<std::vector<std::uint8_t>> WithMbapHeader(std::uint16_t transactionId,
                                                        std::span<const std::uint8_t> unitAndPdu) {
    // The cap of 254 keeps the length within the low header byte, which is why the high length
    // byte is written as 0.
    if (!FitsMbapFrame(unitAndPdu.size())) return std::nullopt;
    std::vector<std::uint8_t> frame{
        static_cast<std::uint8_t>(transactionId >> 8),
        static_cast<std::uint8_t>(transactionId & 0xFF),
        0,
        0,  // protocol id: Modbus
        0,
        static_cast<std::uint8_t>(unitAndPdu.size()),
    };
    frame.insert(frame.end(), unitAndPdu.begin(), unitAndPdu.end());
    return frame;
}

}  // namespace modbus
