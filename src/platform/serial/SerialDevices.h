#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The serial devices the kernel lists under `sysClassTty` (normally
// /sys/class/tty), as paths under `devDir`, in natural order.
//
// An entry counts when it has a `device` link (virtual consoles, ptmx and
// pseudo-terminals have none) and its node exists under `devDir`. Ports of
// the serial core (ttyS, ttyAMA, ...) also carry a `type` attribute; the
// 8250 driver registers its legacy ttyS0..N whether or not a UART answers,
// and type 0 (unknown port) means none did, so such an entry counts only
// when its type reads as a non-zero number.
std::vector<std::string> ListSerialDevices(const std::string& sysClassTty, const std::string& devDir);

// Natural order: runs of decimal digits compare by value, so ttyS2 sorts
// before ttyS10; everything else compares byte by byte.
bool NaturalLess(std::string_view a, std::string_view b);

// Where the port list is read from; tests point it at a tree of their own.
struct SerialPortRoots {
    std::string sysClassTty = "/sys/class/tty";
    std::string devDir = "/dev";
    std::string byIdDir = "/dev/serial/by-id";
    // The kernel's active consoles, names separated by blanks ("tty0 ttyS0").
    std::string consoleActive = "/sys/class/tty/console/active";
};

// One item of the port list.
struct SerialPortEntry {
    std::string path;         // a /dev path, or a by-id link to one
    std::string description;  // what the device is; may be empty
    std::string linkTo;       // for a by-id link, the device it leads to
    bool console = false;     // the kernel's active console

    bool operator==(const SerialPortEntry&) const = default;
};

// The serial devices of ListSerialDevices, each with what it is (USB:
// manufacturer, product and serial number from sysfs) and followed by the
// by-id links that lead to it. Ports that carry the kernel's console come
// last, with their links.
std::vector<SerialPortEntry> DescribeSerialPorts(const SerialPortRoots& roots);

// Whether `path` (a device, or a link to one) names a device that carries
// the kernel's active console, or /dev/console itself.
bool IsConsoleDevice(const std::string& path, const SerialPortRoots& roots);

}  // namespace platform
