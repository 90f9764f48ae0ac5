#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial/SerialDevice.h"

// The serial line's choices: the texts the window offers and the serial
// address text names, and at the same index what the line is given.
namespace Comm::serialline {

inline constexpr std::array<const char*, 4> kPortNames = {"COM1", "COM2", "COM3", "COM4"};
inline constexpr std::array<const char*, 10> kBaudRateNames = {"1200",  "2400",  "4800",   "9600",   "19200",
                                                               "38400", "57600", "115200", "128000", "256000"};
inline constexpr std::size_t kDefaultBaudIndex = 3;  // 9600
// The window's list: the rates up to 115200, then the common rates of USB
// adapters up to 4 000 000. Any other rate can be typed: the line takes any
// rate its driver does (ParseBaudRate).
inline constexpr std::array<const char*, 21> kListedBaudRateNames = {
    "1200",   "2400",   "4800",    "9600",    "19200",   "38400",   "57600",   "115200",  "230400",  "460800", "500000",
    "576000", "921600", "1000000", "1152000", "1500000", "2000000", "2500000", "3000000", "3500000", "4000000"};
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

// A baud rate as typed: decimal digits without a leading zero, a positive
// rate in bits per second. Nothing for any other text.
std::optional<int> ParseBaudRate(std::string_view text);

// A serial address text read once: the table index of every piece, and the
// device path when the port piece named one.
struct SerialAddress {
    std::int32_t portIndex = -1;  // -1 with portPath set
    std::string portPath;
    int baudRate = 0;
    std::int32_t baudIndex = 0;  // in kBaudRateNames; -1 for a rate not there
    std::int32_t parityIndex = 0;
    std::int32_t dataBitsIndex = 0;
    std::int32_t stopBitsIndex = 0;
};

// Reads port:baud:parity:data:stop (COM1:9600:无校验:8:1). Empty pieces are
// dropped; each of the five must equal a table entry byte for byte (parity
// also by its letter), the lowest index first; the port piece may instead
// be an absolute device path, and the rate any rate ParseBaudRate reads.
// Nothing for any other text.
std::optional<SerialAddress> ParseSerialAddress(std::string_view text);

// The line settings of a rate and the given table indices; nothing when the
// rate is not positive or an index is outside its table.
std::optional<platform::SerialLineSettings> LineSettingsAt(int baudRate, std::int32_t parityIndex,
                                                           std::int32_t dataBitsIndex, std::int32_t stopBitsIndex);

}  // namespace Comm::serialline
