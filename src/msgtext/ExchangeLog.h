#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/LocalTime.h"

// The lines of the exchange log: one line per frame sent, reply or chunk
// received, and time-out. Pure, so the window and the command line write
// the same lines.
namespace msgtext {

enum class LogDirection { Sent, Received, Timeout };

// The channels as every front end's log names them.
inline constexpr std::string_view kLogSerial = "串口";
inline constexpr std::string_view kLogUdp = "UDP";
inline constexpr std::string_view kLogTcp = "TCP";
inline constexpr std::string_view kLogUdpWatch = "UDP监控";

struct LogEvent {
    platform::LocalTime at;
    std::string_view channel;  // one of the kLog names above
    std::string_view peer;     // the channel's address, or the watched port
    LogDirection direction = LogDirection::Sent;
    // From the frame's hand-off to its reply or its time-out.
    std::optional<std::chrono::nanoseconds> roundTrip;
    std::span<const std::uint8_t> bytes;  // sent, received, or the frame that timed out
    std::string_view source;              // where received bytes came from, as the reply view names it
};

// "2024/05/01 09:03:07.045123  UDP 127.0.0.1:11000  <<  0.52 ms  7 字节  01 03 02 12 34 B5 33  ip:127.0.0.1
// port:11000\n": local time with microseconds, channel and peer, ">>" sent, "<<" received or "!!" time-out, the round
// trip when there is one, the byte count, the bytes as "%.2X" separated by spaces, and the source when there is one.
std::string ExchangeLogLine(const LogEvent& event);

// The same line, appended to `line`: a caller that keeps one buffer makes
// lines without allocating.
void AppendExchangeLogLine(std::string& line, const LogEvent& event);

}  // namespace msgtext
