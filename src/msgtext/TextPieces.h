#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reading pieces of the texts the user and the window build.
namespace msgtext {

// White space as the C locale's isspace has it, without a locale lookup.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Length of the UTF-8 character starting at text[i]; a byte that does not
// begin a complete, well-formed sequence counts as one character.
std::size_t CharLength(std::string_view text, std::size_t i);

// Clears `pieces` and fills it with the non-empty runs of `text` between
// characters of `delimiters`. Characters are UTF-8 sequences, so a
// multi-byte delimiter matches only the whole character.
void SplitText(std::string_view text, std::string_view delimiters, std::vector<std::string>& pieces);

// The leading integer of a text as atoi reads it: white space skipped, an
// optional sign, the decimal digits up to the first other character; no
// digit gives 0. Values beyond 32 bits wrap instead of being undefined.
std::int32_t TextToInt(std::string_view text);

}  // namespace msgtext
