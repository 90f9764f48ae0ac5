#pragma once

// The serial line's modem lines and the kernel's RS-485 mode. Nothing here
// names a system type, so callers need no system header.
namespace platform {

// The kernel's RS-485 mode (TIOCSRS485): the driver drives RTS itself
// around each transmission.
struct Rs485Settings {
    bool enabled = false;
    bool rtsOnSend = true;      // RTS level while sending
    bool rtsAfterSend = false;  // RTS level once the last bit has left
    int delayBeforeSendMs = 0;  // RTS raised this long before the first bit
    int delayAfterSendMs = 0;   // and kept this long after the last
    bool operator==(const Rs485Settings&) const = default;
};

// What ends a chunk read from the line: this long without a further byte,
// or 3.5 characters at the line's rate (the Modbus RTU gap between frames).
struct QuietGap {
    bool modbusCharacters = false;
    int milliseconds = 50;
    bool operator==(const QuietGap&) const = default;
};
// The longest fixed gap offered.
inline constexpr int kLongestQuietGapMs = 10000;

// The output lines, RS-485 mode and the quiet gap, applied at open and
// while open.
struct SerialControlSettings {
    bool rts = true;  // raised at open, as before these settings existed
    bool dtr = true;  // the kernel raises DTR at open
    Rs485Settings rs485;
    QuietGap gap;
    bool operator==(const SerialControlSettings&) const = default;
};

// The input lines, as TIOCMGET reads them.
struct ModemInputs {
    bool cts = false;
    bool dsr = false;
    bool dcd = false;
    bool ri = false;
    bool operator==(const ModemInputs&) const = default;
};

// Sets RTS and DTR; 0 or the errno of the refusal (ENOTTY or EINVAL from a
// device without modem lines, such as a pseudo-terminal).
int SetOutputLines(int fd, bool rts, bool dtr);

// Reads the input lines; 0 or errno.
int ReadModemInputs(int fd, ModemInputs& inputs);

// Switches RS-485 mode on with `settings`, or off. 0 or the driver's refusal
// (ENOTTY when the driver has no RS-485 mode). Switching it off on a driver
// without the mode is no failure: it is off already.
int ApplyRs485(int fd, const Rs485Settings& settings);

}  // namespace platform
