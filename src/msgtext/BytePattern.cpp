#include "msgtext/BytePattern.h"

#include <algorithm>
#include <charconv>

namespace msgtext {

namespace {

// Captures and values wider than a frame can be are a typing mistake.
constexpr std::size_t kMaxWidth = 65535;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns -1 for a character that is not a hex digit. The tokenizer uses this both to spot the
// start of a byte and to refuse a lone digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A letter or underscore comes first, then letters, digits or underscores: "_a1" is a name, "1a"
// is not.
bool IsName(std::string_view text) {
    return !text.empty() && IsNameStart(text.front()) && std::all_of(text.begin(), text.end(), IsNameChar);
}

// "r" and digits: a request byte in a template, so never a name of its own.
bool IsRequestName(std::string_view name) {
    // At least one digit must follow the r: "r" alone is an ordinary name, while "r0" and "r12"
    // are request names.
    return name.size() > 1 && name.front() == 'r' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole text must be digits, with no sign and no blanks; from_chars refuses a value beyond 64
// bits.
std::optional<std::uint64_t> Decimal(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Decimal, or 0x and hex digits.
std::optional<std::uint64_t> Number(std::string_view text) {
    // A bare "0x" is not taken as hex; it falls to Decimal, which refuses it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }
    return Decimal(text);
}

// The result is always "0x" and two upper-case digits, used as the wanted text of a mismatch: 10
// gives "0x0A".
std::string ByteText(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

// Offsets are 0-based byte offsets into the text, and error columns are 1-based, so an error at
// offset 0 is column 1. Each byte of a multibyte UTF-8 character before the error counts.
PatternError ErrorAt(std::size_t offset, std::string message) { return {offset + 1, std::move(message)}; }

// One token of either text: hex pairs (gathered), "??", "*", or a brace.
struct Token {
    // offset is where the token starts; insideOffset, for a brace, is the offset just past the
    // "{".
    enum class Kind { Bytes, AnyByte, AnyRun, Brace } kind;
    std::vector<std::uint8_t> bytes;
    std::string_view inside;  // Brace: between the braces
    std::size_t offset = 0;
    std::size_t insideOffset = 0;
};

// Blanks make no token, so hex pairs separated only by blanks join one Bytes token: "01 02 {a} 03"
// gives Bytes(01 02), Brace, Bytes(03). Braces do not nest, because the first "}" closes. With
// wildcards off, "?" and "*" fall to the last branch and are refused.
std::variant<std::vector<Token>, PatternError> Tokenize(std::string_view text, bool wildcards) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c == '{') {
            const std::size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) return ErrorAt(i, "“{” 没有对应的 “}”");
            tokens.push_back({Token::Kind::Brace, {}, text.substr(i + 1, close - i - 1), i, i + 1});
            i = close + 1;
            continue;
        }
        if (wildcards && c == '?') {
            if (i + 1 >= text.size() || text[i + 1] != '?') return ErrorAt(i, "任意字节要写成 “??”");
            tokens.push_back({Token::Kind::AnyByte, {}, {}, i, 0});
            i += 2;
            continue;
        }
        if (wildcards && c == '*') {
            tokens.push_back({Token::Kind::AnyRun, {}, {}, i, 0});
            ++i;
            continue;
        }
        if (HexDigit(c) >= 0) {
            // The two digits of a byte must be adjacent: in "0 1" the error is at the "0".
            const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            if (low < 0) return ErrorAt(i, "十六进制数字缺少另一半");
            const auto byte = static_cast<std::uint8_t>(HexDigit(c) * 16 + low);
            if (!tokens.empty() && tokens.back().kind == Token::Kind::Bytes) {
                tokens.back().bytes.push_back(byte);
            } else {
                tokens.push_back({Token::Kind::Bytes, {byte}, {}, i, 0});
            }
            i += 2;
            continue;
        }
        // A whole UTF-8 character in the message, not half of one.
        std::size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        return ErrorAt(i, "无法识别的字符“" + std::string(text.substr(i, end - i)) + "”");
    }
    return tokens;
}

// Uses the same blanks as the tokenizer, CR and LF included.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::size_t> Width(std::string_view text) {
    // A width is a decimal from 1 to 65535, with blanks allowed around it; 0 is refused.
    const std::optional<std::uint64_t> width = Decimal(Trim(text));
    if (!width || *width == 0 || *width > kMaxWidth) return std::nullopt;
    return static_cast<std::size_t>(*width);
}

