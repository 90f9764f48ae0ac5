#pragma once

#include <string_view>

namespace platform {

// Writes all of `text` to standard error at once, waiting for it (error
// lines are few and must not be dropped). A reader that has gone away does
// not end the process: SIGPIPE is held back for the calling thread during
// the write. False when the text could not be written in full.
bool WriteStderr(std::string_view text);

}  // namespace platform
