// The texts of the main window as its template, its logic and the message
// codec give them (the logic stays free of the toolkit, so its texts are
// listed here for the translation tools). The window translates each as it
// passes the host seam. The reply view's entries are not among them: they
// stay as they are in every language.
#include <QtGlobal>

namespace l10n {

[[maybe_unused]] constexpr const char* kWindowTexts[] = {
    // Captions of the window's controls.
    QT_TRANSLATE_NOOP("Ovelin", "报文内容:"),
    QT_TRANSLATE_NOOP("Ovelin", "CRC校验"),
    QT_TRANSLATE_NOOP("Ovelin", "BCC校验"),
    QT_TRANSLATE_NOOP("Ovelin", "发送"),
    QT_TRANSLATE_NOOP("Ovelin", "停止"),
    QT_TRANSLATE_NOOP("Ovelin", "退出"),
    QT_TRANSLATE_NOOP("Ovelin", "关于"),
    QT_TRANSLATE_NOOP("Ovelin", "收到报文:"),
    QT_TRANSLATE_NOOP("Ovelin", "清空收发报文"),
    QT_TRANSLATE_NOOP("Ovelin", "整理发送报文"),
    QT_TRANSLATE_NOOP("Ovelin", "串口"),
    QT_TRANSLATE_NOOP("Ovelin", "波特率"),
    QT_TRANSLATE_NOOP("Ovelin", "校验"),
    QT_TRANSLATE_NOOP("Ovelin", "数据位"),
    QT_TRANSLATE_NOOP("Ovelin", "停止位"),
    QT_TRANSLATE_NOOP("Ovelin", "目的IP"),
    QT_TRANSLATE_NOOP("Ovelin", "目的端口"),
    QT_TRANSLATE_NOOP("Ovelin", "监听端口"),
    QT_TRANSLATE_NOOP("Ovelin", "配置"),
    QT_TRANSLATE_NOOP("Ovelin", "收发配置"),
    QT_TRANSLATE_NOOP("Ovelin", "超时时间"),
    QT_TRANSLATE_NOOP("Ovelin", "通信类型"),
    QT_TRANSLATE_NOOP("Ovelin", "发收"),
    QT_TRANSLATE_NOOP("Ovelin", "循环发收"),
    QT_TRANSLATE_NOOP("Ovelin", "监听"),
    QT_TRANSLATE_NOOP("Ovelin", "监控"),
    QT_TRANSLATE_NOOP("Ovelin", "连接"),
    QT_TRANSLATE_NOOP("Ovelin", "次数  延迟"),
    QT_TRANSLATE_NOOP("Ovelin", "统计"),
    // Names that only assistive technology reads.
    QT_TRANSLATE_NOOP("Ovelin", "次数"),
    QT_TRANSLATE_NOOP("Ovelin", "延迟"),
    // The parity list.
    QT_TRANSLATE_NOOP("Ovelin", "无校验"),
    QT_TRANSLATE_NOOP("Ovelin", "奇校验"),
    QT_TRANSLATE_NOOP("Ovelin", "偶校验"),
    QT_TRANSLATE_NOOP("Ovelin", "0校验"),
    QT_TRANSLATE_NOOP("Ovelin", "1校验"),
    // The context menu.
    QT_TRANSLATE_NOOP("Ovelin", "关于 Ovelin(&A)..."),
    QT_TRANSLATE_NOOP("Ovelin", "恢复默认设置"),
    QT_TRANSLATE_NOOP("Ovelin", "报文内容、串口和其他全部设置都将回到初次启动时的样子。要恢复默认设置吗？"),
    QT_TRANSLATE_NOOP("Ovelin", "记录到文件..."),
    QT_TRANSLATE_NOOP("Ovelin", "记录到文件"),
    QT_TRANSLATE_NOOP("Ovelin", "串口设置..."),
    // The serial settings box.
    QT_TRANSLATE_NOOP("Ovelin", "串口设置"),
    QT_TRANSLATE_NOOP("Ovelin", "输出线"),
    QT_TRANSLATE_NOOP("Ovelin", "输入线"),
    QT_TRANSLATE_NOOP("Ovelin", "读不到输入线：串口未打开，或设备没有这些线"),
    QT_TRANSLATE_NOOP("Ovelin", "RS-485 模式"),
    QT_TRANSLATE_NOOP("Ovelin", "发送时 RTS 为高"),
    QT_TRANSLATE_NOOP("Ovelin", "发送后 RTS 为高"),
    QT_TRANSLATE_NOOP("Ovelin", "发送前延时(ms)"),
    QT_TRANSLATE_NOOP("Ovelin", "发送后延时(ms)"),
    QT_TRANSLATE_NOOP("Ovelin", "关闭"),
    // Message boxes.
    QT_TRANSLATE_NOOP("Ovelin", "提示"),
    QT_TRANSLATE_NOOP("Ovelin", "请输入一个整数。"),
    QT_TRANSLATE_NOOP("Ovelin", "请输入一个正整数。"),
    QT_TRANSLATE_NOOP("Ovelin", "数据长度应为偶数个"),
    // Why a serial port cannot be opened (ovelin-cli prints them).
    QT_TRANSLATE_NOOP("Ovelin", "设备不存在"),
    QT_TRANSLATE_NOOP("Ovelin", "没有权限（把用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录）"),
    QT_TRANSLATE_NOOP("Ovelin", "被其他程序占用"),
    QT_TRANSLATE_NOOP("Ovelin", "不是串口设备"),
    // "发送" on a channel that cannot send at all (TCP not connected).
    QT_TRANSLATE_NOOP("Ovelin", "未连接，未发送"),
};

}  // namespace l10n
