/*
 * Supplies the build-time version numbers, renders them as text, and builds the window title from
 * the first two.
 */
#include "msgtext/Version.h"

namespace msgtext {

std::optional<ProductVersion> ProgramVersion() {
    return ProductVersion{OVELIN_VERSION_MAJOR, OVELIN_VERSION_MINOR, OVELIN_VERSION_PATCH, OVELIN_VERSION_TWEAK};
}

std::string VersionText(int index, const std::optional<ProductVersion>& version) {
    std::string first = "1";
    std::string second = "0";
    std::string third = "0";
    if (version) {
        first = std::to_string(version->first);
        second = std::to_string(version->second);
        third = std::to_string(version->third);
    }
    switch (index) {
        case 0: return first + "." + second + "." + third;
        case 1: return first;
        case 2: return second;
        case 3: return third;
        default: return {};
    }
}

std::string VersionText(int index) { return VersionText(index, ProgramVersion()); }

// Only the first and second numbers appear, so version 1.4.0 gives a title ending in "V1.4".
std::string ProductTitle() { return "Ovelin V" + VersionText(1) + "." + VersionText(2); }

}  // namespace msgtext
