#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "comm/FrameChannel.h"
#include "comm/serial/SerialPort.h"

namespace Comm {

// Request/reply over a serial line. Frames are written one at a time; the
// next chunk the port reads is the reply to the frame in flight, whatever it
// holds. The driver's worker hands chunks to this channel's window, so
// everything here runs on the window thread.
class CNetSerial : public CFrameChannel {
public:
    // The accepted texts and, at the same index, what the driver is given.
    static constexpr std::array<const char*, 4> serialPortNames = {"COM1", "COM2", "COM3", "COM4"};
    static constexpr std::array<const char*, 10> baudRateNames = {"1200",  "2400",  "4800",   "9600",   "19200",
                                                                  "38400", "57600", "115200", "128000", "256000"};
    static constexpr std::array<int, 10> baudRates = {1200,  2400,  4800,   9600,   19200,
                                                      38400, 57600, 115200, 128000, 256000};
    static constexpr std::array<const char*, 5> parityNames = {"无校验", "奇校验", "偶校验", "0校验", "1校验"};
    static constexpr const char* parityLetters = "NOESM";
    static constexpr std::array<const char*, 2> dataBitsNames = {"8", "7"};
    static constexpr std::array<int, 2> dataBitsValues = {8, 7};
    static constexpr std::array<const char*, 2> stopBitsNames = {"1", "2"};
    static constexpr std::array<int, 2> stopBitsValues = {1, 2};

    static constexpr const char* kReceivedPrefix = "收到报文 <-- ";

    CNetSerial();
    ~CNetSerial() override;

    // Parses port:baud:parity:data:stop, e.g. COM1:9600:无校验:8:1. Each
    // piece must match a table entry exactly (parity also by its letter);
    // the port piece may instead be an absolute device path. A text equal
    // to the stored one is accepted at once; a refused one changes nothing.
    bool Open(std::string address) override;
    // (Re)opens the port with the stored settings and starts the worker.
    // False when the port cannot be opened; the address is then forgotten.
    bool Start() override;
    // Ends the worker, which closes the port, and forgets the address.
    bool Stop() override;
    // WM_COMM_NOTIFY from the worker: wParam the chunk's bytes, lParam their count.
    void OnCommMessage(std::uintptr_t wParam, std::intptr_t lParam) override;

    CSerialPort& Driver() { return driver; }
    // Why the last Start could not open the port (SerialOpenFailureText);
    // empty when it could, or failed for another reason.
    const std::string& OpenFailureText() const { return openFailureText; }

    std::int32_t portIndex = -1;
    std::int32_t baudIndex = 0;
    std::int32_t parityIndex = 0;
    std::int32_t dataBitsIndex = 0;
    std::int32_t stopBitsIndex = 0;
    std::string portPath;  // set when the port piece was a device path
    std::string openFailureText;

protected:
    void Transmit(const OwnedFrame& frame) override;

private:
    CSerialPort driver;
};

}  // namespace Comm
