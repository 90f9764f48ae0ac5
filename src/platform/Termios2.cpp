#include "platform/Termios2.h"

#include <sys/ioctl.h>

#include <cerrno>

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

int ConfigureSerialDevice(int fd, const SerialLineSettings& settings, SerialConfigStep& failedStep) {
    failedStep = SerialConfigStep::None;
    termios2 current{};
    if (::ioctl(fd, TCGETS2, &current) != 0) {
        failedStep = SerialConfigStep::GetState;
        return errno;
    }
    if (!LineSettingsValid(settings)) {
        failedStep = SerialConfigStep::BuildSettings;
        return EINVAL;
    }
    termios2 wanted = BuildTermios2(current, settings);
    if (::ioctl(fd, TCSETS2, &wanted) != 0) {
        failedStep = SerialConfigStep::SetState;
        return errno;
    }
    return 0;
}

}  // namespace platform
