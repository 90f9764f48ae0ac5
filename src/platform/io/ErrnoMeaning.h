#pragma once

#include <string>

// What a failed call's errno means to the person who asked for it: the one
// table every front end words its failures from.
namespace platform {

// The kinds of failure a caller words differently (the serial channel's
// reasons); every other errno is Other.
enum class ErrorReason {
    Other,
    NotFound,      // no such path, or no device behind it
    NoPermission,  // not ours to open or to change
    Busy,          // held by another program
    NotATerminal,  // the device has no such operation (no serial line)
};

struct ErrnoMeaning {
    ErrorReason reason = ErrorReason::Other;
    // In plain Chinese words, the program's source language; null for an
    // errno outside the table, which is then named by ErrorName.
    const char* words = nullptr;
};

ErrnoMeaning MeaningOf(int err);

// The errno's symbol ("EPROTO"), or its number when the system has none.
std::string ErrorName(int err);

}  // namespace platform
