#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "library/Library.h"

// The library's file: UTF-8 TOML, one block per entry, the optional keys
// left out when unset, so that a diff shows what changed. Comments are
// allowed when reading; writing keeps none but the file's first line.
//
//   format = "ovelin-library"
//   version = 1
//
//   [[group]]
//   name = "Modbus"
//   folded = true              # only when folded
//
//   [[group.entry]]
//   name = "Read register 0"
//   mode = "hex"               # or "asc"
//   text = "01 03 00 00 00 01"
//   checksum = "CRC-16/MODBUS" # optional, a catalogue name
//   order = "high-first"       # optional, against the checksum's usual order
//   key = "F1"                 # optional
//   note = "unit 1"            # optional
namespace library {

inline constexpr char kFormatName[] = "ovelin-library";
inline constexpr std::int64_t kFormatVersion = 1;

enum class LoadProblem : std::uint8_t {
    None,
    Syntax,        // not TOML (or not UTF-8); `detail` is the parser's text
    NotALibrary,   // no format = "ovelin-library"
    NewerVersion,  // written by a newer program: `version` holds its version
    BadVersion,    // the version missing, not a whole number, or below 1
    UnknownKey,    // `detail` names it
    MissingKey,    // `detail` names it
    WrongType,     // `detail` names the key
    BadValue,      // `detail` names the key (mode, order, key)
    Refused,       // an entry or group the library refuses: see `edit`
    TooLarge,      // larger than any library this program writes; not read
};

struct LoadError {
    LoadProblem problem = LoadProblem::None;
    // Where, 1-based (columns in characters), as far as it is known; 0 when
    // the problem is the file as a whole.
    int line = 0;
    int column = 0;
    std::string detail;
    EditError edit = EditError::None;
    std::int64_t version = 0;
};

struct ParsedLibrary {
    Library library;  // empty unless the text was read whole
    LoadError error;
};

// Reads a library file's text. Nothing is half-read: on any problem the
// library comes back empty with the first problem found.
ParsedLibrary ParseLibrary(std::string_view text);

// The file's text for `library`; ParseLibrary gives the same library back.
std::string LibraryText(const Library& library);

// The file's text for one group alone, for sharing it.
std::string GroupText(const Library& library, std::size_t group);

// `text` as a TOML basic string, quotes included.
std::string TomlString(std::string_view text);

}  // namespace library
