#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LocalTime.h"

// Small stateless helpers shared by the main window and the channels.
namespace msgtext {

// The four numbers of a product version.
struct ProductVersion {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t third = 0;
    std::uint16_t fourth = 0;
};

// This program's product version, fixed at build time.
std::optional<ProductVersion> ProgramVersion();

// Index 0: the first three numbers joined by "." ("1.4.0"); 1, 2, 3: the
// first, second and third number alone. Without version information the
// numbers are 1, 0, 0. Any other index gives the empty text.
std::string VersionText(int index, const std::optional<ProductVersion>& version);
std::string VersionText(int index);  // of ProgramVersion()

// Clears `pieces` and fills it with the non-empty runs of `text` between
// characters of `delimiters`. Characters are UTF-8 sequences, so a
// multi-byte delimiter matches only the whole character.
void SplitText(std::string_view text, std::string_view delimiters, std::vector<std::string>& pieces);

// The leading integer of a text as atoi reads it: white space skipped, an
// optional sign, the decimal digits up to the first other character; no
// digit gives 0. Values beyond 32 bits wrap instead of being undefined.
std::int32_t TextToInt(std::string_view text);

// Dotted text of an IPv4 number whose least significant byte is the first part.
std::string IpToText(std::uint32_t value);

// True and `value` set when `text` splits at "." into exactly four pieces,
// each converted by TextToInt and cut to its low 8 bits (no range check:
// 300 becomes 44). False with `value` untouched otherwise.
bool TextToIp(std::string_view text, std::uint32_t& value);

// "%.4d/%.2d/%.2d %.2d:%.2d:%.2d (%.3d)", e.g. 2010/05/01 09:03:07 (045).
std::string TimeStampText(const platform::LocalTime& time);
std::string TimeStampText();  // of the current local time

// Clears `ports` and fills it with the /dev paths of the machine's serial
// devices in natural order (see platform::ListSerialDevices for the rule).
void ListSerialPorts(std::vector<std::string>& ports);
// The same over another sysfs class directory and device directory (tests).
void ListSerialPorts(std::vector<std::string>& ports, const std::string& sysClassTty, const std::string& devDir);

}  // namespace msgtext
