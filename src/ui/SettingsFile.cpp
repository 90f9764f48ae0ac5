/*
 * Reads and writes the settings as INI-style text: [section] headers, key=value lines, ';'
 * comments, double quotes and C-like backslash escapes. Keys become "section/key", and [General]
 * in any case gives no prefix. ParseSettingsText walks the text line by line with NextLine, tracks
 * the current section and keeps each wanted key's value as decoded by UnescapeValue; a list value
 * or an '@' typed value other than @String removes the key. SettingsText does the reverse:
 * [General] keys come first, each value goes through EscapedValue, and keys or groups that are not
 * plain are skipped. ReadSettingsFile and WriteSettingsFile wrap these around the platform file
 * store, and TroubleText turns a failed read into a message.
 */
#include "ui/SettingsFile.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/io/ErrorOutput.h"
#include "platform/io/FileStore.h"

namespace ui {

namespace {

constexpr auto npos = std::string_view::npos;

// Blanks are what gets trimmed inside a value; IsSpace also covers the line ends and form feeds
// skipped between lines.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must pass a hex digit; OR-ing 0x20 lowercases A to F, for example 'C' becomes 'c',
// giving 12.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Case is folded by setting bit 0x20, which is exact when one side is all letters, as "general" is
// at the only call.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

// Callers mask the unit to 16 bits, so at most three bytes are needed; for example 0xE9 becomes
// 0xC3 0xA9.
void AppendUtf8(std::string& text, std::uint32_t unit) {
    // An escape names a UTF-16 unit; half a surrogate pair is no character.
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    if (unit < 0x80) {
        text += static_cast<char>(unit);
    } else if (unit < 0x800) {
        text += static_cast<char>(0xC0 | (unit >> 6));
        text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (unit >> 12));
        text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// The next line of the text as the format reads it: it runs to a line end
// outside quotes that no backslash escapes, or to a ';' outside quotes (a
// comment follows). A line that starts with ';' is a comment and skipped.
// `equals`: where its first '=' outside quotes is, or npos.
bool NextLine(std::string_view text, std::size_t& position, std::string_view& line, std::size_t& equals) {
    // equals is an offset from the start of the returned line, not from the start of the text.
    equals = npos;
    std::size_t start = position;
    while (start < text.size() && IsSpace(text[start])) ++start;
    std::size_t i = start;
    bool inQuotes = false;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '=') {
            // For example, in "  key=v" start is 2 and the '=' sits at 5, so equals is 3, which is
            // its index in "key=v".
            if (!inQuotes && equals == npos) equals = i - 1 - start;
        } else if (c == '\n' || c == '\r') {
            if (!inQuotes) {
                // Stepping back leaves position on the line end, which the next call skips as
                // space.
                --i;
                break;
            }
        } else if (c == '\\') {
            // A backslash keeps the next character in the line even when it is a line end, and a
            // CR LF or LF CR after it counts as one, so the line continues; an escaped quote does
            // not toggle inQuotes.
            if (i < text.size()) {
                const char escaped = text[i++];
                if (i < text.size() && ((escaped == '\n' && text[i] == '\r') || (escaped == '\r' && text[i] == '\n'))) {
                    ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            // Here the ';' is the first character of the line, so the whole line and the spaces
            // after it are skipped and the line starts over there. A ';' later in a line ends the
            // line instead; the next call then finds it first and skips the comment.
            if (i == start + 1) {
                while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
                while (i < text.size() && IsSpace(text[i])) ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    position = i;
    line = text.substr(start, i - start);
    return !line.empty();
}

// The value of a key=value line: blanks around it dropped, quotes kept
// together, escapes resolved. False when it is a list (a ',' outside
// quotes).
bool UnescapeValue(std::string_view raw, std::string& value) {
    value.clear();
    std::size_t i = 0;
    bool inQuotes = false;
    bool quoted = false;
    // Blanks at the end are dropped, but not those an escape or a quote made.
    std::size_t kept = 0;
    while (i < raw.size() && IsBlank(raw[i])) ++i;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            if (++i >= raw.size()) break;
            const char e = raw[i++];
            static constexpr char kSimple[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                                  {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                                  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool simple = false;
            for (const auto& [code, meaning] : kSimple) {
                if (e == code) {
                    value += meaning;
                    simple = true;
                    break;
                }
            }
            if (!simple && e == 'x' && i < raw.size() && IsHexDigit(raw[i])) {
                std::uint32_t unit = 0;
                while (i < raw.size() && IsHexDigit(raw[i])) unit = ((unit << 4) | HexValue(raw[i++])) & 0xFFFF;
                AppendUtf8(value, unit);
            } else if (!simple && e >= '0' && e <= '7') {
                // Octal works the same way, so "\101" gives 65, 'A'.
                std::uint32_t unit = static_cast<std::uint32_t>(e - '0');
                while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7')
                    unit = ((unit << 3) | (raw[i++] - '0')) & 0xFFFF;
                AppendUtf8(value, unit);
            } else if (!simple && (e == '\n' || e == '\r')) {
                if (i < raw.size() && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e) ++i;
            }
            // Any other escaped character is dropped.
            kept = value.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                while (i < raw.size() && IsBlank(raw[i])) ++i;
            }
            kept = value.size();
        } else if (c == ',' && !inQuotes) {
            // An unquoted comma marks a list; the caller then erases the key.
            return false;
        } else {
            // The search starts at i + 1 because raw[i] is already known to be none of backslash,
            // quote or comma.
            const std::size_t end = raw.find_first_of("\\\",", i + 1);
            value.append(raw.substr(i, (end == npos ? raw.size() : end) - i));
            i = end == npos ? raw.size() : end;
        }
    }
    // Once any quote has appeared, trailing blanks are no longer trimmed.
    if (!quoted) {
        while (value.size() > kept && IsBlank(value.back())) value.pop_back();
    }
    // A leading '@' marks a typed value; "@@" is a text that starts with '@'.
    if (!value.empty() && value.front() == '@') {
        // For example, "@@x" becomes "@x", "@String(ab)" becomes "ab" (8 leading characters and
        // the ')' cut), "@P(1)" is rejected, and "@foo" stays as it is.
        if (value.rfind("@@", 0) == 0) {
            value.erase(0, 1);
        } else if (value.rfind("@String(", 0) == 0 && value.back() == ')') {
            value = value.substr(8, value.size() - 9);
        } else if (value.back() == ')' && value.find('(') != npos) {
            return false;
        }
    }
    return true;
}

// This inverts UnescapeValue: a leading '@' is doubled so it reads back as plain text, and control
// characters, quotes and backslashes are escaped.
std::string EscapedValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size() + 2);
    if (!value.empty() && value.front() == '@') out += '@';
    bool needsQuotes = false;
    bool escapeNextHexDigit = false;  // so that it is not read as part of the escape before it
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Unquoted, a ';' would start a comment and a ',' would make the value a list.
        if (c == ';' || c == ',' || c == '=') needsQuotes = true;
        // The reader's hex and octal escapes consume every digit that follows, so a hex digit
        // right after "\0" or a \x escape is itself written as \xHH. The flag stays set, so "\x61"
        // followed by 'b' becomes "\x61\x62" rather than "\x61b".
        if (escapeNextHexDigit && IsHexDigit(c)) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            continue;
        }
        escapeNextHexDigit = false;
        switch (c) {
            case '\0':
                out += "\\0";
                escapeNextHexDigit = true;
                break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            case '"':
            case '\\':
                out += '\\';
                out += c;
                break;
            default:
                // Other control bytes get one or two hex digits: 0x1B is written as "\x1b" and
                // 0x05 as "\x5".
                if (byte < 0x20) {
                    out += "\\x";
                    if (byte >= 0x10) out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                    escapeNextHexDigit = true;
                } else {
                    out += c;  // UTF-8 as it is
                }
        }
    }
    // Unquoted, an edge space would be trimmed on reading; tabs at the edges are already written
    // as \t.
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) out = '"' + out + '"';
    return out;
}

