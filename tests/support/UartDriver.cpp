/*
 * While a UartDriver lives, the line's driver ioctl goes through Driver, which records every
 * TCSETS2 rate request and can refuse rates above a limit. The limit and the record are
 * file-scope, shared by the object and the free function, so they serve one UartDriver at a time.
 * The constructor clears the record and installs Driver; the destructor puts back the hook it
 * replaced.
 */
#include "support/UartDriver.h"

#include <sys/ioctl.h>

#include "platform/serial/DriverIoctl.h"
#include "platform/serial/Termios2.h"

namespace serialtest {

namespace {

unsigned fastestRate = 0;
std::vector<UartDriver::Asked> asked;
platform::DriverIoctl previous = nullptr;

// Any request other than TCSETS2 goes straight through. anyRate is true only when both the output
// and the input rate fields are BOTHER. Only the output rate is checked against the limit: with
// fastest 115200, a request for 230400 keeps the CBAUD/CIBAUD bits and both speeds read by TCGETS2
// and passes on the rest. If that read fails, its error is returned and nothing is set.
int Driver(int fd, unsigned long request, void* arg) {
    if (request != TCSETS2) return platform::SystemDriverIoctl(fd, request, arg);
    termios2 wanted = *static_cast<const termios2*>(arg);
    asked.push_back({wanted.c_ospeed, wanted.c_ispeed,
                     (wanted.c_cflag & CBAUD) == BOTHER && ((wanted.c_cflag >> IBSHIFT) & CBAUD) == BOTHER});
    if (fastestRate != 0 && wanted.c_ospeed > fastestRate) {
        // Beyond the clock: everything else is taken, the earlier rate kept.
        termios2 before{};
        if (const int err = platform::SystemDriverIoctl(fd, TCGETS2, &before); err != 0) return err;
        const tcflag_t rateBits = CBAUD | CIBAUD;
        wanted.c_cflag = (wanted.c_cflag & ~rateBits) | (before.c_cflag & rateBits);
        wanted.c_ispeed = before.c_ispeed;
        wanted.c_ospeed = before.c_ospeed;
    }
    return platform::SystemDriverIoctl(fd, request, &wanted);
}

}  // namespace

UartDriver::UartDriver(unsigned fastest) {
    fastestRate = fastest;
    asked.clear();
    previous = platform::SwapDriverIoctl(&Driver);
}

UartDriver::~UartDriver() { platform::SwapDriverIoctl(previous); }

std::vector<UartDriver::Asked> UartDriver::AskedRates() const { return asked; }

}  // namespace serialtest