// Each byte is shifted in from the right, so when there are more than 8 bytes only the last 8
// remain.
std::uint64_t BigEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::uint8_t b : bytes) value = (value << 8) | b;
    return value;
}

// Writes width bytes, most significant first, and places beyond the eighth byte of a uint64 are
// zeros: 0x1234 in 3 bytes is 00 12 34.
void PutBigEndian(std::uint64_t value, std::size_t width, std::vector<std::uint8_t>& out) {
    for (std::size_t i = width; i-- > 0;) out.push_back(i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0);
}

// The value in `width` bytes: its low-order bytes, zeros in front.
void PutResized(std::span<const std::uint8_t> value, std::size_t width, std::vector<std::uint8_t>& out) {
    // For example, 12 34 56 resized to 2 bytes is 34 56, and 12 resized to 3 bytes is 00 00 12.
    if (value.size() >= width) {
        out.insert(out.end(), value.end() - static_cast<std::ptrdiff_t>(width), value.end());
    } else {
        out.insert(out.end(), width - value.size(), 0);
        out.insert(out.end(), value.begin(), value.end());
    }
}

}  // namespace

// A name that templates read as request bytes is never a binding name.
bool IsBindingName(std::string_view text) { return IsName(text) && !IsRequestName(text); }

std::optional<std::vector<std::uint8_t>> BindingValue(std::string_view text, std::optional<std::size_t> width) {
    text = Trim(text);
    // Text made only of digits is read as a decimal number, not as hex bytes: "1234" gives 04 D2,
    // while "12 34" gives 12 34.
    const bool hexNumber = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hexNumber || Decimal(text)) {
        const std::optional<std::uint64_t> value = Number(text);
        if (!value) return std::nullopt;
        std::size_t natural = 1;
        // A hex number keeps the width its digits show, leading zeros included: "0x1" is 1 byte,
        // and "0xABC" and "0x0001" are 2. A decimal number takes the fewest bytes that hold it, at
        // least 1: 255 is 1 byte and 256 is 2.
        if (hexNumber) {
            natural = (text.size() - 2 + 1) / 2;
        } else {
            while (natural < 8 && (*value >> (8 * natural)) != 0) ++natural;
        }
        const std::size_t size = width.value_or(natural);
        // A given width must hold the value, so 256 with width 1 is refused. Widths of 8 or more
        // always hold it and are padded with zeros in front.
        if (size == 0 || (size < 8 && (*value >> (8 * size)) != 0)) return std::nullopt;
        std::vector<std::uint8_t> bytes;
        PutBigEndian(*value, size, bytes);
        return bytes;
    }
    // Otherwise the text must be hex pairs only, and not empty. When a width is given it must be
    // exactly that many bytes; a brace or a wildcard makes it no value.
    const auto tokens = Tokenize(text, false);
    if (std::holds_alternative<PatternError>(tokens)) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (const Token& token : std::get<std::vector<Token>>(tokens)) {
        if (token.kind != Token::Kind::Bytes) return std::nullopt;
        bytes.insert(bytes.end(), token.bytes.begin(), token.bytes.end());
    }
    if (bytes.empty()) return std::nullopt;
    if (width && bytes.size() != *width) return std::nullopt;
    return bytes;
}

