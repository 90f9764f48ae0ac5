#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/time/Clock.h"

// The lines of the exchange log: one line per frame sent, reply or chunk
// received, and time-out, in one fixed form of no language, for tools.
// Pure, so the window and the command line write the same lines.
namespace msgtext {

// Words: a line that tells the frame logged just before it in words (the
// Modbus decoder's), in the language in use.
enum class LogDirection { Sent, Received, Timeout, Words };

struct LogEvent {
    platform::LocalTime at;
    std::string_view channel;  // the channel's kind (IComm::LogName): serial, udp, tcp, udp-listen
    std::string_view peer;     // what it reaches (IComm::Description)
    LogDirection direction = LogDirection::Sent;
    // From the frame's hand-off to its reply or its time-out.
    std::optional<std::chrono::nanoseconds> roundTrip;
    std::span<const std::uint8_t> bytes;  // sent, received, or the frame that timed out
    std::string_view source;              // where received bytes came from, as the reply view names it
    std::string_view words;               // Words only
};

// "2024/05/01 09:03:07.045123 udp 127.0.0.1:11000 << 0.52 ms 7 bytes 01 03 02 12 34 B5 33 ip:127.0.0.1 port:11000\n":
// local time with microseconds, the channel's kind and what it reaches (a serial line as "/dev/ttyUSB0 9600 8N1"),
// ">>" sent, "<<" received or "!!" time-out, the round trip when there is one, the byte count, the bytes as "%.2X",
// and the sender when there is one; one space between the pieces. A Words line has "##" and the words after
// the channel in place of the rest.
std::string ExchangeLogLine(const LogEvent& event);

// The same line, appended to `line`: a caller that keeps one buffer makes
// lines without allocating.
void AppendExchangeLogLine(std::string& line, const LogEvent& event);

}  // namespace msgtext
