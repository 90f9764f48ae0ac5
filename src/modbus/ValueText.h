#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modbus/Functions.h"
#include "modbus/Registers.h"

// The numbers of a request as a user types them, in the request form and
// on the command line alike: decimal or hexadecimal, and a list of values
// that may be 32-bit integers or floats, each split into two registers.
namespace modbus {

// A whole number in decimal ("17", "-5") or hexadecimal ("0x11", "0X11",
// "-0x5"), with blanks around it; nullopt for anything else or a number
// beyond 64 bits. The builder checks its range.
std::optional<std::int64_t> ParseNumber(std::string_view text);

// How the values of a list are read.
enum class ValueKind {
    Word,   // one register each, -32768 to 65535 (a coil: 0 or 1)
    Int32,  // two registers each, -2147483648 to 4294967295
    Float,  // two registers each: IEEE 754 single precision
};

struct ParsedValues {
    std::vector<std::int64_t> values;  // the registers (or coils), in order
    std::string error;                 // empty when every value was read
};

// Values apart by commas or blanks ("1, 0x10 -5", "3.5 -0.25"); a 32-bit
// value goes into two registers in `order`. The error names the first value
// that cannot be read, by its place and text.
ParsedValues ParseValues(std::string_view text, ValueKind kind, WordOrder order, Language language);

}  // namespace modbus
