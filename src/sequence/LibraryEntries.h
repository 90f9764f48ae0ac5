#pragma once

#include <vector>

#include "library/Library.h"
#include "sequence/FileError.h"
#include "sequence/Sequence.h"

namespace sequence {

// Puts the bytes of each library entry a `send-entry` names into the
// sequence, its checksum included, as the library sends it. A name the
// library does not hold (with the closest names), holds in more than one
// group, or whose entry cannot be sent is an error at that name, in the
// order of the file; the sequence is not to be run then.
std::vector<FileError> TakeLibraryEntries(Sequence& sequence, const library::Library& library);

// Whether any step sends a library entry.
bool SendsLibraryEntries(const Sequence& sequence);

}  // namespace sequence
