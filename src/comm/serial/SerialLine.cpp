/*
 * Reads a colon-separated serial address into table indices plus a baud rate, and turns a rate
 * plus indices into platform line settings. ParseSerialAddress splits the text, matches each piece
 * against the header's name tables with FindName, and reads the rate with ParseBaudRate, so a rate
 * missing from kBaudRateNames still parses. LineSettingsAt checks each index with InRange before
 * reading the value tables, which hold each setting at the same index as its name.
 */
#include "comm/serial/SerialLine.h"

#include <charconv>
#include <vector>

#include "msgtext/Utilities.h"

namespace Comm::serialline {

namespace {

template <typename Table>
bool InRange(std::int32_t index, const Table& table) {
    // Negative indices are rejected before the cast to size_t.
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

}  // namespace

std::optional<int> ParseBaudRate(std::string_view text) {
    // Rejects empty text, a sign and a leading zero, which from_chars would otherwise accept:
    // "9600" passes, "09600" and "0" do not.
    if (text.empty() || text.front() < '1' || text.front() > '9') return std::nullopt;
    int rate = 0;
    const char* end = text.data() + text.size();
    const auto [next, ec] = std::from_chars(text.data(), end, rate);
    // An overflowing rate such as "99999999999" sets ec, and trailing text such as "9600x" leaves
    // next short of end.
    if (ec != std::errc() || next != end) return std::nullopt;
    return rate;
}

std::optional<SerialAddress> ParseSerialAddress(std::string_view text) {
    std::vector<std::string> pieces;
    msgtext::SplitText(text, ":", pieces);
    // All five pieces are required, as in "COM1:9600:N:8:1".
    if (pieces.size() != 5) {
        return std::nullopt;
    }
    SerialAddress address;
    address.portIndex = FindName(kPortNames, pieces[0]);
    // A port name outside kPortNames is kept only as an absolute path, and portIndex stays -1.
    if (address.portIndex < 0 && pieces[0].front() == '/') {
        address.portPath = pieces[0];  // a device named by its path: /dev/ttyUSB0, a pseudo-terminal...
    } else if (address.portIndex < 0) {
        return std::nullopt;
    }
    const std::optional<int> rate = ParseBaudRate(pieces[1]);
    if (!rate) {
        return std::nullopt;
    }
    address.baudRate = *rate;
    // The rate text is canonical here, so an exact text match finds it; "4000000" gives baudIndex
    // -1 but keeps baudRate 4000000.
    address.baudIndex = FindName(kBaudRateNames, pieces[1]);
    address.parityIndex = -1;
    // The first match wins, by full name or by the letter at the same index: "E" gives index 2.
    for (std::size_t i = 0; i < kParityNames.size() && address.parityIndex < 0; ++i) {
        if (pieces[2] == kParityNames[i] || pieces[2] == std::string(1, kParityLetters[i])) {
            address.parityIndex = static_cast<std::int32_t>(i);
        }
    }
    address.dataBitsIndex = FindName(kDataBitsNames, pieces[3]);
    address.stopBitsIndex = FindName(kStopBitsNames, pieces[4]);
    if (address.parityIndex < 0 || address.dataBitsIndex < 0 || address.stopBitsIndex < 0) {
        return std::nullopt;
    }
    return address;
}

std::optional<platform::SerialLineSettings> LineSettingsAt(int baudRate, std::int32_t parityIndex,
                                                           std::int32_t dataBitsIndex, std::int32_t stopBitsIndex) {
    // The parity index is checked against kParityNames, whose five entries line up with the five
    // letters of kParityLetters.
    if (baudRate <= 0 || !InRange(parityIndex, kParityNames) || !InRange(dataBitsIndex, kDataBitsValues) ||
        !InRange(stopBitsIndex, kStopBitsValues)) {
        return std::nullopt;
    }
    return platform::SerialLineSettings{baudRate, kParityLetters[parityIndex],
                                        kDataBitsValues[static_cast<std::size_t>(dataBitsIndex)],
                                        kStopBitsValues[static_cast<std::size_t>(stopBitsIndex)]};
}

}  // namespace Comm::serialline