// Each piece keeps the 1-based column of its token for later error messages.
std::variant<BytePattern, PatternError> BytePattern::Parse(std::string_view text) {
    auto tokens = Tokenize(text, true);
    if (auto* error = std::get_if<PatternError>(&tokens)) return *error;
    BytePattern pattern;
    for (Token& token : std::get<std::vector<Token>>(tokens)) {
        Piece piece;
        piece.column = token.offset + 1;
        switch (token.kind) {
            case Token::Kind::Bytes:
                piece.kind = Piece::Kind::Literal;
                piece.bytes = std::move(token.bytes);
                break;
            case Token::Kind::AnyByte: piece.kind = Piece::Kind::AnyByte; break;
            case Token::Kind::AnyRun:
                // "* *" is one run.
                if (!pattern.pieces.empty() && pattern.pieces.back().kind == Piece::Kind::AnyRun) continue;
                piece.kind = Piece::Kind::AnyRun;
                break;
            case Token::Kind::Brace: {
                // Without a colon the brace refers to a known binding; with one it captures that
                // many bytes under the name. Only captures refuse request names, so {r0} is
                // accepted as a reference.
                const std::size_t colon = token.inside.find(':');
                const std::string_view name = Trim(token.inside.substr(0, colon));
                if (!IsName(name)) return ErrorAt(token.insideOffset, "名称无效：“" + std::string(name) + "”");
                piece.name = std::string(name);
                if (colon == std::string_view::npos) {
                    piece.kind = Piece::Kind::Reference;
                    break;
                }
                if (IsRequestName(name)) {
                    return ErrorAt(token.insideOffset, "名称 " + piece.name + " 留给请求的字节，请换一个名称");
                }
                const std::optional<std::size_t> width = Width(token.inside.substr(colon + 1));
                if (!width) {
                    // The width's error points just past the colon.
                    return ErrorAt(token.insideOffset + colon + 1,
                                   "字节数无效：“" + std::string(Trim(token.inside.substr(colon + 1))) + "”");
                }
                piece.kind = Piece::Kind::Capture;
                piece.width = *width;
                break;
            }
        }
        pattern.pieces.push_back(std::move(piece));
    }
    return pattern;
}

std::vector<std::string> BytePattern::References() const {
    std::vector<std::string> names;
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::Reference) names.push_back(piece.name);
    }
    return names;
}

std::vector<std::string> BytePattern::Captures() const {
    std::vector<std::string> names;
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::Capture) names.push_back(piece.name);
    }
    return names;
}

std::size_t BytePattern::MinimumLength(const Bindings& known) const {
    std::size_t length = 0;
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
            case Piece::Kind::Literal: length += piece.bytes.size(); break;
            case Piece::Kind::AnyByte: length += 1; break;
            case Piece::Kind::Capture: length += piece.width; break;
            case Piece::Kind::Reference:
                if (const auto it = known.find(piece.name); it != known.end()) length += it->second.size();
                break;
            case Piece::Kind::AnyRun: break;
        }
    }
    return length;
}

