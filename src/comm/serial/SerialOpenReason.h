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

// A fault of the serial driver on a port it holds: configuring it after it
// opened, or the worker's read or write. Reported to the owner, which
// decides how to show it.
struct SerialFault {
    enum class Step { Configure, Read, Write };
    Step step = Step::Configure;
    std::string device;
    int err = 0;
};

// What failed, on which device, and why, in the language in use:
// "配置串口失败：<device>" and the errno's meaning on a second line.
std::string SerialFaultText(const SerialFault& fault);

// The driver's refusal of RS-485 mode (CSerialPort::Rs485Error) for the
// user, in the language in use; empty for 0.
std::string Rs485RefusalText(int err);

}  // namespace Comm
