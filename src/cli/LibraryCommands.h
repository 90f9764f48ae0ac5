#pragma once

#include <string>

#include "cli/Printer.h"
#include "cli/Request.h"
#include "library/Library.h"

// The message library on the command line: an entry to send, and the
// library commands for scripts. The file is read and written only here; the
// model, its file format and the other tools' lists are the library's.
namespace cli {

// Puts the bytes of the entry `request.entryName` names into
// `request.message`: its text, its own checksum, then the request's check
// values; a reply is checked by the last of them. False with `error` set when
// the library cannot be read, has no such entry (the closest names follow),
// or the entry cannot be sent.
bool TakeLibraryEntry(Request& request, std::string& error);

// The library `requestedPath` names (empty: the window's) read whole into
// `into`, its file in `path`. False with `error` set when it is missing or
// cannot be read.
bool ReadLibrary(const std::string& requestedPath, library::Library& into, std::string& path, std::string& error);

// library list | show | import | export. `out` takes the report, `error`
// one line per failure (without the newline). Returns the exit status.
int RunLibraryCommand(const Request& request, const Printer::Sink& out, const Printer::Sink& error);

}  // namespace cli