namespace {

// A run of fixed-width pieces between two "*", as the match sees it: each
// piece's bytes resolved (a reference to its value), so that it can be
// tried at any offset.
struct Segment {
    // width is the number of bytes the item covers. value is null for AnyByte and Capture items,
    // whose bytes are not compared.
    struct Item {
        const BytePattern::Piece* piece;
        const std::vector<std::uint8_t>* value;  // Literal bytes or a reference's value
        std::size_t width;
    };
    std::vector<Item> items;
    std::size_t width = 0;
};

// Tries the segment at `at`; on a mismatch tells the first differing offset.
bool TrySegment(const Segment& segment, std::span<const std::uint8_t> bytes, std::size_t at, std::size_t& differs,
                std::string& wanted) {
    // differs is the frame offset of the first byte that differs. When the frame is too short for
    // a capture or an any-byte item, it is the frame's length.
    std::size_t pos = at;
    for (const Segment::Item& item : segment.items) {
        using Kind = BytePattern::Piece::Kind;
        if (item.piece->kind == Kind::Literal || item.piece->kind == Kind::Reference) {
            for (std::uint8_t expected : *item.value) {
                if (pos >= bytes.size()) {
                    differs = pos;
                    wanted = ByteText(expected);
                    return false;
                }
                if (bytes[pos] != expected) {
                    differs = pos;
                    wanted = ByteText(expected);
                    return false;
                }
                ++pos;
            }
            continue;
        }
        // Captures and any-byte items only need room in the frame, since every byte value is
        // accepted there.
        if (pos + item.width > bytes.size()) {
            differs = bytes.size();
            wanted = item.piece->kind == Kind::Capture ? item.piece->name : "任意字节";
            return false;
        }
        pos += item.width;
    }
    return true;
}

// This runs only after the whole pattern has matched, so each capture's range lies within the
// frame. A name captured twice keeps the later bytes.
void TakeCaptures(const Segment& segment, std::span<const std::uint8_t> bytes, std::size_t at, Bindings& captures) {
    std::size_t pos = at;
    for (const Segment::Item& item : segment.items) {
        if (item.piece->kind == BytePattern::Piece::Kind::Capture) {
            captures[item.piece->name].assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(pos + item.width));
        }
        pos += item.width;
    }
}

// A pattern without a run is anchored at both ends: it is walked in place,
// with nothing built, as the responder tries every rule on every frame.
// False, having done nothing, for a pattern with a run.
bool TestAnchored(const std::vector<BytePattern::Piece>& pieces, std::span<const std::uint8_t> bytes,
                  const Bindings& known, BytePattern::Match& result) {
    using Kind = BytePattern::Piece::Kind;
    // This first pass decides the path before any frame byte is read. A run returns false; a
    // reference without a binding ends the test unmatched, with its name as wanted, even when a
    // run comes after it. The segment path would end the same way for that reference.
    for (const BytePattern::Piece& piece : pieces) {
        if (piece.kind == Kind::AnyRun) return false;
        if (piece.kind == Kind::Reference && known.find(piece.name) == known.end()) {
            result.wanted = piece.name;
            return true;
        }
    }
    std::size_t pos = 0;
    for (const BytePattern::Piece& piece : pieces) {
        if (piece.kind == Kind::Literal || piece.kind == Kind::Reference) {
            const std::vector<std::uint8_t>& expected =
                piece.kind == Kind::Literal ? piece.bytes : known.find(piece.name)->second;
            for (std::uint8_t byte : expected) {
                if (pos >= bytes.size() || bytes[pos] != byte) {
                    result.firstDifference = pos;
                    result.wanted = ByteText(byte);
                    return true;
                }
                ++pos;
            }
            continue;
        }
        const std::size_t width = piece.kind == Kind::Capture ? piece.width : 1;
        if (pos + width > bytes.size()) {
            result.firstDifference = bytes.size();
            result.wanted = piece.kind == Kind::Capture ? piece.name : "任意字节";
            return true;
        }
        pos += width;
    }
    // Every piece fitted but the frame is longer, so the first extra byte is the difference and
    // the end-of-frame text is wanted.
    if (pos != bytes.size()) {
        result.firstDifference = pos;
        result.wanted = "帧结束";
        return true;
    }
    result.matched = true;
    // A second walk takes the captures only once the whole frame has matched, so a failed test
    // leaves captures empty.
    pos = 0;
    for (const BytePattern::Piece& piece : pieces) {
        if (piece.kind == Kind::Capture) {
            result.captures[piece.name].assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(pos + piece.width));
        }
        pos += piece.kind == Kind::Literal  ? piece.bytes.size()
            : piece.kind == Kind::Reference ? known.find(piece.name)->second.size()
            : piece.kind == Kind::Capture   ? piece.width
                                            : 1;
    }
    return true;
}

}  // namespace

