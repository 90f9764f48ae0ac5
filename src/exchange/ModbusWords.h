#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "modbus/Functions.h"

// Frames told in words by the Modbus decoder, in the language in use: the
// one line each front end shows under an entry, prints and logs.
namespace exchange {

// A frame sent, read as a Modbus request.
std::string ModbusRequestWords(modbus::Framing framing, std::span<const std::uint8_t> frame);

// A reply, read as a Modbus reply and checked against the request it
// answers (none given: taken as it stands).
std::string ModbusReplyWords(modbus::Framing framing, std::span<const std::uint8_t> reply,
                             std::span<const std::uint8_t> request);

}  // namespace exchange
