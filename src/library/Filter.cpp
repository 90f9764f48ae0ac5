/*
 * Builds a searchable snapshot of a Library and answers filter queries against it. The constructor
 * walks the groups and entries in order and stores, for each entry, its reference, its name with
 * ASCII letters lowered, and the upper-case hex spelling of the bytes BytesOf gives. Match folds
 * the query the same way and keeps each item whose name holds it, or whose hex digits hold the
 * query's digits starting on a byte boundary. The stored references index into the library as it
 * was when the index was built.
 */
#include "library/Filter.h"

namespace library {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// `haystack` holds `digits` starting on a byte's first digit.
bool HoldsOnByteBoundary(const std::string& haystack, const std::string& digits) {
    // Each search restarts one past the last hit, so an occurrence that overlaps an odd-placed one
    // is still found.
    for (std::size_t at = haystack.find(digits); at != std::string::npos; at = haystack.find(digits, at + 1)) {
        // An even offset means the digits begin on a byte: in "1030", "03" first appears at offset
        // 1 and is passed over, and no later hit exists, so the result is false.
        if (at % 2 == 0) return true;
    }
    return false;
}

}  // namespace

FilterIndex::FilterIndex(const Library& library) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    items.reserve(library.EntryCount());
    const std::vector<Group>& groups = library.Groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t e = 0; e < groups[g].entries.size(); ++e) {
            const Entry& entry = groups[g].entries[e];
            Item item;
            item.ref = EntryRef{g, e};
            item.foldedName.reserve(entry.name.size());
            for (const char c : entry.name) item.foldedName += FoldAscii(c);
            const EntryBytes bytes = BytesOf(entry);
            item.hexDigits.reserve(bytes.bytes.size() * 2);
            for (const std::uint8_t byte : bytes.bytes) {
                // High nibble first: the byte 0x3A becomes "3A".
                item.hexDigits += kDigits[byte >> 4];
                item.hexDigits += kDigits[byte & 0x0F];
            }
            items.push_back(std::move(item));
        }
    }
}

std::vector<EntryRef> FilterIndex::Match(std::string_view query) const {
    std::string foldedQuery;
    std::string digits;
    bool hex = true;
    for (const char c : query) {
        foldedQuery += FoldAscii(c);
        // Spaces stay in the folded query for the name test but are dropped from the digits, so
        // "03 00" spells "0300".
        if (c == ' ') continue;
        if (IsHexDigit(c)) {
            // Lower-case hex letters are raised to match the upper-case index; digits sort below
            // 'a' and pass unchanged.
            digits += c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
        } else {
            hex = false;
        }
    }
    const bool everything = foldedQuery.find_first_not_of(' ') == std::string::npos;
    // Any character that is neither a space nor a hex digit, such as "g", turns hex matching off.
    // A query with no digits at all never matches as hex.
    hex = hex && !digits.empty();

    std::vector<EntryRef> found;
    for (const Item& item : items) {
        if (everything || item.foldedName.find(foldedQuery) != std::string::npos ||
            (hex && HoldsOnByteBoundary(item.hexDigits, digits))) {
            found.push_back(item.ref);
        }
    }
    return found;
}

}  // namespace library
