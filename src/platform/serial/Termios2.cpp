#include "platform/serial/Termios2.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>

#include "platform/serial/DriverIoctl.h"

namespace platform {

termios2 BuildTermios2(const termios2& current, const SerialLineSettings& settings) {
    termios2 t = current;

    // Raw mode: no input translation, no software flow control, no output
    // processing, no echo, no line editing, no signals.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | IMAXBEL | IUCLC | INPCK | IGNPAR);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | XCASE | ECHOCTL |
                                        ECHOKE | ECHOPRT | TOSTOP | FLUSHO | PENDIN);

    // Everything the settings own is cleared first, so that no bit of an
    // earlier parity or speed survives (mark followed by even, say).
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(settings.baudRate);
    t.c_ospeed = static_cast<speed_t>(settings.baudRate);

    switch (settings.dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
    }
    if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
    switch (settings.parity) {
        case 'O': t.c_cflag |= PARENB | PARODD; break;
        case 'E': t.c_cflag |= PARENB; break;
        case 'S': t.c_cflag |= PARENB | CMSPAR; break;           // parity bit always 0
        case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;  // parity bit always 1
        default: break;
    }

    // A read returns what is there; an empty non-blocking read fails with
    // EAGAIN, so a read of 0 bytes means the device has hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

namespace {

// Within this of the rate asked, the line still works: a UART's receiver
// takes a few per cent of mismatch, and some drivers round to what their
// clock divides to.
constexpr long long kRateTolerancePerMille = 30;

bool RateTaken(int asked, speed_t taken) {
    const long long off = std::llabs(static_cast<long long>(taken) - asked);
    return off * 1000 <= static_cast<long long>(asked) * kRateTolerancePerMille;
}

}  // namespace

int ConfigureSerialDevice(int fd, const SerialLineSettings& settings, SerialConfigStep& failedStep) {
    failedStep = SerialConfigStep::None;
    termios2 current{};
    if (const int err = CallDriver(fd, TCGETS2, &current); err != 0) {
        failedStep = SerialConfigStep::GetState;
        return err;
    }
    if (!LineSettingsValid(settings)) {
        failedStep = SerialConfigStep::BuildSettings;
        return EINVAL;
    }
    termios2 wanted = BuildTermios2(current, settings);
    if (const int err = CallDriver(fd, TCSETS2, &wanted); err != 0) {
        failedStep = SerialConfigStep::SetState;
        return err;
    }
    // A driver takes the settings without complaint but keeps the rate it
    // can make (a UART falls back to its earlier rate when the new one is
    // beyond its clock); what it reports back is what the line runs at.
    termios2 taken{};
    if (const int err = CallDriver(fd, TCGETS2, &taken); err != 0) {
        failedStep = SerialConfigStep::GetState;
        return err;
    }
    if (!RateTaken(settings.baudRate, taken.c_ospeed)) {
        failedStep = SerialConfigStep::Rate;
        return EINVAL;
    }
    return 0;
}

}  // namespace platform
