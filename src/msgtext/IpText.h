#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace msgtext {

// Dotted text of an IPv4 number whose least significant byte is the first part.
std::string IpToText(std::uint32_t value);

// Dotted text of an IPv4 number whose most significant byte is the first
// part, as the window's address control holds it.
std::string HostOrderIpText(std::uint32_t value);

// True and `value` set when `text` splits at "." into exactly four pieces,
// each converted by TextToInt and cut to its low 8 bits (no range check:
// 300 becomes 44). False with `value` untouched otherwise.
bool TextToIp(std::string_view text, std::uint32_t& value);

// Strict dotted decimal: exactly four numbers 0..255 of one to three digits;
// the first is the most significant byte.
std::optional<std::uint32_t> DottedIp(std::string_view text);

}  // namespace msgtext
