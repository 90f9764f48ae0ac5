#pragma once

// The termios2 interface, which sets any baud rate through BOTHER. Its
// header cannot be included together with <termios.h>: include this one
// only in sources that use the ioctl interface alone.
#include <asm/termbits.h>

#include "platform/serial/SerialDevice.h"

namespace platform {

// Builds the raw-mode settings of a line from `current`: every flag that the
// line settings, raw mode and flow control own is cleared before it is set,
// so the result depends only on `settings` and on the bits nobody here owns.
// `settings` must have passed LineSettingsValid.
termios2 BuildTermios2(const termios2& current, const SerialLineSettings& settings);

}  // namespace platform
