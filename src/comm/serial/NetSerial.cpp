#include "comm/serial/NetSerial.h"

#include "msgtext/Console.h"
#include "msgtext/MessageCodec.h"

namespace Comm {

CNetSerial::CNetSerial() {
    driver.readSize = 640;
    driver.readIntervalMs = 50;
    // The worker tells when a frame's write has completed: the reply's round
    // trip counts from there, not from the transmit request.
    driver.SetNotifyHook([this](unsigned message, std::uintptr_t, std::intptr_t) {
        if (message == CSerialPort::WM_SERIAL_TX_DONE) FrameHandedToLine();
    });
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
    const std::optional<platform::SerialLineSettings> settings =
        serialline::LineSettingsAt(baudIndex, parityIndex, dataBitsIndex, stopBitsIndex);
    if (!settings) {
        addressText.clear();
        return false;
    }
    const bool opened = portPath.empty() ? driver.OpenPort(Window(), portIndex + 1, *settings)
                                         : driver.OpenPort(Window(), portPath, *settings);
    if (!opened) {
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
