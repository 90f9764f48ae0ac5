// The words of answering in the window (app/WindowResponder.cpp and the
// window's logic), which the layers without a toolkit give through
// msgtext::Tr; listed here for the translation tools.
#include <QtGlobal>

namespace l10n {

[[maybe_unused]] constexpr const char* kResponderTexts[] = {
    QT_TRANSLATE_NOOP("Ovelin", "串口设置有误：%1"),
    QT_TRANSLATE_NOOP("Ovelin", "无法监听 UDP 端口 %1：%2"),
    QT_TRANSLATE_NOOP("Ovelin", "请求（%1）"),
    QT_TRANSLATE_NOOP("Ovelin", "应答（%1）"),
    QT_TRANSLATE_NOOP("Ovelin", "%1 正在应答，窗口不在这个串口上收发"),
    QT_TRANSLATE_NOOP("Ovelin", "应答 %1"),
    QT_TRANSLATE_NOOP("Ovelin", "应答..."),
};

}  // namespace l10n
