/*
 * Takes a Modbus RTU or TCP frame apart into a DecodedFrame and tells it as one line of text.
 * Unwrap reads the RTU unit and CRC, or the MBAP header, and returns the PDU. DecodePdu then sorts
 * out request, reply or exception, checks the length the function's shape gives, and lets
 * DecodeRequestPdu or DecodeReplyPdu read the fields. DecodeReply decodes its request first, so
 * the reply's length is measured against it, it is checked for mismatches, and a read reply's
 * items get the request's address and count. DescribeFrame builds text groups from fields and
 * faults and joins them with two spaces.
 */
#include "modbus/Decoder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "modbus/Registers.h"
#include "msgtext/MessageCodec.h"

namespace modbus {

namespace {

constexpr std::size_t kCrcLength = 2;

// Modbus puts 16-bit fields high byte first: bytes 0x12 0x34 give 0x1234. The caller must make
// sure `at + 1` is inside the span.
std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void TakeFunctionByte(DecodedFrame& d, std::uint8_t byte, bool asReply) {
    // The exception bit means an exception only in a reply. In a request the byte is kept whole as
    // the function code. The stored function never carries the bit, so a later comparison with the
    // request's function still matches.
    const bool exception = asReply && (byte & fc::kExceptionBit) != 0;
    d.kind = exception ? FrameKind::ExceptionReply : asReply ? FrameKind::Reply : FrameKind::Request;
    d.function = exception ? static_cast<std::uint8_t>(byte & ~fc::kExceptionBit) : byte;
    d.knownFunction = FindFunction(*d.function) != nullptr;
}

void CheckCount(std::optional<std::uint16_t>& limitOut, std::uint16_t count, CountLimit limit) {
    // A max of 0 means the function has no limit. Otherwise a count of 0 or one above the max is
    // flagged, and the max is recorded for the message: with max 10, a count of 11 records 10.
    if (limit.max != 0 && (count == 0 || count > limit.max)) limitOut = limit.max;
}

// Bit i of the data is item i: least significant bit of the first byte first.
std::vector<std::uint8_t> UnpackBits(std::span<const std::uint8_t> data, std::size_t count) {
    std::vector<std::uint8_t> bits;
    // The count is capped at the bits the data holds, so a count larger than the byte count allows
    // never reads past the data. For example, data {0x05} with count 3 gives 1, 0, 1.
    count = std::min(count, data.size() * 8);
    bits.reserve(count);
    for (std::size_t i = 0; i < count; ++i) bits.push_back((data[i / 8] >> (i % 8)) & 1U);
    return bits;
}

std::vector<std::uint16_t> Registers(std::span<const std::uint8_t> data) {
    std::vector<std::uint16_t> registers;
    registers.reserve(data.size() / 2);
    // Pairs are read big-endian, and a trailing odd byte is dropped: {0x12, 0x34, 0x56} gives
    // {0x1234}.
    for (std::size_t at = 0; at + 1 < data.size(); at += 2) registers.push_back(Be16(data, at));
    return registers;
}

// The byte count at pdu[at], and the items it counts from pdu[at + 1].
std::span<const std::uint8_t> Counted(std::span<const std::uint8_t> pdu, std::size_t at) {
    return pdu.subspan(at + 1, pdu[at]);
}

// Reads fixed offsets with no bounds checks. It is called only after DecodePdu has checked that
// `pdu` is at least the length the function's shape requires.
void DecodeRequestPdu(DecodedFrame& d, std::span<const std::uint8_t> pdu) {
    const std::uint8_t function = pdu[0];
    switch (function) {
        case fc::kReadCoils:
        case fc::kReadDiscreteInputs:
        case fc::kReadHoldingRegisters:
        case fc::kReadInputRegisters:
            d.address = Be16(pdu, 1);
            d.count = Be16(pdu, 3);
            CheckCount(d.countLimit, *d.count, ReadCountLimit(function));
            return;
        case fc::kWriteSingleCoil:
        case fc::kWriteSingleRegister:
            d.address = Be16(pdu, 1);
            d.value = Be16(pdu, 3);
            return;
        case fc::kWriteMultipleCoils: {
            d.address = Be16(pdu, 1);
            d.count = Be16(pdu, 3);
            CheckCount(d.writeCountLimit, *d.count, WriteCountLimit(function));
            // The byte count must be count/8 rounded up: 10 coils need 2 bytes. A mismatch is
            // flagged, but the bits are still unpacked, capped by both the count and the counted
            // bytes.
            if (pdu[5] != (*d.count + 7) / 8) d.length = LengthFault::ByteCount;
            d.bits = UnpackBits(Counted(pdu, 5), *d.count);
            return;
        }
        case fc::kWriteMultipleRegisters:
            d.address = Be16(pdu, 1);
            d.count = Be16(pdu, 3);
            CheckCount(d.writeCountLimit, *d.count, WriteCountLimit(function));
            if (pdu[5] != 2 * *d.count) d.length = LengthFault::ByteCount;
            d.registers = Registers(Counted(pdu, 5));
            return;
        case fc::kReadWriteMultipleRegisters:
            d.address = Be16(pdu, 1);
            d.count = Be16(pdu, 3);
            // 0x17 carries the read address and count, then the write address and count, with the
            // byte count of the written registers at offset 9.
            d.writeAddress = Be16(pdu, 5);
            d.writeCount = Be16(pdu, 7);
            CheckCount(d.countLimit, *d.count, ReadCountLimit(function));
            CheckCount(d.writeCountLimit, *d.writeCount, WriteCountLimit(function));
            if (pdu[9] != 2 * *d.writeCount) d.length = LengthFault::ByteCount;
            d.registers = Registers(Counted(pdu, 9));
            return;
        default: d.data.assign(pdu.begin() + 1, pdu.end()); return;
    }
}

void DecodeReplyPdu(DecodedFrame& d, std::span<const std::uint8_t> pdu) {
    switch (pdu[0]) {
        case fc::kReadCoils:
        // The reply holds no item count, only a byte count, so every bit of every byte is
        // unpacked. DecodeReply trims the padding when the request is known.
        case fc::kReadDiscreteInputs: d.bits = UnpackBits(Counted(pdu, 1), pdu[1] * std::size_t{8}); return;
        case fc::kReadHoldingRegisters:
        case fc::kReadInputRegisters:
        case fc::kReadWriteMultipleRegisters:
            // An odd byte count leaves half a register. That half is flagged here, and Registers
            // drops it.
            if (pdu[1] % 2 != 0) d.length = LengthFault::ByteCount;
            d.registers = Registers(Counted(pdu, 1));
            return;
        case fc::kWriteSingleCoil:
        case fc::kWriteSingleRegister:
            d.address = Be16(pdu, 1);
            d.value = Be16(pdu, 3);
            return;
        case fc::kWriteMultipleCoils:
        case fc::kWriteMultipleRegisters:
            d.address = Be16(pdu, 1);
            d.count = Be16(pdu, 3);
            return;
        default: d.data.assign(pdu.begin() + 1, pdu.end()); return;
    }
}

// The PDU's function code, its length by the function's shape and its fields.
// `requestPduLength` is 0 when no request is known.
void DecodePdu(DecodedFrame& d, std::span<const std::uint8_t> pdu, bool asReply, std::size_t requestPduLength) {
    // With no PDU, neither the function nor any field can be read.
    if (pdu.empty()) {
        d.length = LengthFault::TooShort;
        return;
    }
    TakeFunctionByte(d, pdu[0], asReply);
    if (d.kind == FrameKind::ExceptionReply) {
        if (pdu.size() < 2) {
            d.length = LengthFault::TooShort;
            return;
        }
        d.exceptionCode = pdu[1];
        // An exception PDU is exactly the function byte and the exception code, so extra bytes are
        // flagged but not read.
        if (pdu.size() > 2) d.length = LengthFault::TooLong;
        return;
    }
    const FunctionInfo* info = FindFunction(pdu[0]);
    if (info == nullptr) {
        // For an unknown function no shape is known, so everything after the function code is kept
        // raw as data.
        d.data.assign(pdu.begin() + 1, pdu.end());
        return;
    }
    const PduShape shape = asReply ? info->reply : info->request;
    // Without its request, a reply that is as long as its request is taken as it stands.
    std::optional<std::size_t> length = shape.form == PduForm::AsRequest && requestPduLength == 0
        ? pdu.size()
        : PduLength(shape, pdu, requestPduLength);
    // An Untold shape gives no length of its own, so the PDU is taken as it stands.
    if (shape.form == PduForm::Untold) length = pdu.size();
    // A missing length (the shape could not be measured) counts as too short. Nothing past the
    // function code is then read.
    if (!length || pdu.size() < *length) {
        d.length = LengthFault::TooShort;
        return;
    }
    if (pdu.size() > *length) {
        d.length = LengthFault::TooLong;
        // Extra bytes are flagged and cut off, so the field readers see only the length the
        // frame's own counts give.
        pdu = pdu.first(*length);
    }
    if (asReply) {
        DecodeReplyPdu(d, pdu);
    } else {
        DecodeRequestPdu(d, pdu);
    }
}

// The PDU of a frame after its RTU or MBAP wrapping is read into `d`;
// empty when the frame is too short to have one.
std::span<const std::uint8_t> Unwrap(DecodedFrame& d, Framing framing, std::span<const std::uint8_t> frame) {
    d.framing = framing;
    if (framing == Framing::Rtu) {
        if (!frame.empty()) d.unit = frame[0];
        // An RTU frame needs a unit, a function byte and the two CRC bytes. With fewer than 4
        // bytes the PDU is empty, but a unit is still kept when one byte exists.
        if (frame.size() < 1 + 1 + kCrcLength) return {};
        d.crcWrong = !msgtext::EndsInCrc16(frame.data(), frame.size());
        return frame.subspan(1, frame.size() - 1 - kCrcLength);
    }
    // Each MBAP field is read only once the frame holds its bytes, so a short frame still reports
    // what it has.
    if (frame.size() >= 2) d.transactionId = Be16(frame, 0);
    if (frame.size() >= 4) d.protocolIdNotZero = Be16(frame, 2) != 0;
    // The length field counts the bytes after itself, that is, everything past the first six.
    if (frame.size() >= 6) d.mbapLengthWrong = Be16(frame, 4) != frame.size() - 6;
    if (frame.size() >= kMbapHeaderLength) d.unit = frame[6];
    if (frame.size() <= kMbapHeaderLength) return {};
    return frame.subspan(kMbapHeaderLength);
}

std::size_t PduLengthOf(Framing framing, std::span<const std::uint8_t> frame) {
    // Used only for a request that WellFormedRequest accepted, so the frame is long enough for the
    // subtraction not to wrap.
    return framing == Framing::Rtu ? frame.size() - 1 - kCrcLength : frame.size() - kMbapHeaderLength;
}

// A request with any fault would give wrong expectations, so only a clean, known request is used
// to check a reply.
bool WellFormedRequest(const DecodedFrame& r) {
    return r.knownFunction && r.length == LengthFault::None && !r.crcWrong && !r.protocolIdNotZero &&
        !r.mbapLengthWrong;
}

Mismatch FindMismatch(const DecodedFrame& reply, const DecodedFrame& request) {
    // The checks run in the Mismatch enum's order, and the first one found is returned.
    if (reply.framing == Framing::Tcp && reply.transactionId != request.transactionId) return Mismatch::TransactionId;
    // A reply too short to hold a unit cannot differ by unit.
    if (reply.unit && reply.unit != request.unit) return Mismatch::Unit;
    if (!reply.function) return Mismatch::None;
    if (reply.function != request.function) return Mismatch::Function;
    // An exception reply or a reply with a length fault has passed the unit and function checks.
    // Its fields are not compared further.
    if (reply.kind != FrameKind::Reply || reply.length != LengthFault::None) return Mismatch::None;
    switch (*reply.function) {
        case fc::kReadCoils:
        case fc::kReadDiscreteInputs:
            // Called before DecodeReply trims padding, so bits/8 is still the reply's byte count.
            // A request for 10 coils expects 2 bytes, so 16 bits.
            return reply.bits.size() / 8 != (*request.count + 7U) / 8 ? Mismatch::Length : Mismatch::None;
        case fc::kReadHoldingRegisters:
        case fc::kReadInputRegisters:
        case fc::kReadWriteMultipleRegisters:
            return reply.registers.size() != *request.count ? Mismatch::Length : Mismatch::None;
        case fc::kWriteSingleCoil:
        case fc::kWriteSingleRegister:
            return reply.address != request.address || reply.value != request.value ? Mismatch::Echo : Mismatch::None;
        case fc::kWriteMultipleCoils:
        case fc::kWriteMultipleRegisters:
            return reply.address != request.address || reply.count != request.count ? Mismatch::Echo : Mismatch::None;
        case fc::kMaskWriteRegister: return reply.data != request.data ? Mismatch::Echo : Mismatch::None;
        case fc::kDiagnostics:
            // The sub-function comes back; its data is the echo only for sub-function 0.
            return !std::equal(request.data.begin(), request.data.begin() + 2, reply.data.begin()) ? Mismatch::Echo
                                                                                                   : Mismatch::None;
        default: return Mismatch::None;
    }
}

// --- The line ---------------------------------------------------------------

class Words {
public:
    // Picks one of the two texts passed to each call by the language chosen at construction.
    explicit Words(Language language) : english(language == Language::English) { }
    const char* operator()(const char* chinese, const char* englishText) const {
        return english ? englishText : chinese;
    }

private:
    bool english;
};

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    // Zero-padded upper-case hex of `digits` width: 0x1F with 4 digits gives "001F".
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// "0x1234(4660)"
std::string HexAndDecimal(std::uint32_t value, int digits) {
    return "0x" + Hex(value, digits) + "(" + std::to_string(value) + ")";
}

// The shortest text that reads back as the same float.
std::string FloatText(float value) {
    char text[32];
    // std::to_chars with no precision writes the shortest text that reads back to the same float.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string BitsText(const DecodedFrame& d, const Words& w, std::optional<std::uint16_t> address) {
    // Only 0x01 and 0x0F are named coils. Any other function with bits is told as inputs.
    const bool coils = d.function == fc::kReadCoils || d.function == fc::kWriteMultipleCoils;
    std::string text = coils ? w("线圈", "coils") : w("离散输入", "inputs");
    if (address && !d.bits.empty()) {
        text += " " + std::to_string(*address);
        // The range runs from the address to address + count - 1: address 10 with 3 bits gives
        // "10-12".
        if (d.bits.size() > 1) text += "-" + std::to_string(*address + d.bits.size() - 1);
    }
    text += ":";
    for (std::size_t i = 0; i < d.bits.size(); ++i) {
        // A space starts each group of eight bits: 10 bits read ": 10110100 11".
        if (i % 8 == 0) text += ' ';
        text += static_cast<char>('0' + d.bits[i]);
    }
    return text;
}

void AddRegisters(std::vector<std::string>& groups, const DecodedFrame& d, const Words& w,
                  std::optional<std::uint16_t> address) {
    std::string text = w("寄存器", "registers");
    for (std::size_t i = 0; i < d.registers.size(); ++i) {
        text += ' ';
        // Each register is labelled with its own address, counting up from the start address, when
        // one is known.
        if (address) text += std::to_string(*address + i) + "=";
        text += HexAndDecimal(d.registers[i], 4);
    }
    groups.push_back(text);
    // Only exactly two registers are also read as one 32-bit value, in both word orders, as a
    // float and as an integer.
    if (d.registers.size() != 2) return;
    for (const WordOrder order : {WordOrder::ABCD, WordOrder::CDAB}) {
        const std::uint32_t joined = JoinUint32(d.registers[0], d.registers[1], order);
        groups.push_back(std::string(order == WordOrder::ABCD ? "ABCD " : "CDAB ") + w("浮点 ", "float ") +
                         FloatText(JoinFloat(d.registers[0], d.registers[1], order)) + w(" 整数 ", " int ") +
                         HexAndDecimal(joined, 8));
    }
}

void AddFields(std::vector<std::string>& groups, const DecodedFrame& d, const Words& w, Language language) {
    if (d.kind == FrameKind::ExceptionReply) {
        const char* name = ExceptionName(d.exceptionCode, language);
        groups.push_back(Hex(d.exceptionCode, 2) + " " + (name ? name : w("未知异常码", "unknown exception code")));
        return;
    }
    const std::string addressWord = w("地址 ", "address ");
    const std::string countWord = w("数量 ", "count ");
    // A 0x17 request tells its read half and write half apart. The registers it carries are
    // labelled from the write address.
    if (d.function == fc::kReadWriteMultipleRegisters && d.kind == FrameKind::Request) {
        groups.push_back(w("读 ", "read ") + addressWord + std::to_string(*d.address) + " " + countWord +
                         std::to_string(*d.count));
        groups.push_back(w("写 ", "write ") + addressWord + std::to_string(*d.writeAddress) + " " + countWord +
                         std::to_string(*d.writeCount));
        if (!d.registers.empty()) AddRegisters(groups, d, w, d.writeAddress);
        return;
    }
    // A read reply's address and count come from its request and already label the items, so they
    // are not shown again as their own groups.
    const bool readReply = d.kind == FrameKind::Reply && ReadCountLimit(*d.function).max != 0;
    if (d.address && !readReply) groups.push_back(addressWord + std::to_string(*d.address));
    if (d.count && !readReply) groups.push_back(countWord + std::to_string(*d.count));
    if (d.value) {
        std::string text = w("值 ", "value ");
        if (d.function == fc::kWriteSingleCoil) {
            // A single-coil write accepts only 0xFF00 (ON) or 0 (OFF); any other value is called
            // illegal.
            text += "0x" + Hex(*d.value, 4) + " " +
                (*d.value == 0xFF00  ? "ON"
                     : *d.value == 0 ? "OFF"
                                     : w("非法值", "illegal value"));
        } else {
            text += HexAndDecimal(*d.value, 4);
        }
        groups.push_back(text);
    }
    if (!d.bits.empty()) groups.push_back(BitsText(d, w, d.address));
    if (!d.registers.empty()) AddRegisters(groups, d, w, d.address);
    if (!d.data.empty()) {
        std::string bytes = msgtext::TidyText(d.data.data(), d.data.size());
        bytes.pop_back();  // the space that closes every byte
        groups.push_back(w("数据 ", "data ") + bytes);
    }
}

void AddFaults(std::vector<std::string>& groups, const DecodedFrame& d, const Words& w, Language language) {
    switch (d.length) {
        case LengthFault::None: break;
        case LengthFault::TooShort: groups.push_back(w("帧太短", "frame too short")); break;
        case LengthFault::TooLong: groups.push_back(w("帧太长", "frame too long")); break;
        case LengthFault::ByteCount: groups.push_back(w("字节数不符", "byte count does not fit")); break;
    }
    if (d.crcWrong) groups.push_back(w("CRC错误", "wrong CRC"));
    if (d.protocolIdNotZero) groups.push_back(w("协议标识不是 0", "protocol id not 0"));
    if (d.mbapLengthWrong) groups.push_back(w("MBAP长度不符", "MBAP length does not fit"));
    if (d.countLimit) groups.push_back(CountRangeText(*d.countLimit, language));
    if (d.writeCountLimit) {
        // Only 0x17 can show both a read and a write limit, so the write one is marked to tell
        // them apart.
        groups.push_back(std::string(d.function == fc::kReadWriteMultipleRegisters ? w("写", "write ") : "") +
                         CountRangeText(*d.writeCountLimit, language));
    }
    const char* mismatch = nullptr;
    switch (d.mismatch) {
        case Mismatch::None: break;
        case Mismatch::TransactionId: mismatch = w("事务号不同", "other transaction id"); break;
        case Mismatch::Unit: mismatch = w("单元不同", "other unit"); break;
        case Mismatch::Function: mismatch = w("功能不同", "other function"); break;
        case Mismatch::Length: mismatch = w("长度不同", "other length"); break;
        case Mismatch::Echo: mismatch = w("回显不同", "echo differs"); break;
    }
    if (mismatch) groups.push_back(w("不是该请求的应答：", "not the reply to the request: ") + std::string(mismatch));
}

}  // namespace

DecodedFrame DecodeRequest(Framing framing, std::span<const std::uint8_t> frame) {
    DecodedFrame d;
    const std::span<const std::uint8_t> pdu = Unwrap(d, framing, frame);
    DecodePdu(d, pdu, false, 0);
    return d;
}

DecodedFrame DecodeReply(Framing framing, std::span<const std::uint8_t> frame, std::span<const std::uint8_t> request) {
    DecodedFrame asked;
    // A reply can be checked only against a request that decodes without fault. Any other request
    // is treated as if none were given.
    if (!request.empty()) asked = DecodeRequest(framing, request);
    const bool matched = !request.empty() && WellFormedRequest(asked);

    DecodedFrame d;
    const std::span<const std::uint8_t> pdu = Unwrap(d, framing, frame);
    // Only a reply of the request's own function is as long as the request.
    const bool sameFunction = !pdu.empty() && (pdu[0] & ~fc::kExceptionBit) == asked.function;
    DecodePdu(d, pdu, true, matched && sameFunction ? PduLengthOf(framing, request) : 0);
    // Without a usable request, the reply keeps its own fields and no mismatch is set.
    if (!matched) return d;

    d.mismatch = FindMismatch(d, asked);
    if (d.kind == FrameKind::Reply && d.function == asked.function && ReadCountLimit(*d.function).max != 0) {
        d.address = asked.address;
        d.count = asked.count;
        // The padding bits of the last byte are no coils.
        if (d.bits.size() > *asked.count) d.bits.resize(*asked.count);
    }
    return d;
}

std::string DescribeFrame(const DecodedFrame& d, Language language) {
    const Words w(language);
    std::vector<std::string> groups;
    if (d.framing == Framing::Tcp) groups.push_back(w("事务 ", "transaction ") + std::to_string(d.transactionId));
    if (d.unit) groups.push_back(w("单元 ", "unit ") + std::to_string(*d.unit));
    if (d.function) {
        const FunctionInfo* info = FindFunction(*d.function);
        std::string text = info ? FunctionName(*info, language) : w("功能码 0x", "function 0x") + Hex(*d.function, 2);
        switch (d.kind) {
            case FrameKind::Request: text += w(" 请求", " request"); break;
            case FrameKind::Reply: text += w(" 应答", " reply"); break;
            case FrameKind::ExceptionReply: text += w(" 异常应答", " exception reply"); break;
        }
        groups.push_back(text);
        // A too-short frame has no fields past the function code, so only its faults follow.
        if (d.length != LengthFault::TooShort) AddFields(groups, d, w, language);
    }
    // Faults are told even when there is no function, such as a wrong CRC on a frame too short to
    // hold one.
    AddFaults(groups, d, w, language);

    std::string line;
    for (const std::string& group : groups) {
        if (!line.empty()) line += "  ";
        line += group;
    }
    return line;
}

}  // namespace modbus
