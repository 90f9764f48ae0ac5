#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "library/Library.h"

namespace library {

// What the filter box finds, kept ready so that each keystroke is a plain
// scan: every entry's name with ASCII case folded, and the hex digits of
// the bytes it sends. Built again after an edit.
class FilterIndex {
public:
    explicit FilterIndex(const Library& library);

    // The entries, in library order, whose name holds `query` (ASCII case
    // ignored), or whose bytes hold the bytes `query` spells when it is hex
    // digits (spaces ignored, on byte boundaries; an odd last digit matches
    // as the first digit of a byte, so "03 0" finds "03 00" as it is typed).
    // A query of nothing but spaces finds every entry.
    std::vector<EntryRef> Match(std::string_view query) const;

private:
    struct Item {
        EntryRef ref;
        std::string foldedName;
        std::string hexDigits;  // upper case, two per byte; empty when the entry cannot be sent
    };
    std::vector<Item> items;
};

}  // namespace library
