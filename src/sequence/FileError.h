#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modbus/Functions.h"

// What is wrong in a sequence or rules file, and where. Both files are read
// whole before anything is sent, and every problem the reader can go past
// is reported, not just the first.
namespace sequence {

using modbus::Language;

enum class Problem {
    Syntax,           // not TOML (or not UTF-8): `detail` is the TOML reader's own words
    WrongFormat,      // `format` missing or another file's: `subject` is the format found
    NewerVersion,     // written for a newer program: `subject` is its version
    BadVersion,       // `version` missing, not a whole number, or below 1
    UnknownKey,       // `subject` the key: a typing mistake, most likely
    MissingKey,       // `subject` the key, or the keys one of which is needed
    WrongType,        // `subject` the key, `detail` what it must be
    BadValue,         // `subject` the key, `detail` the values it takes
    Empty,            // `subject` the key, whose value says nothing
    OutOfRange,       // `subject` the key, `detail` the range
    Conflict,         // `subject` the key, `detail` the key it does not go with
    Needs,            // `subject` the key, `detail` the key it only goes with
    BadPattern,       // `subject` the key, `detail` what the pattern reader says
    BadTemplate,      // `subject` the key, `detail` what the template reader says
    UnknownName,      // `subject` a name used before anything gave it a value
    BadName,          // `subject` a name that cannot be used in a template
    ReservedName,     // `subject` a name taken by an enclosing repeat's counter
    NameTaken,        // `subject` a counter's name that set or a capture already gives a value
    UnknownChecksum,  // `subject` the name the catalogue does not have
    BeyondRequest,    // `subject` the request byte a reply takes that no matching request has
    UnknownEntry,     // `subject` the library entry's name, `detail` the closest names ("" for none)
    AmbiguousEntry,   // `subject` the name, `detail` the entries of that name in the library
    UnusableEntry,    // `subject` the name, `detail` why its entry cannot be sent
};

struct FileError {
    // 1-based; columns count characters, as editors show them. 0 and 0 for
    // the file as a whole.
    int line = 0;
    int column = 0;
    Problem problem = Problem::Syntax;
    std::string subject;
    std::string detail;

    bool operator==(const FileError&) const = default;
};

// WrongType's details, which ErrorText puts into Chinese.
inline constexpr char kAString[] = "a string";
inline constexpr char kAWholeNumber[] = "a whole number";
inline constexpr char kTrueOrFalse[] = "true or false";
inline constexpr char kATable[] = "a table";
inline constexpr char kTables[] = "tables, each under its own [[...]] header";

// What is wrong, without where.
std::string ProblemText(const FileError& error, Language language = Language::Chinese);

// "FILE:LINE:COLUMN: what is wrong" (FILE alone for the file as a whole).
std::string ErrorText(const FileError& error, std::string_view fileName, Language language = Language::Chinese);

// The errors in the order of the file.
void SortByPosition(std::vector<FileError>& errors);

}  // namespace sequence
