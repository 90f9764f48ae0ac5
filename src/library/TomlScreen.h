#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A pass over a TOML text before toml++ reads it. toml++ 3.3.0 (Debian 12's)
// reaches undefined behaviour when it asks whether certain non-ASCII
// characters are white space: its table for U+00A1 to U+0499 and U+2C4E to
// U+3047 falls through to an unreachable branch. It asks outside strings,
// inside quoted keys (which it records), after a backslash in a multi-line
// basic string, and at the first character after a line-ending backslash.
// The first three are never valid in a library file and are refused here,
// where they are found; the last is valid TOML and is written as its \u
// escape instead, which means the same. It also asserts (or, built without
// assertions, assumes) that a table header's '[' is followed by a key and
// that no '}' stands where an array expects a value: those are refused too.
namespace library {

struct TomlScreen {
    enum class Refusal : std::uint8_t {
        None,
        NotAscii,     // a non-ASCII character outside strings and comments
        KeyNotAscii,  // a quoted key with a non-ASCII character (`key` holds it as written)
        BadEscape,    // a backslash in a multi-line string before a non-ASCII character
        Misplaced,    // a header's '[' before what cannot begin a key, a '}' in an array
    };
    Refusal refusal = Refusal::None;
    int line = 0;  // of the refused character (for a key: of its opening quote), 1-based
    int column = 0;
    std::string key;
    // The text for toml++: the whole text, maybe with escapes written in;
    // after a refusal, the part before the refused character (toml++ may
    // find an earlier problem there, which comes first; its complaint about
    // the part's sudden end falls on the refused character itself).
    std::string text;
};

TomlScreen ScreenToml(std::string_view text);

}  // namespace library
