#pragma once

#include <string>

#include "library/Exchange.h"
#include "library/Library.h"
#include "library/LibraryFile.h"
#include "library/LibraryText.h"

// What the library's refusals and problems mean, in the language in use
// (msgtext::Tr), for the window and the command line alike.
namespace library {

std::string EditErrorText(EditError error);
// Where and what: "第 3 行第 7 列：..." when the place is known.
std::string LoadErrorText(const LoadError& error);
// Why an entry cannot be sent; for BadHex, the message box's own warning.
std::string BytesErrorText(const EntryBytes& bytes);
std::string SkipReasonText(const Skipped& skipped);

}  // namespace library
