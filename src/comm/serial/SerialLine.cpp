#include "comm/serial/SerialLine.h"

#include <vector>

#include "msgtext/Utilities.h"

namespace Comm::serialline {

namespace {

template <typename Table>
bool InRange(std::int32_t index, const Table& table) {
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

}  // namespace

std::optional<SerialAddress> ParseSerialAddress(std::string_view text) {
    std::vector<std::string> pieces;
    msgtext::SplitText(text, ":", pieces);
    if (pieces.size() != 5) {
        return std::nullopt;
    }
    SerialAddress address;
    address.portIndex = FindName(kPortNames, pieces[0]);
    if (address.portIndex < 0 && pieces[0].front() == '/') {
        address.portPath = pieces[0];  // a device named by its path: /dev/ttyUSB0, a pseudo-terminal...
    } else if (address.portIndex < 0) {
        return std::nullopt;
    }
    address.baudIndex = FindName(kBaudRateNames, pieces[1]);
    address.parityIndex = -1;
    for (std::size_t i = 0; i < kParityNames.size() && address.parityIndex < 0; ++i) {
        if (pieces[2] == kParityNames[i] || pieces[2] == std::string(1, kParityLetters[i])) {
            address.parityIndex = static_cast<std::int32_t>(i);
        }
    }
    address.dataBitsIndex = FindName(kDataBitsNames, pieces[3]);
    address.stopBitsIndex = FindName(kStopBitsNames, pieces[4]);
    if (address.baudIndex < 0 || address.parityIndex < 0 || address.dataBitsIndex < 0 || address.stopBitsIndex < 0) {
        return std::nullopt;
    }
    return address;
}

std::optional<platform::SerialLineSettings> LineSettingsAt(std::int32_t baudIndex, std::int32_t parityIndex,
                                                           std::int32_t dataBitsIndex, std::int32_t stopBitsIndex) {
    if (!InRange(baudIndex, kBaudRates) || !InRange(parityIndex, kParityNames) ||
        !InRange(dataBitsIndex, kDataBitsValues) || !InRange(stopBitsIndex, kStopBitsValues)) {
        return std::nullopt;
    }
    return platform::SerialLineSettings{kBaudRates[static_cast<std::size_t>(baudIndex)], kParityLetters[parityIndex],
                                        kDataBitsValues[static_cast<std::size_t>(dataBitsIndex)],
                                        kStopBitsValues[static_cast<std::size_t>(stopBitsIndex)]};
}

}  // namespace Comm::serialline