// Keys as the window names them need no escaping; any other is not written.
bool IsPlainKey(std::string_view key) {
    if (key.empty()) return false;
    for (const char c : key) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

app::SettingsMap ParseSettingsText(std::string_view text, const std::function<bool(std::string_view)>& wanted) {
    app::SettingsMap settings;
    std::string section;  // "" or "name/"
    std::size_t position = 0;
    std::string_view line;
    std::size_t equals = npos;
    std::string key;
    std::string value;
    while (NextLine(text, position, line, equals)) {
        // The name runs up to ']', or to the end of the line when there is none; anything after
        // the ']' is ignored.
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view name = Trimmed(line.substr(1, close == npos ? npos : close - 1));
            section = EqualsIgnoringCase(name, "general") ? std::string() : std::string(name) + '/';
            continue;
        }
        // Lines with no '=' outside quotes carry no setting and are ignored.
        if (equals == npos) continue;
        key = section;
        // A backslash in a key becomes '/': "a\b=1" under [x] gives the key "x/a/b".
        for (const char c : Trimmed(line.substr(0, equals))) key += c == '\\' ? '/' : c;
        // Unwanted keys are dropped before their values are decoded, so they take no memory.
        if (!wanted(key)) continue;
        // A later line for the same key wins; if that later value is a list or a typed value, the
        // earlier one is removed.
        if (UnescapeValue(line.substr(equals + 1), value)) {
            settings[key] = value;
        } else {
            settings.erase(key);
        }
    }
    return settings;
}

