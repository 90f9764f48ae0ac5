#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What Modbus says about its function codes and exception codes: names in
// both languages, how long a request and a reply PDU are, and how many
// items one request may carry. The framing rules, the decoder and the
// request builder all read this one table.
namespace modbus {

enum class Language { Chinese, English };

// RTU puts the unit in front of the PDU and the CRC behind it; Modbus TCP
// puts the MBAP header in front.
enum class Framing { Rtu, Tcp };

namespace fc {
inline constexpr std::uint8_t kReadCoils = 0x01;
inline constexpr std::uint8_t kReadDiscreteInputs = 0x02;
inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kReadInputRegisters = 0x04;
inline constexpr std::uint8_t kWriteSingleCoil = 0x05;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;
inline constexpr std::uint8_t kReadExceptionStatus = 0x07;
inline constexpr std::uint8_t kDiagnostics = 0x08;
inline constexpr std::uint8_t kGetCommEventCounter = 0x0B;
inline constexpr std::uint8_t kGetCommEventLog = 0x0C;
inline constexpr std::uint8_t kWriteMultipleCoils = 0x0F;
inline constexpr std::uint8_t kWriteMultipleRegisters = 0x10;
inline constexpr std::uint8_t kReportServerId = 0x11;
inline constexpr std::uint8_t kReadFileRecord = 0x14;
inline constexpr std::uint8_t kWriteFileRecord = 0x15;
inline constexpr std::uint8_t kMaskWriteRegister = 0x16;
inline constexpr std::uint8_t kReadWriteMultipleRegisters = 0x17;
inline constexpr std::uint8_t kReadFifoQueue = 0x18;
inline constexpr std::uint8_t kEncapsulatedInterface = 0x2B;
// Set in a reply's function code when it reports an exception.
inline constexpr std::uint8_t kExceptionBit = 0x80;
}  // namespace fc

// How long a PDU (function code first) is.
enum class PduForm : std::uint8_t {
    Fixed,        // `size` bytes
    ByteCount,    // the byte at offset `size` counts the bytes after it
    ByteCount16,  // the big-endian 16 bits at offsets 1 and 2 count the bytes after them
    AtLeast,      // whatever the frame holds, at least `size` bytes
    AsRequest,    // a reply as long as its request (diagnostics echo)
    Untold,       // a reply whose length its bytes do not tell
};

struct PduShape {
    PduForm form = PduForm::Untold;
    std::uint8_t size = 0;
};

struct FunctionInfo {
    std::uint8_t code = 0;
    const char* chinese = "";
    const char* english = "";
    PduShape request;
    PduShape reply;
};

// The function codes Modbus defines for a server; nullptr for any other
// (user-defined, reserved or an exception code).
const FunctionInfo* FindFunction(std::uint8_t code);

std::string FunctionName(const FunctionInfo& info, Language language);

// How long the PDU at the front of `pdu` is by its shape. nullopt while the
// bytes that tell it have not all arrived, and for an Untold shape.
// `requestPduLength` serves AsRequest.
std::optional<std::size_t> PduLength(PduShape shape, std::span<const std::uint8_t> pdu,
                                     std::size_t requestPduLength = 0);

// The name of an exception code (01 非法功能 ...); nullptr for a code Modbus
// does not define.
const char* ExceptionName(std::uint8_t code, Language language);

// How many items one request of a function may read or write: coils or
// registers. The write half of 0x17 has its own limit.
struct CountLimit {
    std::uint16_t max = 0;  // 0: the function carries no count
};
CountLimit ReadCountLimit(std::uint8_t function);
CountLimit WriteCountLimit(std::uint8_t function);

// "数量须在 1 到 125 之间" / "count must be 1 to 125": the text both the
// builder's error and the decoder's note use.
std::string CountRangeText(std::uint16_t max, Language language);

// The largest RTU frame (unit, PDU of at most 253 bytes, CRC) and the
// largest Modbus TCP frame (MBAP header of 7 bytes and the PDU).
inline constexpr std::size_t kMaxPduLength = 253;
inline constexpr std::size_t kMaxRtuLength = 256;
inline constexpr std::size_t kMbapHeaderLength = 7;
inline constexpr std::size_t kMaxTcpLength = 260;

}  // namespace modbus
