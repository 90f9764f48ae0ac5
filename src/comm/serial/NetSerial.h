#pragma once

#include <memory>
#include <optional>

#include <cstdint>
#include <span>
#include <string>

#include "comm/FrameChannel.h"
#include "comm/serial/SerialLine.h"
#include "comm/serial/SerialPort.h"
#include "msgtext/Console.h"
#include "platform/serial/DeviceWatch.h"

namespace Comm {

// Request/reply over a serial line. Frames are written one at a time; the
// next chunk the port reads is the reply to the frame in flight, whatever it
// holds. A chunk ends by the quiet gap, or, after a Modbus RTU request, as
// soon as it is that request's whole reply. The driver's worker hands chunks to this channel's window, so
// everything here runs on the GUI thread.
class CNetSerial : public FrameChannel {
public:
    // The accepted texts and, at the same index, what the driver is given.
    static constexpr const auto& serialPortNames = serialline::kPortNames;
    static constexpr const auto& baudRateNames = serialline::kBaudRateNames;
    static constexpr const auto& parityNames = serialline::kParityNames;
    static constexpr const char* parityLetters = serialline::kParityLetters;
    static constexpr const auto& dataBitsNames = serialline::kDataBitsNames;
    static constexpr const auto& stopBitsNames = serialline::kStopBitsNames;

    CNetSerial();
    ~CNetSerial() override;

    // Parses port:baud:parity:data:stop, e.g. COM1:9600:无校验:8:1. Each
    // piece must match a table entry exactly (parity also by its letter);
    // the port piece may instead be an absolute device path, and the rate
    // any positive decimal rate (the driver decides at Start). A text equal
    // to the stored one is accepted at once; a refused one changes nothing.
    bool Open(std::string address) override;
    // The same from typed settings: a device path and the line. False, with
    // nothing changed, for settings the line cannot take.
    bool OpenLine(const std::string& devicePath, const platform::SerialLineSettings& line);
    // (Re)opens the port with the stored settings and starts the worker.
    // False when the port cannot be opened; the address is then forgotten.
    bool Start() override;
    // Ends the worker, which closes the port, and forgets the address.
    bool Stop() override;
    // A chunk the worker read from the line, handed over on the GUI thread.
    void OnCommMessage(std::span<const std::uint8_t> chunk, platform::MonotonicTime endedAt) override;

    // "/dev/ttyUSB0 9600 8N1" while the channel holds an address.
    std::string Description() const override;
    std::string_view LogName() const override { return "serial"; }
    ChannelState State() const override;

    // The device the line settings name (a COMn as its /dev/ttyS path).
    std::string DevicePath() const;
    CSerialPort& Driver() { return driver; }
    const CSerialPort& Driver() const { return driver; }
    // Why the last Start could not open the port (SerialOpenFailureText);
    // empty when it could, or failed for another reason.
    const std::string& OpenFailureText() const { return openFailureText; }

    std::int32_t portIndex = -1;
    int baudRate = 0;            // what the driver is given: any rate, listed or not
    std::int32_t baudIndex = 0;  // in baudRateNames, -1 for a rate not there
    std::int32_t parityIndex = 0;
    std::int32_t dataBitsIndex = 0;
    std::int32_t stopBitsIndex = 0;
    std::string portPath;  // set when the port piece was a device path
    std::string openFailureText;

    static constexpr const char* kDeviceGoneText = "串口已断开，等待设备重新接入";
    static constexpr const char* kReopenedText = "串口已重新打开";

protected:
    // A frame leaves only while the port is open: given while it is stopped
    // or its device is away, it waits, and ends by its time-out unless the
    // port opens again first. It is never written (or logged) into a closed port.
    bool CanTransmit() const override { return driver.PortOpen(); }
    bool CanQueue() const override { return true; }
    void Transmit(const OwnedFrame& frame) override;

private:
    static platform::SerialWorker::ReplyEnd ReplyEndOf(const OwnedFrame& frame);
    void OnDeviceGone();
    void TryReopen();
    // Opens the driver on the address's device and line settings: nothing
    // when the settings are not valid, else whether the device opened.
    std::optional<bool> OpenDriver();
    void Note(const std::string& text, msgtext::ConsoleColour colour);

    // While the device is away: its directory is watched (a pty or a link
    // made by another program sends no device event) and the kernel's tty
    // events; each one tries the open again. None while the port is healthy.
    std::unique_ptr<platform::DeviceWatch> awayWatch;
    CSerialPort driver;
};

}  // namespace Comm
