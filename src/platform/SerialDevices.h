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

}  // namespace platform
