#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/io/QueuedWriter.h"

namespace platform {

// A file that whole lines are appended to.
//
// A regular file takes each line with one write(2) on a descriptor opened
// O_APPEND: once Append has returned, the line is in the kernel and no
// crash of the program can lose it, and a write that fails is returned by
// the call whose line it was. A pipe, a FIFO or a device, whose reader can
// make a writer wait, is written without waiting: a line goes out at once
// while the reader keeps up (a failure is again that line's), and what the
// reader has no room for waits in a QueuedWriter, whose thread writes it
// when the reader takes more. Lines that find that queue full are dropped
// whole, and a note (the drop note given to Open) says how many, in their
// place; a failed write of the queue's, or a reader that takes nothing for
// two seconds, ends the log, and the next Append returns the failure. Used
// from one thread.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens (creating it with mode 0644 when missing) for appending; an
    // open file is closed first. A FIFO without a reader fails at once
    // (ENXIO). Returns 0 or the errno of the failure.
    int Open(const std::string& path, QueuedWriter::DropNote dropNote = {});
    // Gives queued lines a moment to go out, then closes. Returns 0, or the
    // errno of a failure that Append has not returned (EAGAIN when lines
    // were left that the reader did not take).
    int Close();
    bool IsOpen() const { return fd >= 0; }

    // Appends `line` whole, or fails: returns 0 or the errno. After a
    // failure the file stays open; the caller decides whether to go on.
    int Append(std::string_view line);

private:
    int WriteLine(std::string_view line);

    int fd = -1;
    std::unique_ptr<QueuedWriter> queue;  // for a file that is not regular
    bool failureReturned = false;
};

}  // namespace platform
