/*
 * Turns a FileError into a message in the chosen language and orders a list of them by where they
 * occur. ProblemText picks the English or the Chinese wording. ErrorText puts the file name, and
 * the line and column when there is one, in front of that wording. SortByPosition reorders the
 * errors by line and column without splitting those at the same place.
 */
#include "sequence/FileError.h"

#include <algorithm>

namespace sequence {

namespace {

// The Chinese wording puts names in curly quotes, where the English wording uses plain single
// quotes.
std::string Quoted(std::string_view text) { return "“" + std::string(text) + "”"; }

// Matches the detail by its string value against the five WrongType constants from the header and
// gives Chinese words for each. Any other detail is returned as it came, so such a detail appears
// unchanged inside the Chinese message.
std::string TypeWords(const std::string& words) {
    if (words == kAString) return "字符串（加引号）";
    if (words == kAWholeNumber) return "整数";
    if (words == kTrueOrFalse) return " true 或 false";
    if (words == kATable) return "表（[名称] 之下的键）";
    if (words == kTables) return "表数组（每个在自己的 [[...]] 标题之下）";
    return words;
}

// One case per Problem, each reading `subject` and `detail` in the way the header's enum comments
// give them.
std::string Chinese(const FileError& e) {
    switch (e.problem) {
        case Problem::Syntax: return "不是有效的 TOML：" + e.detail;
        case Problem::WrongFormat:
            // An empty `subject` means the format key was not found at all, so only the wanted
            // format (in `detail`) can be named. Otherwise the message gives both the found and
            // the wanted format.
            return e.subject.empty() ? "文件开头缺少 format = \"" + e.detail + "\""
                                     : "format 是 " + Quoted(e.subject) + "，这里要的是 " + Quoted(e.detail);
        case Problem::NewerVersion:
            return "文件是版本 " + e.subject + "，由更新的程序写成；本程序只读到版本 " + e.detail;
        case Problem::BadVersion: return "version 要写成从 1 起的整数";
        case Problem::UnknownKey: return "未知的键 " + Quoted(e.subject);
        case Problem::MissingKey: return "缺少 " + e.subject;
        case Problem::WrongType: return Quoted(e.subject) + " 要写成" + TypeWords(e.detail);
        case Problem::BadValue: return Quoted(e.subject) + " 的值无效，可写：" + e.detail;
        case Problem::Empty: return Quoted(e.subject) + " 是空的";
        case Problem::OutOfRange: return Quoted(e.subject) + " 超出范围 " + e.detail;
        case Problem::Conflict: return Quoted(e.subject) + " 不能与 " + Quoted(e.detail) + " 写在同一步里";
        case Problem::Needs: return Quoted(e.subject) + " 只能与 " + e.detail + " 写在同一步里";
        case Problem::BadPattern: return Quoted(e.subject) + " 的模式有误：" + e.detail;
        case Problem::BadTemplate: return Quoted(e.subject) + " 的模板有误：" + e.detail;
        case Problem::UnknownName:
            return "名称 " + Quoted(e.subject) + " 在此处还没有值（set、之前的捕获或计数器都没有给出）";
        case Problem::BadName:
            return "名称 " + Quoted(e.subject) + " 无效：要以字母或 _ 开头，只含字母、数字和 _，且不能是 r 加数字";
        case Problem::ReservedName: return "名称 " + Quoted(e.subject) + " 已是外层 repeat 的计数器";
        case Problem::NameTaken: return "名称 " + Quoted(e.subject) + " 已由 set 或捕获给出值，计数器请换一个名称";
        case Problem::UnknownChecksum: return "校验目录里没有 " + Quoted(e.subject);
        case Problem::BeyondRequest: return "回复要取请求的字节 " + e.subject + "，但匹配的请求没有那么长";
        case Problem::UnknownEntry:
            // An empty `detail` means the library offered no close names, because NameList returns
            // "" for an empty candidate list. The message then leaves out the list of closest
            // names.
            return e.detail.empty() ? "报文库里没有 " + Quoted(e.subject)
                                    : "报文库里没有 " + Quoted(e.subject) + "；最接近的是：" + e.detail;
        case Problem::AmbiguousEntry:
            return "报文库里有几条 " + Quoted(e.subject) + "，请用 GROUP/NAME 选一条：" + e.detail;
        case Problem::UnusableEntry: return "报文库的 " + Quoted(e.subject) + " 不能发送：" + e.detail;
    }
    // Reached only for a value outside the enumerators, since every case above returns; the
    // message is then empty.
    return {};
}

// The same cases as Chinese above, in English, with `subject` and `detail` filled in the same way.
std::string English(const FileError& e) {
    switch (e.problem) {
        case Problem::Syntax: return "not valid TOML: " + e.detail;
        case Problem::WrongFormat:
            // As in Chinese: an empty subject means the format key is missing, otherwise both
            // formats are named.
            return e.subject.empty() ? "the file must begin with format = \"" + e.detail + "\""
                                     : "format is '" + e.subject + "'; this needs '" + e.detail + "'";
        case Problem::NewerVersion:
            return "the file is version " + e.subject + ", written by a newer program; this one reads up to version " +
                e.detail;
        case Problem::BadVersion: return "version must be a whole number from 1";
        case Problem::UnknownKey: return "unknown key '" + e.subject + "'";
        case Problem::MissingKey: return "missing " + e.subject;
        case Problem::WrongType: return "'" + e.subject + "' must be " + e.detail;
        case Problem::BadValue: return "'" + e.subject + "' has a bad value; it takes " + e.detail;
        case Problem::Empty: return "'" + e.subject + "' is empty";
        case Problem::OutOfRange: return "'" + e.subject + "' is outside " + e.detail;
        case Problem::Conflict: return "'" + e.subject + "' does not go with '" + e.detail + "' in one step";
        case Problem::Needs: return "'" + e.subject + "' goes only with " + e.detail + " in one step";
        case Problem::BadPattern: return "the pattern of '" + e.subject + "' is wrong: " + e.detail;
        case Problem::BadTemplate: return "the template of '" + e.subject + "' is wrong: " + e.detail;
        case Problem::UnknownName:
            return "the name '" + e.subject + "' has no value here (no set, earlier capture or counter gives it)";
        case Problem::BadName:
            return "the name '" + e.subject +
                "' cannot be used: a letter or _ first, then letters, digits and _, and not r with digits";
        case Problem::ReservedName: return "the name '" + e.subject + "' is the counter of an enclosing repeat";
        case Problem::NameTaken:
            return "the name '" + e.subject + "' already has a value from set or a capture; name the counter otherwise";
        case Problem::UnknownChecksum: return "the checksum catalogue has no '" + e.subject + "'";
        case Problem::BeyondRequest:
            return "the reply takes request byte " + e.subject + ", but a matching request is not that long";
        case Problem::UnknownEntry:
            return e.detail.empty() ? "the library has no '" + e.subject + "'"
                                    : "the library has no '" + e.subject + "'; the closest: " + e.detail;
        case Problem::AmbiguousEntry:
            return "the library holds '" + e.subject + "' more than once; name one as GROUP/NAME: " + e.detail;
        case Problem::UnusableEntry: return "the library's '" + e.subject + "' cannot be sent: " + e.detail;
    }
    return {};
}

}  // namespace

// Any language other than English gets the Chinese wording.
std::string ProblemText(const FileError& error, Language language) {
    return language == Language::English ? English(error) : Chinese(error);
}

std::string ErrorText(const FileError& error, std::string_view fileName, Language language) {
    std::string text(fileName);
    if (error.line > 0) text += ":" + std::to_string(error.line) + ":" + std::to_string(error.column);
    text += ": ";
    text += ProblemText(error, language);
    return text;
}

void SortByPosition(std::vector<FileError>& errors) {
    std::stable_sort(errors.begin(), errors.end(), [](const FileError& a, const FileError& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}

}  // namespace sequence
