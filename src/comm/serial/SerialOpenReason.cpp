/*
 * Turns serial open failures, worker faults and RS-485 refusals into one line of user text,
 * translated with msgtext::Tr and with %1 and %2 filled from the failure's fields.
 * SerialOpenFailureText puts the device path before the reason chosen by SerialOpenReasonText.
 */
#include "comm/serial/SerialOpenReason.h"

#include "msgtext/Wording.h"

namespace Comm {

std::string SerialOpenReasonText(const platform::SerialOpenFailure& failure) {
    using platform::SerialOpenError;
    switch (failure.reason) {
        case SerialOpenError::NotFound: return msgtext::Tr("设备不存在");
        case SerialOpenError::NoPermission:
            // Debian gives serial devices to the dialout group; membership
            // counts from the next login.
            return msgtext::Tr("没有权限（把用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录）");
        case SerialOpenError::Busy:
            // A pid of zero or less means no holder is known; with a pid but no name, only the pid
            // is shown, as in "(进程 1234)".
            if (failure.holderPid <= 0) return msgtext::Tr("被其他程序占用");
            if (failure.holderName.empty()) {
                return msgtext::Tr("被其他程序占用（进程 %1）", {std::to_string(failure.holderPid)});
            }
            return msgtext::Tr("被其他程序占用（进程 %1 %2）", {std::to_string(failure.holderPid), failure.holderName});
        case SerialOpenError::NotSerialDevice: return msgtext::Tr("不是串口设备");
        case SerialOpenError::RateRefused:
            return msgtext::Tr("驱动不支持波特率 %1", {std::to_string(failure.baudRate)});
        case SerialOpenError::Other:
            // When the failure carries no errno, generic wording is used instead of an empty errno
            // text.
            return failure.sysErr != 0 ? msgtext::ErrnoText(failure.sysErr) : msgtext::Tr("打开失败");
        case SerialOpenError::None: break;
    }
    // Reached for None, which gives the empty reason.
    return {};
}

std::string SerialOpenFailureText(const std::string& path, const platform::SerialOpenFailure& failure) {
    if (failure.reason == platform::SerialOpenError::None) return {};
    // An empty path is shown as "?", so the line never starts with ": ".
    return (path.empty() ? std::string("?") : path) + ": " + SerialOpenReasonText(failure);
}

std::string SerialFaultText(const SerialFault& fault) {
    // The step wording is translated before it fills %1, so both parts appear in the language in
    // use.
    const char* what = "配置串口";
    switch (fault.step) {
        case SerialFault::Step::Configure: what = "配置串口"; break;
        case SerialFault::Step::Read: what = "读取串口"; break;
        case SerialFault::Step::Write: what = "写入串口"; break;
    }
    return msgtext::Tr("%1失败：%2", {msgtext::Tr(what), fault.device}) + "\n" + msgtext::ErrnoText(fault.err);
}

std::string Rs485RefusalText(int err) {
    // A zero error means the driver took the mode, so there is nothing to report.
    if (err == 0) return {};
    return msgtext::Tr("驱动不支持 RS-485 模式（%1）", {msgtext::ErrnoText(err)});
}

}  // namespace Comm
