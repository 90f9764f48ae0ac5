/*
 * Turns the library's refusal and problem codes into text in the language in use, through
 * msgtext::Tr, where %1, %2 and %3 take the listed values in order. LoadErrorText and
 * BytesErrorText reuse EditErrorText and the message codec's own warning text where a problem
 * comes from those.
 */
#include "library/Wording.h"

#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"

namespace library {

std::string EditErrorText(EditError error) {
    switch (error) {
        case EditError::None: return {};
        case EditError::EmptyName: return msgtext::Tr("名称不能为空");
        case EditError::BadName: return msgtext::Tr("名称不能含控制字符，首尾不能有空格");
        case EditError::SlashInGroupName: return msgtext::Tr("分组名称不能含“/”");
        case EditError::NameTaken: return msgtext::Tr("这个名称已经有了");
        case EditError::NotUtf8: return msgtext::Tr("报文或备注不是 UTF-8 文本");
        case EditError::NoSuchChecksum: return msgtext::Tr("没有这种校验");
        case EditError::OrderWithoutChecksum: return msgtext::Tr("没有校验就没有字节序");
        case EditError::NoSuchKey: return msgtext::Tr("按键只能是 F1 到 F12");
        case EditError::KeyTaken: return msgtext::Tr("这个按键已经给了另一条报文");
        case EditError::NoSuchGroup: return msgtext::Tr("没有这个分组");
        case EditError::NoSuchEntry: return msgtext::Tr("没有这条报文");
    }
    // Reached only for a value that no case names; such a value gets an empty text.
    return {};
}

std::string LoadErrorText(const LoadError& error) {
    std::string what;
    switch (error.problem) {
        case LoadProblem::None: return {};
        // The parser's own complaint, carried in `detail`, is shown as it stands.
        case LoadProblem::Syntax: what = msgtext::Tr("不是 TOML 文本：%1", {error.detail}); break;
        case LoadProblem::NotALibrary:
            what = msgtext::Tr("不是 Ovelin 报文库（缺少 format = \"ovelin-library\"）");
            break;
        case LoadProblem::NewerVersion:
            what = msgtext::Tr("由更新版本的 Ovelin 写成（格式版本 %1）", {std::to_string(error.version)});
            break;
        case LoadProblem::BadVersion: what = msgtext::Tr("格式版本缺失或无效"); break;
        case LoadProblem::UnknownKey: what = msgtext::Tr("不认识的键 %1", {error.detail}); break;
        case LoadProblem::MissingKey: what = msgtext::Tr("缺少键 %1", {error.detail}); break;
        case LoadProblem::WrongType: what = msgtext::Tr("键 %1 的值类型不对", {error.detail}); break;
        case LoadProblem::BadValue: what = msgtext::Tr("键 %1 的值无效", {error.detail}); break;
        // A refused edit keeps its own reason in `edit`, so a load and an edit that fail for the
        // same reason read alike.
        case LoadProblem::Refused: what = EditErrorText(error.edit); break;
        case LoadProblem::TooLarge: what = msgtext::Tr("文件太大"); break;
    }
    if (error.line <= 0) return what;
    if (error.column <= 0) return msgtext::Tr("第 %1 行：%2", {std::to_string(error.line), what});
    return msgtext::Tr("第 %1 行第 %2 列：%3", {std::to_string(error.line), std::to_string(error.column), what});
}

std::string BytesErrorText(const EntryBytes& bytes) {
    switch (bytes.error) {
        case BytesError::None: return {};
        case BytesError::Empty: return msgtext::Tr("报文为空，没有可发送的字节");
        // BadHex and TooLong share one text. If the parse recorded an error, the message box's
        // warning explains it. Otherwise the only cause left is length, and the limit shown is
        // kSendBufferSize.
        case BytesError::BadHex:
        case BytesError::TooLong:
            if (bytes.parse.error != msgtext::ParseError::None) return msgtext::WarningText(bytes.parse);
            return msgtext::Tr("数据长度不能超过%1个字节", {std::to_string(msgtext::kSendBufferSize)});
        case BytesError::NoSuchChecksum: return msgtext::Tr("没有这种校验");
    }
    return {};
}

std::string SkipReasonText(const Skipped& skipped) {
    switch (skipped.reason) {
        case SkipReason::NoCommand: return msgtext::Tr("没有命令");
        case SkipReason::HttpRequest: return msgtext::Tr("HTTP 请求（%1），不是报文", {skipped.detail});
        case SkipReason::NoBytes: return msgtext::Tr("没有可发送的字节");
        case SkipReason::BadHex: return msgtext::Tr("不是十六进制字节：%1", {skipped.detail});
        case SkipReason::TooLong: return msgtext::Tr("太长");
        case SkipReason::NoSuchChecksum: return msgtext::Tr("没有这种校验");
    }
    return {};
}

}  // namespace library
