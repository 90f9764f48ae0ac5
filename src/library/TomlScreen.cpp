#include "library/TomlScreen.h"

#include <cstdio>
#include <vector>

#include "msgtext/TextPieces.h"

namespace library {

namespace {

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

std::uint32_t CodePoint(std::string_view text, std::size_t i, std::size_t length) {
    const auto byte = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k]));
    };
    switch (length) {
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        case 4: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        default: return byte(0);
    }
}

// Walks the text as toml++ tokenises it: strings, comments, and whether
// the next string is a key (at a line's start, in a table header, after a
// '.' of a key, after '{' or a ',' of an inline table) or a value.
class Screen {
public:
    explicit Screen(std::string_view input) : in(input) { result.text.reserve(input.size()); }

    TomlScreen Run() {
        if (in.substr(0, 3) == "\xEF\xBB\xBF") Copy(3, false);
        while (i < in.size()) {
            if (!Step()) {
                result.text.resize(refusedAt);
                return std::move(result);
            }
        }
        return std::move(result);
    }

private:
    enum class State : std::uint8_t { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral };

    // Copies `count` bytes on, counting lines and characters; a byte order
    // mark counts as none.
    void Copy(std::size_t count, bool counted = true) {
        for (std::size_t k = 0; counted && k < count; k += msgtext::CharLength(in, i + k)) {
            if (in[i + k] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        result.text.append(in.substr(i, count));
        i += count;
    }

    bool Refuse(TomlScreen::Refusal refusal, int atLine, int atColumn, std::size_t outAt) {
        result.refusal = refusal;
        result.line = atLine;
        result.column = atColumn;
        refusedAt = outAt;
        return false;
    }

    void LineBreak() {
        if (nesting.empty()) {
            keyNext = true;
            header = false;
        }
    }

    bool Opens(std::string_view delimiter) const { return in.substr(i, delimiter.size()) == delimiter; }

    // A closing delimiter of a multi-line string, with the one or two
    // quotes TOML lets stand right before it.
    void CloseMultiLine(char quote) {
        Copy(3);
        for (int extra = 0; extra < 2 && i < in.size() && in[i] == quote; ++extra) Copy(1);
        state = State::Normal;
        keyNext = false;
        bareWord = false;
    }

    bool Step() {
        const char c = in[i];
        const std::size_t length = msgtext::CharLength(in, i);
        switch (state) {
            case State::Normal: return StepNormal(c);
            case State::Comment:
                if (c == '\n') {
                    state = State::Normal;
                    bareWord = false;
                    LineBreak();
                }
                Copy(length);
                return true;
            case State::Basic:
            case State::Literal: {
                const char quote = state == State::Basic ? '"' : '\'';
                if (!IsAscii(c) && stringIsKey) {
                    const std::size_t end = in.find_first_of(std::string{quote, '\n'}, keyStart);
                    result.key = std::string(in.substr(keyStart, end == std::string_view::npos ? end : end - keyStart));
                    return Refuse(TomlScreen::Refusal::KeyNotAscii, keyLine, keyColumn, keyOut);
                }
                if (c == '\\' && state == State::Basic && i + 1 < in.size() && IsAscii(in[i + 1])) {
                    Copy(1);
                    Copy(1);
                    return true;
                }
                if (c == quote || c == '\n') {
                    state = State::Normal;
                    bareWord = false;
                    if (c == '\n') LineBreak();
                }
                Copy(length);
                return true;
            }
            case State::MultiBasic: return StepMultiBasic(c, length);
            case State::MultiLiteral:
                if (Opens("'''")) {
                    CloseMultiLine('\'');
                } else {
                    Copy(length);
                }
                return true;
        }
        return true;
    }

    bool StepNormal(char c) {
        if (!IsAscii(c)) return Refuse(TomlScreen::Refusal::NotAscii, line, column, result.text.size());
        // "[[" opens an array's header; a third '[' can begin no key.
        if (headerKeyNext && c == '[' && !secondBracket) {
            secondBracket = true;
        } else if (headerKeyNext && c != ' ' && c != '\t') {
            const bool bare =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!bare && c != '"' && c != '\'' && c != ']') {
                return Refuse(TomlScreen::Refusal::Misplaced, line, column, result.text.size());
            }
            headerKeyNext = false;
        }
        // toml++ reads a bare value (a number, a date, a boolean) up to white
        // space, ']', '}', ',' or '#', whatever comes before: a quote, a '['
        // or a '{' inside one begins nothing. A bare key ends at the first
        // character that cannot be in one; a quote right after it is an
        // error, not a string.
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (bareWord && !keyNext) {
            if (!(blank || c == ']' || c == '}' || c == ',' || c == '#')) {
                Copy(1);
                return true;
            }
            bareWord = false;
        } else if (bareWord && (c == '"' || c == '\'')) {
            Copy(1);
            return true;
        }
        if (keyNext) {
            bareWord =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        } else {
            bareWord = !(blank || c == '"' || c == '\'' || c == '[' || c == '{' || c == ']' || c == '}' || c == ',' ||
                         c == '#' || c == '=');
        }
        switch (c) {
            case '#': state = State::Comment; break;
            case '"':
            case '\'':
                if (Opens(c == '"' ? "\"\"\"" : "'''")) {
                    state = c == '"' ? State::MultiBasic : State::MultiLiteral;
                    Copy(3);
                    return true;
                }
                state = c == '"' ? State::Basic : State::Literal;
                stringIsKey = keyNext;
                keyLine = line;
                keyColumn = column;
                keyOut = result.text.size();
                keyStart = i + 1;
                break;
            case '\n': LineBreak(); break;
            case '[':
                if (header && headerKeyNext) break;  // the second of "[["
                if (nesting.empty() && keyNext) {
                    header = true;
                    headerKeyNext = true;
                    secondBracket = false;
                } else {
                    nesting.push_back('[');
                    keyNext = false;
                }
                break;
            case ']':
                if (!nesting.empty() && nesting.back() == '[') {
                    nesting.pop_back();
                } else if (header) {
                    keyNext = false;
                }
                break;
            case '{':
                nesting.push_back('{');
                keyNext = true;
                break;
            case '}':
                if (!nesting.empty() && nesting.back() == '[') {
                    return Refuse(TomlScreen::Refusal::Misplaced, line, column, result.text.size());
                }
                if (!nesting.empty()) nesting.pop_back();
                keyNext = false;
                break;
            case ',': keyNext = !nesting.empty() && nesting.back() == '{'; break;
            case '=': keyNext = false; break;
            default: break;
        }
        Copy(1);
        return true;
    }

    bool StepMultiBasic(char c, std::size_t length) {
        if (Opens("\"\"\"")) {
            CloseMultiLine('"');
            return true;
        }
        if (c != '\\' || i + 1 >= in.size()) {
            Copy(length);
            return true;
        }
        const char next = in[i + 1];
        if (!IsAscii(next)) {
            Copy(1);
            return Refuse(TomlScreen::Refusal::BadEscape, line, column, result.text.size());
        }
        if (next != ' ' && next != '\t' && next != '\r' && next != '\n') {
            Copy(1);
            Copy(1);
            return true;
        }
        // A line-ending backslash: the white space up to the next other
        // character is left out, and that character is asked about.
        Copy(1);
        while (i < in.size() && (in[i] == ' ' || in[i] == '\t')) Copy(1);
        if (i < in.size() && !IsAscii(in[i])) {
            return Refuse(TomlScreen::Refusal::BadEscape, line, column, result.text.size());
        }
        while (i < in.size() && (in[i] == ' ' || in[i] == '\t' || in[i] == '\r' || in[i] == '\n')) Copy(1);
        if (i < in.size() && !IsAscii(in[i])) {
            const std::size_t characterLength = msgtext::CharLength(in, i);
            if (characterLength > 1) {
                const std::uint32_t codePoint = CodePoint(in, i, characterLength);
                char escape[12];
                std::snprintf(escape, sizeof escape, codePoint > 0xFFFF ? "\\U%08X" : "\\u%04X", codePoint);
                result.text += escape;
                i += characterLength;
                ++column;
            }
        }
        return true;
    }

    std::string_view in;
    std::size_t i = 0;
    int line = 1;
    int column = 1;
    State state = State::Normal;
    std::vector<char> nesting;  // '[' of an array value, '{' of an inline table
    bool keyNext = true;
    bool header = false;
    bool headerKeyNext = false;  // a table header's key must come next
    bool secondBracket = false;
    bool bareWord = false;  // the last character was a part of a bare key or value
    bool stringIsKey = false;
    int keyLine = 0;
    int keyColumn = 0;
    std::size_t keyOut = 0;
    std::size_t keyStart = 0;
    std::size_t refusedAt = 0;
    TomlScreen result;
};

}  // namespace

TomlScreen ScreenToml(std::string_view text) { return Screen(text).Run(); }

}  // namespace library
