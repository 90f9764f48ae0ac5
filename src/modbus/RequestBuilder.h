#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modbus/Functions.h"

// A Modbus request made from its fields: the bytes of an RTU frame (CRC
// appended, low byte first) or a Modbus TCP frame (MBAP header in front).
namespace modbus {

// The functions the builder makes: 01, 02, 03, 04, 05, 06, 0F, 10 and 17.
bool CanBuild(std::uint8_t function);

// Numbers as the user gave them, wider than the fields they go into, so
// that the builder is the one place that checks their range.
struct RequestFields {
    Framing framing = Framing::Rtu;
    std::int64_t transactionId = 0;  // Modbus TCP only
    std::int64_t unit = 1;
    std::uint8_t function = fc::kReadHoldingRegisters;
    std::int64_t address = 0;       // the first item; for 0x17 the first register read
    std::int64_t count = 1;         // items read (01-04, 0x17); the writes count their values
    std::int64_t writeAddress = 0;  // 0x17 only
    // 05: one, 0 or 1 (or 0xFF00 as on the wire); 06: one register;
    // 0F: one 0 or 1 per coil; 10 and 17: the registers, -32768 to 65535
    // (a negative value as its two's complement).
    std::vector<std::int64_t> values{};
};

enum class BuildError {
    None,
    Function,       // not one the builder makes
    Unit,           // beyond 0-247 (RTU) or 0-255 (TCP)
    TransactionId,  // beyond 0-65535
    Address,        // beyond 0-65535
    Count,          // beyond what the function may read
    ValueCount,     // not one value (05, 06), or beyond what the function may write
    Value,          // a value out of its range
    PastLastItem,   // address and count reach past item 65535
};

struct BuiltRequest {
    std::vector<std::uint8_t> bytes;  // empty on an error
    BuildError error = BuildError::None;
    std::string message;  // what is wrong, in the language asked for; empty on success
};

BuiltRequest BuildRequest(const RequestFields& fields, Language language = Language::Chinese);

// The unit and PDU of a request built in `framing`, without the RTU CRC or
// the MBAP header: what the TCP channel's Modbus TCP option takes, putting
// the header in front itself. Empty for a request that was not built.
std::span<const std::uint8_t> UnitAndPdu(const BuiltRequest& built, Framing framing);

// The bytes as the message box's tidied text: "01 03 00 00 00 01 84 0A ".
std::string RequestText(std::span<const std::uint8_t> bytes);

}  // namespace modbus