// result starts unmatched. Each early return leaves matched false with firstDifference and wanted
// set, or with only wanted set for an unknown reference.
BytePattern::Match BytePattern::Test(std::span<const std::uint8_t> bytes, const Bindings& known) const {
    Match result;
    if (TestAnchored(pieces, bytes, known, result)) return result;
    // Split at the runs: the first segment is anchored at the start, the last
    // at the end, those between are found leftmost. Every piece but a run has
    // a fixed width, so this finds a match whenever one exists.
    std::vector<Segment> segments(1);
    // The vector is reserved to the number of pieces so that push_back never reallocates; items
    // keep pointers into resolved, and a reallocation would leave them dangling.
    std::vector<std::vector<std::uint8_t>> resolved;
    resolved.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        // Each run closes the current segment. A pattern that starts with "*" has an empty first
        // segment, which matches at 0 with width 0.
        if (piece.kind == Piece::Kind::AnyRun) {
            segments.emplace_back();
            continue;
        }
        Segment::Item item{&piece, nullptr, 0};
        switch (piece.kind) {
            case Piece::Kind::Literal:
                item.value = &piece.bytes;
                item.width = piece.bytes.size();
                break;
            case Piece::Kind::Reference: {
                const auto it = known.find(piece.name);
                if (it == known.end()) {
                    result.wanted = piece.name;
                    return result;
                }
                resolved.push_back(it->second);
                item.value = &resolved.back();
                item.width = item.value->size();
                break;
            }
            case Piece::Kind::AnyByte: item.width = 1; break;
            case Piece::Kind::Capture: item.width = piece.width; break;
            case Piece::Kind::AnyRun: break;
        }
        segments.back().items.push_back(item);
        segments.back().width += item.width;
    }

    const bool anchoredEnd = segments.size() == 1;
    std::size_t differs = 0;
    std::string wanted;
    // The first segment, at the start.
    if (!TrySegment(segments.front(), bytes, 0, differs, wanted)) {
        result.firstDifference = differs;
        result.wanted = wanted;
        return result;
    }
    std::size_t pos = segments.front().width;
    std::vector<std::size_t> at(segments.size(), 0);
    if (anchoredEnd) {
        if (bytes.size() != pos) {
            result.firstDifference = std::min(pos, bytes.size());
            result.wanted = "帧结束";
            return result;
        }
    } else {
        // The last segment, at the end; those between, leftmost in what lies
        // between the first and the last.
        const Segment& last = segments.back();
        if (bytes.size() < pos + last.width) {
            result.firstDifference = bytes.size();
            result.wanted = last.items.empty() ? "帧结束" : "更多字节";
            return result;
        }
        // The last segment is fixed to end at the frame's end, and middle segments must fit wholly
        // before lastAt. For example, "01 * 02 * 03" on 01 02 03: the first segment takes offset
        // 0, lastAt is 2, 02 is found at 1, and 03 matches at 2.
        const std::size_t lastAt = bytes.size() - last.width;
        for (std::size_t s = 1; s + 1 < segments.size(); ++s) {
            const Segment& middle = segments[s];
            bool found = false;
            // Only the miss at the leftmost start is reported. When no start fits at all,
            // firstMiss stays at pos and firstWanted stays empty, so the more-bytes text is
            // wanted.
            std::size_t firstMiss = pos;
            std::string firstWanted;
            for (std::size_t start = pos; start + middle.width <= lastAt; ++start) {
                std::size_t miss = 0;
                std::string what;
                if (TrySegment(middle, bytes, start, miss, what)) {
                    at[s] = start;
                    pos = start + middle.width;
                    found = true;
                    break;
                }
                if (start == pos) {
                    firstMiss = miss;
                    firstWanted = what;
                }
            }
            if (!found) {
                result.firstDifference = firstMiss;
                result.wanted = firstWanted.empty() ? "更多字节" : firstWanted;
                return result;
            }
        }
        if (!TrySegment(last, bytes, lastAt, differs, wanted)) {
            result.firstDifference = differs;
            result.wanted = wanted;
            return result;
        }
        // at[0] keeps its starting value of 0 for the first segment.
        at.back() = lastAt;
    }
    result.matched = true;
    for (std::size_t s = 0; s < segments.size(); ++s) TakeCaptures(segments[s], bytes, at[s], result.captures);
    return result;
}

