#include "platform/serial/ModemLines.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/serial/DriverIoctl.h"

namespace platform {

int SetOutputLines(int fd, bool rts, bool dtr) {
    int raise = (rts ? TIOCM_RTS : 0) | (dtr ? TIOCM_DTR : 0);
    int lower = (rts ? 0 : TIOCM_RTS) | (dtr ? 0 : TIOCM_DTR);
    // Raised lines go first, then lowered ones: rts true and dtr false sends TIOCMBIS with RTS,
    // then TIOCMBIC with DTR. A failed raise skips the lowering.
    if (raise != 0) {
        if (const int err = CallDriver(fd, TIOCMBIS, &raise); err != 0) return err;
    }
    if (lower != 0) {
        if (const int err = CallDriver(fd, TIOCMBIC, &lower); err != 0) return err;
    }
    return 0;
}

int ReadModemInputs(int fd, ModemInputs& inputs) {
    int bits = 0;
    if (const int err = CallDriver(fd, TIOCMGET, &bits); err != 0) return err;
    inputs.cts = (bits & TIOCM_CTS) != 0;
    inputs.dsr = (bits & TIOCM_DSR) != 0;
    inputs.dcd = (bits & TIOCM_CAR) != 0;
    inputs.ri = (bits & TIOCM_RNG) != 0;
    return 0;
}

int ApplyRs485(int fd, const Rs485Settings& settings) {
    // Zeroed, so disabled settings send no flags, which switches the mode off; negative delays
    // become 0.
    serial_rs485 mode{};
    if (settings.enabled) {
        mode.flags = SER_RS485_ENABLED | (settings.rtsOnSend ? SER_RS485_RTS_ON_SEND : 0u) |
            (settings.rtsAfterSend ? SER_RS485_RTS_AFTER_SEND : 0u);
        mode.delay_rts_before_send =
            static_cast<__u32>(settings.delayBeforeSendMs > 0 ? settings.delayBeforeSendMs : 0);
        mode.delay_rts_after_send = static_cast<__u32>(settings.delayAfterSendMs > 0 ? settings.delayAfterSendMs : 0);
    }
    const int err = CallDriver(fd, TIOCSRS485, &mode);
    // When enabling, these errors are still reported.
    if (!settings.enabled && (err == ENOTTY || err == EINVAL)) return 0;
    return err;
}

}  // namespace platform
