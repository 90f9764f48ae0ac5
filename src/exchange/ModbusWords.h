#pragma once

#include <cstdint>
#include <span>
#include <string>

// Frames told in words by the Modbus decoder, in the language in use: the
// one line each front end shows under an entry, prints and logs.
namespace exchange {

// A frame sent, read as a Modbus RTU request.
std::string ModbusRequestWords(std::span<const std::uint8_t> frame);

// A reply, read as a Modbus RTU reply and checked against the request it
// answers (none given: taken as it stands).
std::string ModbusReplyWords(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request);

}  // namespace exchange
