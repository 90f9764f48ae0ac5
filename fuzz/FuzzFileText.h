#pragma once

// What the sequence and rules file targets share: fuzz bytes put into a
// file's string values (so that the readers past the TOML parser are
// reached at once), and the check that an error names a place in the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sequence/FileError.h"

namespace fuzzfile {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

// The pieces of `bytes` between 0x01 bytes, at most `count` of them.
inline std::vector<std::string> Fields(std::span<const std::uint8_t> bytes, std::size_t count) {
    std::vector<std::string> fields(1);
    for (std::uint8_t b : bytes) {
        if (b == 0x01 && fields.size() < count) {
            fields.emplace_back();
        } else {
            fields.back().push_back(static_cast<char>(b));
        }
    }
    fields.resize(count);
    return fields;
}

// A TOML basic string of `text`: quotes, backslashes and control bytes
// escaped, so that the reader maps columns through escapes.
inline std::string Quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Every error names the file as a whole or a character of it (or the end
// of a line).
inline void CheckPositions(std::string_view text, const std::vector<sequence::FileError>& errors) {
    std::vector<std::size_t> lineLengths(1, 0);  // in characters
    for (char c : text) {
        if (c == '\n') {
            lineLengths.push_back(0);
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++lineLengths.back();
        }
    }
    for (const sequence::FileError& e : errors) {
        Check(!sequence::ErrorText(e, "f", sequence::Language::English).empty());
        if (e.line == 0) continue;
        Check(e.line >= 1 && static_cast<std::size_t>(e.line) <= lineLengths.size());
        Check(e.column >= 1 && static_cast<std::size_t>(e.column) <= lineLengths[e.line - 1] + 1);
    }
}

// The two ways a target feeds its reader: after a first byte that is even,
// the input as the whole text; after an odd one, the input cut into
// `fieldCount` fields, all but the last put into the file `make` writes and
// the last given to `read` as the bytes the file's frames meet.
inline int FeedFileReader(const std::uint8_t* data, std::size_t size, std::size_t fieldCount,
                          const std::function<std::string(const std::vector<std::string>& fields)>& make,
                          const std::function<void(std::string_view text, std::span<const std::uint8_t> bytes)>& read) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        read(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()), {});
        return 0;
    }
    const std::vector<std::string> fields = Fields(input, fieldCount);
    const std::string& last = fields.back();
    read(make(fields), std::span(reinterpret_cast<const std::uint8_t*>(last.data()), last.size()));
    return 0;
}

}  // namespace fuzzfile