namespace {

// "name", "name+K" (also - * /) and ":N" after either, from `inside` (which
// starts at `insideAt` in the text) into the piece.
std::optional<PatternError> ReadValue(std::string_view inside, std::size_t insideAt, ByteTemplate::Piece& piece) {
    // The name is the leading run of name characters, and IsName then refuses one that starts with
    // a digit, quoting the whole inside. Blanks may stand between the name, the operator and the
    // width: "len + 2 : 1" reads as name len, op '+', operand 2 and width 1.
    std::size_t nameEnd = 0;
    while (nameEnd < inside.size() && IsNameChar(inside[nameEnd])) ++nameEnd;
    const std::string_view name = inside.substr(0, nameEnd);
    if (!IsName(name)) return ErrorAt(insideAt, "名称无效：“" + std::string(inside) + "”");
    piece.name = std::string(name);
    std::string_view rest = Trim(inside.substr(nameEnd));
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-' || rest.front() == '*' || rest.front() == '/')) {
        piece.op = rest.front();
        const std::size_t colon = rest.find(':');
        // The operand runs up to the colon if there is one, and is decimal or 0x hex, so it is
        // never negative.
        const std::string_view operand = Trim(rest.substr(1, colon == rest.npos ? rest.npos : colon - 1));
        const std::optional<std::uint64_t> number = Number(operand);
        if (!number) return ErrorAt(insideAt + nameEnd, "运算数无效：“" + std::string(operand) + "”");
        piece.operand = *number;
        // What is left either starts at the colon or is empty.
        rest = colon == rest.npos ? std::string_view() : rest.substr(colon);
    }
    if (!rest.empty()) {
        if (rest.front() != ':') return ErrorAt(insideAt + nameEnd, "无法识别：“" + std::string(rest) + "”");
        const std::optional<std::size_t> width = Width(rest.substr(1));
        if (!width) return ErrorAt(insideAt + nameEnd, "字节数无效：“" + std::string(Trim(rest.substr(1))) + "”");
        piece.width = *width;
    }
    return std::nullopt;
}

// Where " x " stands in a fill ("12 34 x count"); npos in anything else.
std::size_t FillCross(std::string_view inside) {
    // Only an x with a blank on each side counts, and never the first or last character, so a name
    // such as "max" is not a fill.
    for (std::size_t k = 1; k + 1 < inside.size(); ++k) {
        if (inside[k] == 'x' && IsBlank(inside[k - 1]) && IsBlank(inside[k + 1])) return k;
    }
    return std::string_view::npos;
}

std::optional<PatternError> ReadFill(std::string_view inside, std::size_t insideAt, std::size_t cross,
                                     ByteTemplate::Piece& piece) {
    auto unit = Tokenize(inside.substr(0, cross), false);
    // error->column is 1-based within the unit, which begins at insideAt. Taking one off gives the
    // offset, which ErrorAt makes 1-based again.
    if (auto* error = std::get_if<PatternError>(&unit)) return ErrorAt(insideAt + error->column - 1, error->message);
    for (const Token& token : std::get<std::vector<Token>>(unit)) {
        if (token.kind != Token::Kind::Bytes) return ErrorAt(insideAt + token.offset, "“x” 前只能写十六进制字节");
        piece.bytes.insert(piece.bytes.end(), token.bytes.begin(), token.bytes.end());
    }
    // A fill needs at least one byte to repeat, because Expand divides by the unit's size.
    if (piece.bytes.empty()) return ErrorAt(insideAt, "“x” 前要写要重复的字节");
    const std::string_view afterCross = inside.substr(cross + 1);
    const std::string_view count = Trim(afterCross);
    // countAt is the offset of the trimmed count in the whole text, used for its errors.
    const std::size_t countAt = insideAt + cross + 1 + static_cast<std::size_t>(count.data() - afterCross.data());
    piece.kind = ByteTemplate::Piece::Kind::Fill;
    // A plain decimal count leaves the name empty, and Expand then repeats the unit operand times.
    // Otherwise the count is a named value with optional arithmetic, as in "00 x len-1".
    if (const std::optional<std::uint64_t> times = Decimal(count)) {
        piece.operand = *times;
        return std::nullopt;
    }
    if (auto error = ReadValue(count, countAt, piece)) return error;
    // The count is a number of repeats, so a :N width after it is refused.
    if (piece.width) return ErrorAt(countAt, "重复次数不带字节数");
    return std::nullopt;
}

}  // namespace

