#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/MonotonicClock.h"

namespace platform {

// A file that whole lines are appended to, so that a crash of the program
// loses no finished line.
//
// A line that comes after a quiet spell is written at once, and a failure
// is returned by the call that made it. Lines that come in a burst are
// queued in memory shared with a writer process, which writes them out in
// batches: the caller pays a copy, not a system call, and a line queued is
// written even if the program dies the next moment. The file is opened
// non-blocking: a pipe or FIFO whose reader does not keep up fails the log
// (after the queue has filled) instead of stalling the caller. Used from
// one thread.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens (creating it with mode 0644 when missing) for appending; an
    // open file is closed first. Returns 0 or the errno of the failure.
    int Open(const std::string& path);
    // Waits (for at most a few seconds) until every line is in the file,
    // then closes it. Returns 0, or the errno of a line that could not be
    // written.
    int Close();
    bool IsOpen() const { return fd >= 0; }

    // Appends `line` whole, or fails: returns 0 or the errno (that of the
    // writer's failed write, for a queued line). After a failure the file
    // stays open; the caller decides whether to go on.
    int Append(std::string_view line);

private:
    void StartWriter();
    int StopWriter();
    int Queue(std::string_view line);
    int WriteRegular(std::string_view line, std::size_t& written);
    void WakeWriter();

    int fd = -1;
    bool regular = false;
    void* ring = nullptr;  // shared with the writer process; null when there is none
    int wakeFd = -1;       // our end of the writer's wake-up stream
    int writerPid = -1;
    std::uint64_t queued = 0;  // the ring's head, as we moved it
    std::optional<MonotonicTime> lastAppend;
};

}  // namespace platform
