#include "comm/serial/NetSerial.h"

#include <string_view>
#include <vector>

#include "msgtext/Console.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Utilities.h"

namespace Comm {

namespace {

template <typename Table>
int FindName(const Table& names, const std::string& piece) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (piece == names[i]) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

CNetSerial::CNetSerial() {
    driver.readSize = 640;
    driver.readIntervalMs = 50;
}

CNetSerial::~CNetSerial() = default;

bool CNetSerial::Open(std::string address) {
    if (address == addressText) {
        return true;
    }
    std::vector<std::string> pieces;
    msgtext::SplitText(address, ":", pieces);
    if (pieces.size() != 5) {
        return false;
    }

    int port = FindName(serialPortNames, pieces[0]);
    std::string path;
    if (port < 0 && pieces[0].front() == '/') {
        path = pieces[0];  // a device named by its path: /dev/ttyUSB0, a pseudo-terminal...
    } else if (port < 0) {
        return false;
    }
    const int baud = FindName(baudRateNames, pieces[1]);
    int parity = -1;
    for (std::size_t i = 0; i < parityNames.size() && parity < 0; ++i) {
        if (pieces[2] == parityNames[i] || pieces[2] == std::string(1, parityLetters[i])) {
            parity = static_cast<int>(i);
        }
    }
    const int data = FindName(dataBitsNames, pieces[3]);
    const int stop = FindName(stopBitsNames, pieces[4]);
    if (baud < 0 || parity < 0 || data < 0 || stop < 0) {
        return false;
    }

    portIndex = port;
    portPath = std::move(path);
    baudIndex = baud;
    parityIndex = parity;
    dataBitsIndex = data;
    stopBitsIndex = stop;
    return SetAddress(std::move(address));
}

bool CNetSerial::Start() {
    openFailureText.clear();
    const auto inRange = [](std::int32_t index, std::size_t size) {
        return index >= 0 && static_cast<std::size_t>(index) < size;
    };
    if (!inRange(baudIndex, baudRates.size()) || !inRange(parityIndex, parityNames.size()) ||
        !inRange(dataBitsIndex, dataBitsValues.size()) || !inRange(stopBitsIndex, stopBitsValues.size())) {
        addressText.clear();
        return false;
    }
    const int baud = baudRates[static_cast<std::size_t>(baudIndex)];
    const char parity = parityLetters[parityIndex];
    const int data = dataBitsValues[static_cast<std::size_t>(dataBitsIndex)];
    const int stop = stopBitsValues[static_cast<std::size_t>(stopBitsIndex)];
    const bool opened = portPath.empty() ? driver.OpenPort(Window(), portIndex + 1, baud, parity, data, stop)
                                         : driver.OpenPort(Window(), portPath, baud, parity, data, stop);
    if (!opened) {
        openFailureText = driver.OpenFailureText();
        addressText.clear();
        return false;
    }
    return driver.StartWorker();
}

bool CNetSerial::Stop() {
    driver.StopWorker();
    addressText.clear();
    return true;
}

void CNetSerial::OnCommMessage(std::uintptr_t wParam, std::intptr_t lParam) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(wParam);
    const auto length = static_cast<std::int32_t>(lParam);
    msgtext::ConsoleHexDump(kReceivedPrefix, data, static_cast<std::size_t>(length), 2, true);
    DeliverReceived(data, length, "");
}

void CNetSerial::Transmit(const OwnedFrame& frame) {
    // Logged as a line of its own even when empty.
    msgtext::ConsolePrint(6, msgtext::TidyText(frame.bytes.data(), frame.bytes.size()) + "\r\n", true);
    driver.RequestTransmit(frame.bytes.data(), frame.bytes.size());
}

}  // namespace Comm