std::variant<ByteTemplate, PatternError> ByteTemplate::Parse(std::string_view text) {
    auto tokens = Tokenize(text, false);
    if (auto* error = std::get_if<PatternError>(&tokens)) return *error;
    ByteTemplate result;
    for (Token& token : std::get<std::vector<Token>>(tokens)) {
        Piece piece;
        piece.column = token.offset + 1;
        if (token.kind == Token::Kind::Bytes) {
            piece.kind = Piece::Kind::Literal;
            piece.bytes = std::move(token.bytes);
            result.pieces.push_back(std::move(piece));
            continue;
        }
        const std::string_view inside = Trim(token.inside);
        // insideAt moves past the blanks trimmed from the front, so errors point at the first
        // character written.
        const std::size_t insideAt = token.insideOffset + static_cast<std::size_t>(inside.data() - token.inside.data());
        if (const std::size_t cross = FillCross(inside); cross != std::string_view::npos) {
            if (auto error = ReadFill(inside, insideAt, cross, piece)) return *error;
            result.pieces.push_back(std::move(piece));
            continue;
        }
        // {rN} and {rA..B}: bytes of the request.
        if (inside.size() > 1 && inside.front() == 'r' && inside[1] >= '0' && inside[1] <= '9') {
            // An r followed by a digit always means request bytes: "r2..5" is bytes 2 to 5, four
            // bytes in all. "r5..2", "r3a" and a last index of 65535 or more are errors.
            const std::size_t dots = inside.find("..");
            const std::optional<std::uint64_t> first =
                Decimal(inside.substr(1, dots == std::string_view::npos ? inside.npos : dots - 1));
            const std::optional<std::uint64_t> last =
                dots == std::string_view::npos ? first : Decimal(inside.substr(dots + 2));
            if (!first || !last || *last < *first || *last >= kMaxWidth) {
                return ErrorAt(insideAt, "请求字节的写法是 {r0} 或 {r2..5}：“" + std::string(inside) + "”");
            }
            piece.kind = Piece::Kind::Request;
            piece.first = static_cast<std::size_t>(*first);
            piece.last = static_cast<std::size_t>(*last);
            result.pieces.push_back(std::move(piece));
            continue;
        }
        piece.kind = Piece::Kind::Value;
        if (auto error = ReadValue(inside, insideAt, piece)) return *error;
        result.pieces.push_back(std::move(piece));
    }
    return result;
}

// Names come in the order written, with repeats kept; a fill with a decimal count adds none.
std::vector<std::string> ByteTemplate::Names() const {
    std::vector<std::string> names;
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::Value || (piece.kind == Piece::Kind::Fill && !piece.name.empty())) {
            names.push_back(piece.name);
        }
    }
    return names;
}

bool ByteTemplate::UsesRequest() const {
    return std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.kind == Piece::Kind::Request; });
}

