#include "comm/serial/NetSerial.h"

#include "msgtext/Console.h"
#include "msgtext/MessageCodec.h"

namespace Comm {

CNetSerial::CNetSerial() {
    driver.readSize = 640;
    driver.readIntervalMs = 50;
}

CNetSerial::~CNetSerial() = default;

bool CNetSerial::Open(std::string address) {
    if (address == addressText) {
        return true;
    }
    const std::optional<serialline::SerialAddress> parsed = serialline::ParseSerialAddress(address);
    if (!parsed) {
        return false;
    }
    portIndex = parsed->portIndex;
    portPath = parsed->portPath;
    baudIndex = parsed->baudIndex;
    parityIndex = parsed->parityIndex;
    dataBitsIndex = parsed->dataBitsIndex;
    stopBitsIndex = parsed->stopBitsIndex;
    return SetAddress(std::move(address));
}

bool CNetSerial::Start() {
    openFailureText.clear();
    const std::optional<platform::SerialLineSettings> settings =
        serialline::LineSettingsAt(baudIndex, parityIndex, dataBitsIndex, stopBitsIndex);
    if (!settings) {
        addressText.clear();
        return false;
    }
    const bool opened = portPath.empty() ? driver.OpenPort(Window(), portIndex + 1, *settings)
                                         : driver.OpenPort(Window(), portPath, *settings);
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

void CNetSerial::OnCommMessage(std::span<const std::uint8_t> chunk) {
    msgtext::ConsoleHexDump(kReceivedPrefix, chunk.data(), chunk.size(), 2, true);
    DeliverReceived(chunk.data(), static_cast<std::int32_t>(chunk.size()), "");
}

void CNetSerial::Transmit(const OwnedFrame& frame) {
    // Logged as a line of its own even when empty.
    msgtext::ConsolePrint(6, msgtext::TidyText(frame.bytes.data(), frame.bytes.size()) + "\r\n", true);
    driver.RequestTransmit(frame.bytes.data(), frame.bytes.size());
}

}  // namespace Comm
