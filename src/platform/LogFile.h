#pragma once

#include <string>
#include <string_view>

namespace platform {

// A file that whole lines are appended to, each written to the system as it
// is made, so that a crash of the program loses no finished line. The file
// is opened non-blocking: a reader that does not keep up (a pipe, a FIFO)
// fails the write instead of stalling the caller. Not thread-safe.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens (creating it with mode 0644 when missing) for appending; an
    // open file is closed first. Returns 0 or the errno of the failure.
    int Open(const std::string& path);
    // Returns 0, or the errno of a line that could not be written.
    int Close();
    bool IsOpen() const { return fd >= 0; }

    // Appends `line` whole, or fails: returns 0 or the errno. After a
    // failure the file stays open; the caller decides whether to go on.
    int Append(std::string_view line);

private:
    int fd = -1;
    bool regular = false;  // a regular file raises no SIGPIPE: no signal mask to hold
};

// The system's text for an errno, as strerror gives it.
std::string ErrorText(int err);

}  // namespace platform