namespace {

// The value as a big-endian number of its own width (its low 8 bytes count)
// with the piece's arithmetic done on it, wrapping as unsigned numbers do.
std::optional<std::uint64_t> Compute(const ByteTemplate::Piece& piece, const std::vector<std::uint8_t>& value) {
    // With op 0 no case applies and the number is returned unchanged, which a fill by name without
    // arithmetic relies on. For example, 00 05 with '+' and 2 gives 7, and 00 00 with '-' and 1
    // wraps to 0xFFFFFFFFFFFFFFFF.
    const std::span<const std::uint8_t> low = std::span(value).subspan(value.size() > 8 ? value.size() - 8 : 0);
    std::uint64_t number = BigEndian(low);
    switch (piece.op) {
        case '+': number += piece.operand; break;
        case '-': number -= piece.operand; break;
        case '*': number *= piece.operand; break;
        case '/':
            if (piece.operand == 0) return std::nullopt;
            number /= piece.operand;
            break;
    }
    return number;
}

}  // namespace

// Pieces are written in order into a new vector. The first piece that fails returns an error with
// its column in place of any bytes.
std::variant<std::vector<std::uint8_t>, PatternError>
ByteTemplate::Expand(const Bindings& values, std::span<const std::uint8_t> request) const {
    std::vector<std::uint8_t> out;
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
            case Piece::Kind::Literal: out.insert(out.end(), piece.bytes.begin(), piece.bytes.end()); break;
            case Piece::Kind::Request:
                // Only last is checked against the request's size, because Parse keeps first <=
                // last, so the whole range then lies within the request.
                if (piece.last >= request.size()) {
                    return PatternError{piece.column,
                                        "请求只有 " + std::to_string(request.size()) + " 个字节，没有第 " +
                                            std::to_string(piece.last) + " 个（从 0 数起）"};
                }
                out.insert(out.end(), request.begin() + static_cast<std::ptrdiff_t>(piece.first),
                           request.begin() + static_cast<std::ptrdiff_t>(piece.last + 1));
                break;
            case Piece::Kind::Value: {
                const auto it = values.find(piece.name);
                if (it == values.end()) return PatternError{piece.column, "名称 " + piece.name + " 没有值"};
                const std::vector<std::uint8_t>& value = it->second;
                // Without arithmetic the value is copied whole, or cut to its low bytes, or padded
                // in front to a given width, so values longer than 8 bytes survive intact.
                if (piece.op == 0) {
                    PutResized(value, piece.width.value_or(value.size()), out);
                    break;
                }
                // Wrapped to the width it is written in.
                const std::optional<std::uint64_t> number = Compute(piece, value);
                if (!number) return PatternError{piece.column, "除数为 0"};
                // With arithmetic the result is written in the value's own width unless a width is
                // given: 00 FF plus 1 gives 01 00, and with :1 it gives 00.
                PutBigEndian(*number, piece.width.value_or(value.size()), out);
                break;
            }
            case Piece::Kind::Fill: {
                std::uint64_t times = piece.operand;
                if (!piece.name.empty()) {
                    const auto it = values.find(piece.name);
                    if (it == values.end()) return PatternError{piece.column, "名称 " + piece.name + " 没有值"};
                    const std::optional<std::uint64_t> number = Compute(piece, it->second);
                    if (!number) return PatternError{piece.column, "除数为 0"};
                    times = *number;
                }
                // The test divides by the unit's size, which ReadFill keeps above zero, so times *
                // size is never computed and cannot overflow. For example, with 10 bytes already
                // out and a 2-byte unit, at most 32762 repeats are allowed.
                if (times > (kMaxWidth - out.size()) / piece.bytes.size()) {
                    return PatternError{piece.column,
                                        "重复 " + std::to_string(times) + " 次后帧长超过 " + std::to_string(kMaxWidth) +
                                            " 个字节"};
                }
                for (std::uint64_t k = 0; k < times; ++k) out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
                break;
            }
        }
    }
    return out;
}

}  // namespace msgtext
