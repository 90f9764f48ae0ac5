/*
 * Tests the one-line text log of exchange events. Each LogEvent carries a local time, a channel, a
 * peer, a direction, an optional round trip, the frame bytes, a source and words. ExchangeLogLine
 * turns one event into a single newline-ended line. AppendExchangeLogLine adds that same line to a
 * growing buffer. The direction picks the mark: ">>" for sent, "<<" for received, "!!" for a
 * time-out and "##" for words.
 */
#include "msgtext/ExchangeLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using msgtext::LogDirection;

// Inputs for one event, plus the line expected from it; name only labels a failing case.
struct LineCase {
    const char* name;
    LogDirection direction;
    std::optional<std::chrono::nanoseconds> roundTrip;
    std::vector<std::uint8_t> bytes;
    const char* channel;
    const char* peer;
    const char* source;
    const char* line;
};

// The time every line of these tests is stamped with: 2024-05-01 09:03:07.045123.
platform::LocalTime At() {
    platform::LocalTime at;
    at.year = 2024;
    at.month = 5;
    at.day = 1;
    at.hour = 9;
    at.minute = 3;
    at.second = 7;
    at.millisecond = 45;
    // The line prints the fraction as six digits, ".045123". That matches both the 45 ms and the
    // 45123 µs set here.
    at.microsecond = 45123;
    return at;
}

TEST(ExchangeLog, LineOfEachEvent) {
    const platform::LocalTime at = At();
    // A round trip shows in ms to two decimals, e.g. 523400ns gives "0.52 ms" and 1000400us gives
    // "1000.40 ms". With no round trip, that part is left out. An empty frame ends at "0 bytes"
    // with no trailing space.
    const LineCase cases[] = {
        {"sent",
         LogDirection::Sent,
         std::nullopt,
         {0x01, 0x03, 0xAB},
         "udp",
         "127.0.0.1:11000",
         "",
         "2024/05/01 09:03:07.045123 udp 127.0.0.1:11000 >> 3 bytes 01 03 AB\n"},
        {"reply with its round trip and sender",
         LogDirection::Received,
         523400ns,
         {0x0F},
         "udp",
         "127.0.0.1:11000",
         "ip:127.0.0.1 port:11000",
         "2024/05/01 09:03:07.045123 udp 127.0.0.1:11000 << 0.52 ms 1 bytes 0F ip:127.0.0.1 port:11000\n"},
        {"serial reply",
         LogDirection::Received,
         12ms,
         {0x01, 0x83},
         "serial",
         "/tmp/ttyA 9600 8N1",
         "",
         "2024/05/01 09:03:07.045123 serial /tmp/ttyA 9600 8N1 << 12.00 ms 2 bytes 01 83\n"},
        {"watched chunk: the sender without the view's arrow",
         LogDirection::Received,
         std::nullopt,
         {0x7E},
         "udp-listen",
         "12000",
         "\t <\u2014 ip:10.0.0.2 port:5000",
         "2024/05/01 09:03:07.045123 udp-listen 12000 << 1 bytes 7E ip:10.0.0.2 port:5000\n"},
        {"time-out names the frame",
         LogDirection::Timeout,
         1000400us,
         {0xAA, 0x55},
         "tcp",
         "10.1.1.1:502",
         "",
         "2024/05/01 09:03:07.045123 tcp 10.1.1.1:502 !! 1000.40 ms 2 bytes AA 55\n"},
        {"empty frame",
         LogDirection::Sent,
         std::nullopt,
         {},
         "udp",
         "127.0.0.1:1",
         "",
         "2024/05/01 09:03:07.045123 udp 127.0.0.1:1 >> 0 bytes\n"},
    };
    // One buffer that every line is appended to, as a logger keeps it, holds
    // the same lines one after the other.
    std::string appended;
    std::string expected;
    for (const LineCase& c : cases) {
        // The trailing {} leaves the words empty, since none of these events is a words event.
        const msgtext::LogEvent event{at, c.channel, c.peer, c.direction, c.roundTrip, c.bytes, c.source, {}};
        EXPECT_EQ(msgtext::ExchangeLogLine(event), c.line) << c.name;
        msgtext::AppendExchangeLogLine(appended, event);
        expected += c.line;
    }
    // Equal to the plain concatenation, so each append adds exactly its own line with no
    // separator.
    EXPECT_EQ(appended, expected);
}

// A line of words tells the frame above it: the head, "##" and the words
// alone, whatever else the event holds.
TEST(ExchangeLog, WordsLineHoldsTheWordsAlone) {
    const platform::LocalTime at = At();
    const std::uint8_t ignored[] = {0x01};
    // The round trip and byte given here must not appear, because a Words event prints only its
    // words after "##".
    const msgtext::LogEvent event{at,
                                  "serial",
                                  "/tmp/ttyA 9600 8N1",
                                  LogDirection::Words,
                                  std::chrono::milliseconds(3),
                                  ignored,
                                  "",
                                  "单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)"};
    EXPECT_EQ(
        msgtext::ExchangeLogLine(event),
        "2024/05/01 09:03:07.045123 serial /tmp/ttyA 9600 8N1 ## 单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)\n");
}

}  // namespace
