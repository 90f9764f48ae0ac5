#pragma once

// Library entries as the tests build them.
#include <string>
#include <utility>

#include "library/Library.h"

namespace librarytest {

// An entry of hexadecimal text with no checksum.
inline library::Entry Hex(std::string name, std::string text) {
    library::Entry entry;
    entry.name = std::move(name);
    entry.text = std::move(text);
    return entry;
}

}  // namespace librarytest
