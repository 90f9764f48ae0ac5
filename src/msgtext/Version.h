#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// The window's title: "Ovelin V1.4".
std::string ProductTitle();

}  // namespace msgtext
