// The words of the message library (library/Wording.cpp) and of sending
// one of its entries, which the layers without a toolkit give through
// msgtext::Tr; listed here for the translation tools.
#include <QtGlobal>

namespace l10n {

// QT_TRANSLATE_NOOP only marks each text for extraction and yields it unchanged, so the array is
// never read when the program runs; [[maybe_unused]] keeps the compiler from warning about that.
// The context must stay "Ovelin", the same as l10n::kContext, because every lookup is made in that
// context: a text listed under any other context gets its translation stored where no lookup finds
// it. Entries must match the source texts byte for byte.
[[maybe_unused]] constexpr const char* kLibraryTexts[] = {
    QT_TRANSLATE_NOOP("Ovelin", "名称不能为空"),
    QT_TRANSLATE_NOOP("Ovelin", "名称不能含控制字符，首尾不能有空格"),
    QT_TRANSLATE_NOOP("Ovelin", "分组名称不能含“/”"),
    QT_TRANSLATE_NOOP("Ovelin", "这个名称已经有了"),
    QT_TRANSLATE_NOOP("Ovelin", "报文或备注不是 UTF-8 文本"),
    QT_TRANSLATE_NOOP("Ovelin", "没有这种校验"),
    QT_TRANSLATE_NOOP("Ovelin", "没有校验就没有字节序"),
    QT_TRANSLATE_NOOP("Ovelin", "按键只能是 F1 到 F12"),
    QT_TRANSLATE_NOOP("Ovelin", "这个按键已经给了另一条报文"),
    QT_TRANSLATE_NOOP("Ovelin", "没有这个分组"),
    QT_TRANSLATE_NOOP("Ovelin", "没有这条报文"),
    QT_TRANSLATE_NOOP("Ovelin", "不是 TOML 文本：%1"),
    QT_TRANSLATE_NOOP("Ovelin", "不是 Ovelin 报文库（缺少 format = \"ovelin-library\"）"),
    QT_TRANSLATE_NOOP("Ovelin", "由更新版本的 Ovelin 写成（格式版本 %1）"),
    QT_TRANSLATE_NOOP("Ovelin", "格式版本缺失或无效"),
    QT_TRANSLATE_NOOP("Ovelin", "不认识的键 %1"),
    QT_TRANSLATE_NOOP("Ovelin", "缺少键 %1"),
    QT_TRANSLATE_NOOP("Ovelin", "键 %1 的值类型不对"),
    QT_TRANSLATE_NOOP("Ovelin", "键 %1 的值无效"),
    QT_TRANSLATE_NOOP("Ovelin", "文件太大"),
    QT_TRANSLATE_NOOP("Ovelin", "第 %1 行：%2"),
    QT_TRANSLATE_NOOP("Ovelin", "第 %1 行第 %2 列：%3"),
    QT_TRANSLATE_NOOP("Ovelin", "报文为空，没有可发送的字节"),
    QT_TRANSLATE_NOOP("Ovelin", "数据长度不能超过%1个字节"),
    QT_TRANSLATE_NOOP("Ovelin", "没有命令"),
    QT_TRANSLATE_NOOP("Ovelin", "HTTP 请求（%1），不是报文"),
    QT_TRANSLATE_NOOP("Ovelin", "没有可发送的字节"),
    QT_TRANSLATE_NOOP("Ovelin", "不是十六进制字节：%1"),
    QT_TRANSLATE_NOOP("Ovelin", "太长"),
    QT_TRANSLATE_NOOP("Ovelin", "“%1”没有发送：%2"),
};

}  // namespace l10n
