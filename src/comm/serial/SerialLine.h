#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SerialDevice.h"

// The serial line's choices: the texts the window offers and the serial
// address text names, and at the same index what the line is given.
namespace Comm::serialline {

inline constexpr std::array<const char*, 4> kPortNames = {"COM1", "COM2", "COM3", "COM4"};
inline constexpr std::array<const char*, 10> kBaudRateNames = {"1200",  "2400",  "4800",   "9600",   "19200",
                                                               "38400", "57600", "115200", "128000", "256000"};
inline constexpr std::array<int, 10> kBaudRates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 128000, 256000};
// The window lists the rates up to 115200; the two above are accepted all the same.
inline constexpr std::size_t kListedBaudRates = 8;
inline constexpr std::size_t kDefaultBaudIndex = 3;  // 9600
inline constexpr std::array<const char*, 5> kParityNames = {"无校验", "奇校验", "偶校验", "0校验", "1校验"};
inline constexpr const char* kParityLetters = "NOESM";
inline constexpr std::array<const char*, 2> kDataBitsNames = {"8", "7"};
inline constexpr std::array<int, 2> kDataBitsValues = {8, 7};
inline constexpr std::array<const char*, 2> kStopBitsNames = {"1", "2"};
inline constexpr std::array<int, 2> kStopBitsValues = {1, 2};

// The index of `piece` in a table of names; -1 when it is none of them.
template <typename Table>
std::int32_t FindName(const Table& names, std::string_view piece) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (piece == names[i]) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// A serial address text read once: the table index of every piece, and the
// device path when the port piece named one.
struct SerialAddress {
    std::int32_t portIndex = -1;  // -1 with portPath set
    std::string portPath;
    std::int32_t baudIndex = 0;
    std::int32_t parityIndex = 0;
    std::int32_t dataBitsIndex = 0;
    std::int32_t stopBitsIndex = 0;
};

// Reads port:baud:parity:data:stop (COM1:9600:无校验:8:1). Empty pieces are
// dropped; each of the five must equal a table entry byte for byte (parity
// also by its letter), the lowest index first; the port piece may instead
// be an absolute device path. Nothing for any other text.
std::optional<SerialAddress> ParseSerialAddress(std::string_view text);

// The line settings at the given table indices; nothing when an index is
// outside its table.
std::optional<platform::SerialLineSettings> LineSettingsAt(std::int32_t baudIndex, std::int32_t parityIndex,
                                                           std::int32_t dataBitsIndex, std::int32_t stopBitsIndex);

}  // namespace Comm::serialline
