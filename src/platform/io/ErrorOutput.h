#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The system's own text for an errno, in English (the C locale's) whatever
// the locale: for the few places without a language of their own. What a
// person reads is worded from platform::MeaningOf.
std::string ErrorText(int err);

// Writes all of `text` to `fd` in as few writes as it takes, without ever
// ending the process on a reader that has gone away: SIGPIPE is held back
// for the calling thread during the write. A descriptor opened non-blocking
// that cannot take the rest at once fails with EAGAIN rather than waiting.
// Returns 0, or the errno of the write that failed (EIO for a write of 0);
// `written`, when given, receives how much of `text` went out.
int WriteAll(int fd, std::string_view text, std::size_t* written = nullptr);

// Writes all of `text` to standard error at once, waiting for it (error
// lines are few and must not be dropped). False when the text could not be
// written in full.
bool WriteStderr(std::string_view text);

}  // namespace platform
