#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "msgtext/MessageCodec.h"

namespace msgtext {

// What a run of exchanges came to: frames handed to the line, replies,
// time-outs, replies whose CRC is wrong, and the round trips of the replies
// that have one. Pure; the window and the command line show its text.
class ExchangeStats {
public:
    void CountSent() { ++sent; }
    // A reply; `roundTrip` when the channel measured one.
    void CountReply(std::optional<std::chrono::nanoseconds> roundTrip, ReplyCrc crc);
    void CountTimeout() { ++timeouts; }

    std::uint64_t Sent() const { return sent; }
    std::uint64_t Replies() const { return replies; }
    std::uint64_t Timeouts() const { return timeouts; }
    std::uint64_t CrcErrors() const { return crcErrors; }

    // Over the replies that had a round trip; empty before the first.
    std::optional<std::chrono::nanoseconds> MinRoundTrip() const;
    std::optional<std::chrono::nanoseconds> AverageRoundTrip() const;
    std::optional<std::chrono::nanoseconds> MaxRoundTrip() const;

    // "发送 5  回复 4  超时 1  CRC错 0  往返 最小 0.21 平均 0.30 最大 0.52 ms";
    // the round-trip part only once a reply had a round trip.
    std::string Text() const;

private:
    std::uint64_t sent = 0;
    std::uint64_t replies = 0;
    std::uint64_t timeouts = 0;
    std::uint64_t crcErrors = 0;
    std::uint64_t timedReplies = 0;
    std::chrono::nanoseconds total{0};
    std::chrono::nanoseconds shortest{0};
    std::chrono::nanoseconds longest{0};
};

// A span in milliseconds with two decimals, rounded half up ("0.21");
// negative spans read 0.00.
std::string MillisecondsText(std::chrono::nanoseconds span);

}  // namespace msgtext
