#pragma once

#include <string>

#include "platform/serial/SerialDevice.h"

namespace Comm {

// Why a serial port could not be opened, as one line for the user:
// "<path>: 设备不存在", "<path>: 没有权限（…）", "<path>: 被其他程序占用（进程 <pid> <name>）",
// "<path>: 不是串口设备", "<path>: 驱动不支持波特率 <rate>", or what the errno
// means for any other failure (msgtext::ErrnoText), in the language in use.
// The window shows it under "绑定串口失败！"; the command-line tool prints it.
std::string SerialOpenFailureText(const std::string& path, const platform::SerialOpenFailure& failure);

// The reason alone, the text after "<path>: " (empty for None).
std::string SerialOpenReasonText(const platform::SerialOpenFailure& failure);

// The driver's refusal of RS-485 mode (CSerialPort::Rs485Error) for the
// user, in the language in use; empty for 0.
std::string Rs485RefusalText(int err);

}  // namespace Comm
