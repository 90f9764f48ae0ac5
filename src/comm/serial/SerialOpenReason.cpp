#include "comm/serial/SerialOpenReason.h"

#include "platform/ErrorOutput.h"

namespace Comm {

std::string SerialOpenReasonText(const platform::SerialOpenFailure& failure) {
    using platform::SerialOpenError;
    std::string reason;
    switch (failure.reason) {
        case SerialOpenError::NotFound: reason = "设备不存在"; break;
        case SerialOpenError::NoPermission:
            // Debian gives serial devices to the dialout group; membership
            // counts from the next login.
            reason = "没有权限（把用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录）";
            break;
        case SerialOpenError::Busy:
            reason = "被其他程序占用";
            if (failure.holderPid > 0) {
                reason += "（进程 " + std::to_string(failure.holderPid);
                if (!failure.holderName.empty()) reason += " " + failure.holderName;
                reason += "）";
            }
            break;
        case SerialOpenError::NotSerialDevice: reason = "不是串口设备"; break;
        case SerialOpenError::RateRefused: reason = "驱动不支持波特率 " + std::to_string(failure.baudRate); break;
        case SerialOpenError::Other:
            reason = failure.sysErr != 0 ? platform::ErrorText(failure.sysErr) : "打开失败";
            break;
        case SerialOpenError::None: return {};
    }
    return reason;
}

std::string SerialOpenFailureText(const std::string& path, const platform::SerialOpenFailure& failure) {
    if (failure.reason == platform::SerialOpenError::None) return {};
    return (path.empty() ? std::string("?") : path) + ": " + SerialOpenReasonText(failure);
}

std::string Rs485RefusalText(int err) {
    if (err == 0) return {};
    return "驱动不支持 RS-485 模式（" + platform::ErrorText(err) + "）";
}

}  // namespace Comm