std::string SettingsText(const app::SettingsMap& settings) {
    std::string text;
    // A newline can never equal a plain group name, so the first key written always opens a
    // header.
    std::string section = "\n";  // none yet
    // [General] first, then the sections in order.
    for (const bool general : {true, false}) {
        for (const auto& [name, value] : settings) {
            // Only the first slash splits group from key; a key that keeps another slash fails
            // IsPlainKey and is not written.
            const std::size_t slash = name.find('/');
            if ((slash == std::string::npos) != general) continue;
            const std::string_view group = general ? "General" : std::string_view(name).substr(0, slash);
            const std::string_view key = general ? std::string_view(name) : std::string_view(name).substr(slash + 1);
            if (!IsPlainKey(key) || !IsPlainKey(group)) continue;
            // A header is written at each change of group, with a blank line before every header
            // except the first.
            if (group != section) {
                if (!text.empty()) text += '\n';
                section = group;
                text += '[' + section + "]\n";
            }
            text.append(key).append("=").append(EscapedValue(value)).append("\n");
        }
    }
    return text;
}

QString DefaultSettingsPath() {
    const std::string home = platform::ConfigHome();
    // An empty path makes ReadSettingsFile report NoHome and makes WriteSettingsFile return false.
    if (home.empty()) return {};
    return QString::fromStdString(home) + QStringLiteral("/ovelin/ovelin.conf");
}

StoredSettings ReadSettingsFile(const QString& path) {
    StoredSettings stored;
    stored.path = path;
    if (path.isEmpty()) {
        stored.trouble = SettingsTrouble::NoHome;
        return stored;
    }
    const platform::FileText file = platform::ReadWholeFile(path.toStdString(), kLongestSettingsFile);
    // Read errors are sorted into troubles; on any trouble the settings come back empty.
    switch (file.error) {
        case 0: break;
        case ENOENT:
        case ENOTDIR: return stored;  // made at the end of the run
        case EISDIR:
        case EINVAL:
        // A directory or a special file is reported as not a regular file.
        case ENXIO: stored.trouble = SettingsTrouble::NotRegular; return stored;
        case EFBIG: stored.trouble = SettingsTrouble::TooLarge; return stored;
        default:
            stored.trouble = SettingsTrouble::Unreadable;
            // The errno is kept only for Unreadable, where TroubleText prints it.
            stored.err = file.error;
            return stored;
    }
    // Only the keys the window knows: a file of many keys costs no memory.
    stored.values = ParseSettingsText(
        file.text, [](std::string_view key) { return key == kLanguageKey || app::IsRememberedKey(key); });
    return stored;
}

bool WriteSettingsFile(const QString& path, const app::SettingsMap& settings) {
    // Only the Replaced outcome counts as success.
    return !path.isEmpty() &&
        platform::ReplaceFile(path.toStdString(), SettingsText(settings), std::nullopt).outcome ==
        platform::ReplaceOutcome::Replaced;
}

// None gives an empty string; every other trouble gives the reason, followed by a line saying the
// settings live only in memory for this run.
QString StoredSettings::TroubleText() const {
    QString why;
    switch (trouble) {
        case SettingsTrouble::None: return {};
        case SettingsTrouble::NoHome:
            why = QCoreApplication::translate(
                "Ovelin", "没有可用的主目录：HOME 与 XDG_CONFIG_HOME 都不是绝对路径，用户数据库里也没有。");
            break;
        case SettingsTrouble::NotRegular:
            why = QCoreApplication::translate("Ovelin", "设置文件 %1 不是普通文件，没有读取。").arg(path);
            break;
        case SettingsTrouble::TooLarge:
            why = QCoreApplication::translate("Ovelin", "设置文件 %1 大于 %2 字节，没有读取。")
                      .arg(path)
                      .arg(kLongestSettingsFile);
            break;
        case SettingsTrouble::Unreadable:
            why = QCoreApplication::translate("Ovelin", "无法读取设置文件 %1：%2。")
                      .arg(path, QString::fromStdString(platform::ErrorText(err)));
            break;
    }
    return QCoreApplication::translate("Ovelin", "%1\n本次的设置只保存在内存中，退出后不会保留。").arg(why);
}

}  // namespace ui
