// Feeds arbitrary bytes to the Modbus framing rules and the decoder, as a
// request and the reply received to it, and checks what must hold for every
// input: the framing ends a reply once, where the decoder finds it whole and
// answering; an MBAP frame's length stays put as more bytes arrive; every
// frame decodes to a line; and whatever the builder makes, the framing and
// the decoder take as the request it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "modbus/Decoder.h"
#include "modbus/Framing.h"
#include "modbus/RequestBuilder.h"
#include "msgtext/MessageCodec.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

using Bytes = std::span<const std::uint8_t>;

void CheckRtuReply(Bytes request, Bytes reply) {
    const auto asked = modbus::RtuRequestOf(request);
    if (!asked) return;
    Check(request.size() <= modbus::kMaxRtuLength && msgtext::EndsInCrc16(request.data(), request.size()));
    const modbus::DecodedFrame decodedRequest = modbus::DecodeRequest(modbus::Framing::Rtu, request);
    // Its counts may disagree among themselves; its length is right.
    Check(decodedRequest.knownFunction && decodedRequest.length != modbus::LengthFault::TooShort &&
          decodedRequest.length != modbus::LengthFault::TooLong && !decodedRequest.crcWrong);

    // Needs more, then complete at most once, then no Modbus reply for good.
    modbus::FrameEnd last = modbus::FrameEnd::NeedMore;
    for (std::size_t n = 0; n <= reply.size(); ++n) {
        const modbus::FrameProgress p = modbus::RtuReplyProgress(*asked, reply.first(n));
        if (last != modbus::FrameEnd::NeedMore) Check(p.end == modbus::FrameEnd::NotModbus);
        if (p.end == modbus::FrameEnd::Complete) {
            Check(p.length == n && n <= modbus::kMaxRtuLength && msgtext::EndsInCrc16(reply.data(), n));
            const modbus::DecodedFrame d = modbus::DecodeReply(modbus::Framing::Rtu, reply.first(n), request);
            Check(!d.crcWrong && d.length != modbus::LengthFault::TooShort && d.length != modbus::LengthFault::TooLong);
            Check(d.mismatch != modbus::Mismatch::Unit && d.mismatch != modbus::Mismatch::Function);
        } else {
            Check(p.length == 0);
        }
        last = p.end;
    }
}

void CheckMbap(Bytes stream) {
    const modbus::FrameProgress whole = modbus::MbapFrameProgress(stream);
    bool complete = false;
    for (std::size_t n = 0; n <= stream.size(); ++n) {
        const modbus::FrameProgress p = modbus::MbapFrameProgress(stream.first(n));
        if (p.end == modbus::FrameEnd::NotModbus) Check(whole.end == modbus::FrameEnd::NotModbus);
        if (p.end == modbus::FrameEnd::Complete) {
            Check(whole == p && p.length >= 8 && p.length <= modbus::kMaxTcpLength && p.length <= n);
            complete = true;
        } else {
            Check(!complete);
        }
    }
    if (whole.end == modbus::FrameEnd::Complete) {
        const modbus::DecodedFrame d = modbus::DecodeReply(modbus::Framing::Tcp, stream.first(whole.length));
        Check(!d.mbapLengthWrong && !d.protocolIdNotZero);
    }
}

void CheckDecoder(modbus::Framing framing, Bytes request, Bytes frame) {
    for (const modbus::Language language : {modbus::Language::Chinese, modbus::Language::English}) {
        Check(!modbus::DescribeFrame(modbus::DecodeRequest(framing, frame), language).empty());
        const modbus::DecodedFrame reply = modbus::DecodeReply(framing, frame, request);
        Check(!modbus::DescribeFrame(reply, language).empty());
        Check(reply.registers.size() <= 255 / 2 && reply.bits.size() <= 8 * modbus::kMaxTcpLength);
    }
}

std::int64_t Field(Bytes& data, std::int64_t offset) {
    if (data.size() < 2) return offset;
    const std::int64_t value = (data[0] << 8 | data[1]) + offset;
    data = data.subspan(2);
    return value;
}

// Fields near and past their limits, from the bytes.
void CheckBuilder(Bytes data) {
    if (data.size() < 2) return;
    modbus::RequestFields f;
    f.framing = (data[0] & 1) != 0 ? modbus::Framing::Tcp : modbus::Framing::Rtu;
    f.function = data[1];
    data = data.subspan(2);
    f.unit = Field(data, -8);
    f.transactionId = Field(data, -2);
    f.address = Field(data, -2);
    f.count = Field(data, -2) % 2100;
    f.writeAddress = Field(data, -2);
    const bool coils = f.function == modbus::fc::kWriteSingleCoil || f.function == modbus::fc::kWriteMultipleCoils;
    while (data.size() >= 2 && f.values.size() < 2000) {
        const std::int64_t value = Field(data, -32800);
        f.values.push_back(coils ? value & 1 : value);
    }
    const modbus::BuiltRequest built = modbus::BuildRequest(f);
    Check(built.bytes.empty() == (built.error != modbus::BuildError::None));
    Check(built.message.empty() == (built.error == modbus::BuildError::None));
    if (built.error != modbus::BuildError::None) return;
    if (f.framing == modbus::Framing::Rtu) {
        Check(modbus::RtuRequestOf(built.bytes).has_value());
    } else {
        Check(modbus::MbapFrameProgress(built.bytes).length == built.bytes.size());
    }
    const modbus::DecodedFrame d = modbus::DecodeRequest(f.framing, built.bytes);
    Check(d.length == modbus::LengthFault::None && !d.crcWrong && !d.mbapLengthWrong && !d.countLimit &&
          !d.writeCountLimit && d.function == f.function && d.unit == f.unit && d.address == f.address);
}

// The bytes with their CRC-16/MODBUS appended, so that random input reaches
// well-formed RTU frames at all.
std::vector<std::uint8_t> WithCrc(Bytes bytes) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    const std::uint16_t crc = msgtext::Crc16Modbus(out.data(), out.size());
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: the request's length, and whether it gets its CRC; second
    // byte: whether the bytes after it get theirs.
    const std::size_t requestLength = std::min<std::size_t>(data[0] & 0x7F, size - 2);
    const Bytes requestBytes(data + 2, requestLength);
    const Bytes restBytes(data + 2 + requestLength, size - 2 - requestLength);
    const std::vector<std::uint8_t> request =
        (data[0] & 0x80) != 0 ? WithCrc(requestBytes) : std::vector(requestBytes.begin(), requestBytes.end());
    const std::vector<std::uint8_t> rest =
        (data[1] & 0x01) != 0 ? WithCrc(restBytes) : std::vector(restBytes.begin(), restBytes.end());

    CheckRtuReply(request, rest);
    CheckMbap(rest);
    CheckDecoder(modbus::Framing::Rtu, request, rest);
    CheckDecoder(modbus::Framing::Tcp, request, rest);
    CheckBuilder(Bytes(data, size));
    return 0;
}
