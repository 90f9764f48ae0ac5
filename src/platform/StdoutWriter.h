#pragma once

#include <string_view>

namespace platform {

// True when standard output is a terminal.
bool StdoutIsTerminal();

// Writes all of `text` to standard output (file descriptor 1), unbuffered.
// A reader that has gone away must not end the process: SIGPIPE is held
// back for the calling thread during the write and a signal it raised is
// consumed. Returns false when the text could not be written in full
// (closed pipe, full non-blocking descriptor, any other error).
bool WriteStdout(std::string_view text);

// The same for standard error (file descriptor 2).
bool WriteStderr(std::string_view text);

}  // namespace platform
