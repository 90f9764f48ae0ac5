#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "msgtext/ExchangeLog.h"
#include "platform/io/LogFile.h"

namespace Comm {

// The exchange log of a front end: every frame sent, reply, time-out and
// received chunk appended to a file as one line, stamped with the local
// time as it is made. The window and the command line keep one each; what
// a failure means to the user (a box, a line on stderr) is theirs to say.
class ExchangeRecorder {
public:
    // Starts a log at `path`, stopping the one before. Returns 0 or the
    // errno of the open that failed; then nothing is recorded.
    int Start(const std::string& path);
    // Stops recording; lines still queued for a pipe's reader get a moment
    // to go out. Returns 0, or the errno of a failure that Record has not
    // returned.
    int Stop();
    bool Recording() const { return file.IsOpen(); }
    const std::string& Path() const { return path; }

    // Appends one event's line. Returns 0, or the errno of a failure, after
    // which recording has stopped.
    int Record(std::string_view channel, std::string_view peer, msgtext::LogDirection direction,
               std::optional<std::chrono::nanoseconds> roundTrip, std::span<const std::uint8_t> bytes,
               std::string_view source = {});

    // Appends a line of words about the event recorded before it.
    int RecordWords(std::string_view channel, std::string_view peer, std::string_view words);

private:
    int Append();

    platform::LogFile file;
    std::string path;
    std::string line;  // kept between lines, so that making one allocates nothing
};

}  // namespace Comm
