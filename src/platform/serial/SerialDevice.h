#pragma once

#include <optional>
#include <string>
#include <string_view>

// The serial line on Linux: a terminal device driven through termios.
// Nothing here names a system type, so callers need no system header.
namespace platform {

// The five line settings as the serial channel gives them.
struct SerialLineSettings {
    int baudRate = 9600;  // bits per second, any positive rate (set through BOTHER)
    char parity = 'N';    // N, O, E, S (space) or M (mark)
    int dataBits = 8;     // 5..8; the channel uses 7 and 8
    int stopBits = 1;     // 1 or 2
};

// "baud=%d parity=%c data=%d stop=%d"
std::string FormatLineSettings(const SerialLineSettings& settings);
// The bits a character takes on the line: start, data, parity and stop.
int BitsPerCharacter(const SerialLineSettings& settings);
// The usual short form: "9600 8N1" (rate, data bits, parity letter, stop bits).
std::string LineSettingsNotation(const SerialLineSettings& settings);

// Whether the line can take `settings`: a positive rate, a parity letter
// out of NOESM, 5 to 8 data bits, 1 or 2 stop bits.
bool LineSettingsValid(const SerialLineSettings& settings);

// Reads a text made by FormatLineSettings. False, leaving `out` alone, when
// the text is malformed or names a setting that the line cannot take.
bool ParseLineSettings(std::string_view text, SerialLineSettings& out);

// COM1..COMn name /dev/ttyS0..; numbers below 1 name no device (empty text).
std::string ComPortDevicePath(int portNumber);

// Why a serial device could not be opened; the caller words it.
enum class SerialOpenError {
    None,
    NotFound,         // no such path, or no device behind it
    NoPermission,     // the path or the device is not ours to open
    NotSerialDevice,  // not a terminal: a file, a directory, another device
    Busy,             // another process has it open, or holds its lock
    RateRefused,      // the driver does not take `baudRate`
    Other,            // any other failure; `sysErr` tells which
};

struct SerialOpenFailure {
    SerialOpenError reason = SerialOpenError::None;
    int sysErr = 0;  // the errno behind `reason` (ENOTTY for a non-terminal)
    // For Busy, the process that holds the device, when it can be found.
    int holderPid = 0;
    std::string holderName;
    int baudRate = 0;  // for RateRefused, the rate asked for
};

// A process that has a device open.
struct DeviceHolder {
    int pid = 0;
    std::string name;  // its command name (/proc/PID/comm)
};

// Who keeps `path`'s device from us: a living process that holds a lock on
// it (/proc/locks) first; otherwise another process that has it open at all
// (/proc/*/fd: a program that takes the device with TIOCEXCL, or with no
// hold at all). The far end of a pseudo-terminal, which holds its master,
// is the line's other side and no holder. Nothing when none can be seen
// (another user's processes may be hidden).
std::optional<DeviceHolder> FindDeviceHolder(const std::string& path);

// Opens a terminal device for reading and writing, non-blocking, without
// making it the controlling terminal, and holds it exclusively (flock and
// TIOCEXCL). Only a character device that a terminal driver serves, and that
// no other process holds (FindDeviceHolder), is opened at all: opening some
// devices acts on them (a watchdog arms itself), and two programs on one
// line garble each other's frames. The path is resolved once; the checks and
// the open are of that one file. Returns the descriptor, or -1 with
// `failure` set.
int OpenSerialDevice(const std::string& path, SerialOpenFailure& failure);

// The same, reporting the errno alone.
int OpenSerialDevice(const std::string& path, int& err);

// True when the character device `major`:`minor` lies in a range of the
// terminal drivers' table (the text of /proc/tty/drivers).
bool IsTerminalDeviceNumber(unsigned major, unsigned minor, std::string_view driversTable);

// Which device node a path leads to (links followed) or a descriptor is
// open on. A node made again is another one, even under the same name and
// number (a pseudo-terminal's number is soon given out again): its change
// time tells them apart.
struct NodeIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long rdev = 0;
    long long changedSeconds = 0;
    long changedNanoseconds = 0;
    bool operator==(const NodeIdentity&) const = default;
};
std::optional<NodeIdentity> IdentifyNode(const std::string& path);
std::optional<NodeIdentity> IdentifyNode(int fd);

// Releases the exclusive hold and closes the descriptor.
void CloseSerialDevice(int fd);

// Where configuring a device stopped. Rate: the settings were written, but
// the driver keeps another rate than the one asked (a UART falls back to its
// previous rate when the new one is beyond its clock).
enum class SerialConfigStep { None, GetState, BuildSettings, SetState, Rate };

// Reads the device's settings, rebuilds them in raw mode from `settings`,
// writes them back (the modem lines are SetOutputLines') and reads back the
// rate the driver took. Returns 0, or the errno of the first failing step,
// which `failedStep` names (EINVAL for settings that LineSettingsValid
// refuses, and for a rate the driver did not take).
int ConfigureSerialDevice(int fd, const SerialLineSettings& settings, SerialConfigStep& failedStep);

// Discards unread input and untransmitted output; 0 or errno.
int PurgeSerialDevice(int fd);

// Number of received bytes waiting to be read, or -1 with `err` set.
int SerialBytesWaiting(int fd, int& err);

}  // namespace platform
