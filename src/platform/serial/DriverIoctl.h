#pragma once

namespace platform {

// The one place the serial line's driver ioctls are made: its termios2
// settings, its modem lines and RS-485 mode. Tests put a stand-in in its
// place (a pseudo-terminal refuses the modem and RS-485 ioctls and takes any
// rate, so a driver that refuses must be played); returns the previous one.
// Every call returns 0 or an errno.
using DriverIoctl = int (*)(int fd, unsigned long request, void* arg);
DriverIoctl SwapDriverIoctl(DriverIoctl replacement);

// The system's ioctl, for a stand-in that passes a call on.
int SystemDriverIoctl(int fd, unsigned long request, void* arg);

// Through whatever stands in the one place.
int CallDriver(int fd, unsigned long request, void* arg);

}  // namespace platform
