#pragma once

#include <array>
#include <bit>
#include <cstdint>

// A 32-bit value in two 16-bit registers. Modbus says nothing of it; devices
// use one of two word orders, each register itself big-endian.
namespace modbus {

enum class WordOrder {
    ABCD,  // high word in the first register
    CDAB,  // low word in the first register
};

constexpr std::array<std::uint16_t, 2> SplitUint32(std::uint32_t value, WordOrder order) {
    const auto high = static_cast<std::uint16_t>(value >> 16);
    const auto low = static_cast<std::uint16_t>(value & 0xFFFFU);
    return order == WordOrder::ABCD ? std::array{high, low} : std::array{low, high};
}

constexpr std::uint32_t JoinUint32(std::uint16_t first, std::uint16_t second, WordOrder order) {
    const std::uint16_t high = order == WordOrder::ABCD ? first : second;
    const std::uint16_t low = order == WordOrder::ABCD ? second : first;
    return std::uint32_t{high} << 16 | low;
}

// IEEE 754 single precision, as its bits.
constexpr std::array<std::uint16_t, 2> SplitFloat(float value, WordOrder order) {
    return SplitUint32(std::bit_cast<std::uint32_t>(value), order);
}

constexpr float JoinFloat(std::uint16_t first, std::uint16_t second, WordOrder order) {
    return std::bit_cast<float>(JoinUint32(first, second, order));
}

}  // namespace modbus
