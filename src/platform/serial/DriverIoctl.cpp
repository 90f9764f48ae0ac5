/*
 * Routes every driver ioctl through one atomic function pointer, the system ioctl by default, with
 * a failure returned as its errno.
 */
#include "platform/serial/DriverIoctl.h"

#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<DriverIoctl> currentIoctl{&SystemDriverIoctl};

}  // namespace

int SystemDriverIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg) == 0 ? 0 : errno; }

DriverIoctl SwapDriverIoctl(DriverIoctl replacement) {
    // Null restores the system ioctl.
    return currentIoctl.exchange(replacement != nullptr ? replacement : &SystemDriverIoctl);
}

int CallDriver(int fd, unsigned long request, void* arg) { return currentIoctl.load()(fd, request, arg); }

}  // namespace platform
