/*
 * Writes the exchange log through a platform::LogFile. Start closes any earlier log and opens the
 * new one. Record and RecordWords each rebuild the reused line with the local time and append it
 * through Append. The first failed append closes the file, so later calls return 0 and write
 * nothing until Start is called again.
 */
#include "comm/ExchangeRecorder.h"

#include "platform/time/Clock.h"

namespace Comm {

namespace {

// In place of the lines that a pipe's reader was too slow to take; for
// tools, in no language of the window's.
std::string DroppedLinesNote(std::size_t dropped) {
    // Written by the file in place of lines a slow pipe reader missed; for 3 lines it reads "-- 3
    // lines dropped: the reader did not keep up".
    return "-- " + std::to_string(dropped) + " lines dropped: the reader did not keep up\n";
}

}  // namespace

int ExchangeRecorder::Start(const std::string& logPath) {
    // The earlier log is closed even if the new open then fails; an error from that close is not
    // returned.
    Stop();
    const int err = file.Open(logPath, DroppedLinesNote);
    // On failure Path() keeps the earlier path, although Recording() is false.
    if (err == 0) path = logPath;
    return err;
}

int ExchangeRecorder::Stop() { return file.Close(); }

int ExchangeRecorder::Record(std::string_view channel, std::string_view peer, msgtext::LogDirection direction,
                             std::optional<std::chrono::nanoseconds> roundTrip, std::span<const std::uint8_t> bytes,
                             std::string_view source) {
    // Not recording is not a failure, so this returns 0.
    if (!file.IsOpen()) return 0;
    line.clear();
    msgtext::AppendExchangeLogLine(
        line, msgtext::LogEvent{platform::ReadLocalTime(), channel, peer, direction, roundTrip, bytes, source, {}});
    return Append();
}

int ExchangeRecorder::RecordWords(std::string_view channel, std::string_view peer, std::string_view words) {
    if (!file.IsOpen()) return 0;
    line.clear();
    msgtext::AppendExchangeLogLine(
        line,
        msgtext::LogEvent{
            platform::ReadLocalTime(), channel, peer, msgtext::LogDirection::Words, std::nullopt, {}, {}, words});
    return Append();
}

int ExchangeRecorder::Append() {
    const int err = file.Append(line);
    // Closing here is what stops recording after one failure: later calls see IsOpen false.
    if (err != 0) file.Close();
    return err;
}

}  // namespace Comm
