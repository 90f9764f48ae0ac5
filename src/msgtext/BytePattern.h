#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Patterns that a received frame is matched against, and templates that a
// frame to send is made from. Sequences (expect) and the responder (rule
// match, reply) share them. Pure functions; no toolkit types.
//
// Pattern:   01 03 ?? {count:1} * {tid}
//   hex digit pairs (blanks between pairs optional), "??" any one byte, "*"
//   any run of bytes (none included), "{name:N}" captures the next N bytes
//   under the name, "{name}" must equal the bytes a name already holds.
// Template:  01 06 00 00 {value+1} {r0} {r2..5} {i:2}
//   hex digit pairs, "{name}" the bytes a name holds, "{name:N}" the same as
//   N bytes (the value's low-order bytes, zeros in front when it is shorter),
//   "{name+K}" (also - * / with K decimal or 0x hex) the value as a big-endian
//   unsigned number of its own width, wrapped to that width, "{rN}" byte N of
//   the request, "{rA..B}" its bytes A to B inclusive, "{12 34 x count*2}"
//   the hex bytes before "x" as many times as the number after it says (a
//   name with or without arithmetic, or decimal digits).
namespace msgtext {

// Named byte values: what "set" gives, what captures take.
using Bindings = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// Where a text could not be read: the 1-based column (in bytes of the text)
// and what is wrong there.
struct PatternError {
    std::size_t column = 1;
    std::string message;
};

// Whether `text` can name a value in a pattern or a template: a letter or
// "_" first, then letters, digits and "_", and not "r" with digits (a
// request byte).
bool IsBindingName(std::string_view text);

// The bytes of a value text as people write it for a binding: decimal
// digits alone are a number (the shortest big-endian bytes, at least one),
// "0x" and hex digits a number of as many bytes as the digits fill, anything
// else hex digit pairs as in a pattern ("00 6B"). With `width` the number
// takes exactly that many bytes. Nothing for other texts or a number that
// does not fit.
std::optional<std::vector<std::uint8_t>> BindingValue(std::string_view text, std::optional<std::size_t> width = {});

class BytePattern {
public:
    struct Piece {
        enum class Kind { Literal, AnyByte, AnyRun, Capture, Reference } kind = Kind::Literal;
        std::vector<std::uint8_t> bytes;  // Literal
        std::string name;                 // Capture, Reference
        std::size_t width = 0;            // Capture
        std::size_t column = 1;           // where the piece starts in the text
    };

    struct Match {
        bool matched = false;
        // When not matched: the offset in the received bytes where they first
        // differ from what the pattern wants (the length of the received
        // bytes when they end too early).
        std::size_t firstDifference = 0;
        // What the pattern wanted there, in words ("0x03", "any byte", "end of frame").
        std::string wanted;
        Bindings captures;
    };

    static std::variant<BytePattern, PatternError> Parse(std::string_view text);

    // `known` gives the values "{name}" must equal; a name it lacks fails the
    // match (check Names() beforehand to report it earlier).
    Match Test(std::span<const std::uint8_t> bytes, const Bindings& known = {}) const;

    // The names the pattern refers to (not those it captures).
    std::vector<std::string> References() const;
    std::vector<std::string> Captures() const;
    const std::vector<Piece>& Pieces() const { return pieces; }
    // The smallest number of bytes a frame needs to match.
    std::size_t MinimumLength(const Bindings& known = {}) const;

private:
    std::vector<Piece> pieces;
};

class ByteTemplate {
public:
    struct Piece {
        enum class Kind { Literal, Value, Request, Fill } kind = Kind::Literal;
        std::vector<std::uint8_t> bytes;   // Literal; Fill: the bytes repeated
        std::string name;                  // Value; Fill: the count's name, empty for a fixed count
        std::optional<std::size_t> width;  // Value
        char op = 0;                       // Value, Fill: 0 or one of + - * /
        std::uint64_t operand = 0;         // Fill without a name: the count
        std::size_t first = 0, last = 0;   // Request: inclusive
        std::size_t column = 1;
    };

    static std::variant<ByteTemplate, PatternError> Parse(std::string_view text);

    // The bytes, with every name and request byte put in; an error (its
    // column and what is missing) when a name is unknown, a request byte is
    // beyond the request, a division by zero, or a fill that would make the
    // frame longer than 65535 bytes.
    std::variant<std::vector<std::uint8_t>, PatternError> Expand(const Bindings& values,
                                                                 std::span<const std::uint8_t> request = {}) const;

    std::vector<std::string> Names() const;
    bool UsesRequest() const;
    const std::vector<Piece>& Pieces() const { return pieces; }

private:
    std::vector<Piece> pieces;
};

}  // namespace msgtext
