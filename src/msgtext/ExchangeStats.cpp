/*
 * Tallies sends, replies, time-outs and CRC failures, and keeps the shortest, longest and summed
 * round trips of timed replies. timedReplies counts those replies; the three round-trip readers
 * stay empty, and Text leaves out its round-trip part, until it is nonzero.
 */
#include "msgtext/ExchangeStats.h"

#include <algorithm>

namespace msgtext {

void ExchangeStats::CountReply(std::optional<std::chrono::nanoseconds> roundTrip, ReplyCrc crc) {
    ++replies;
    if (crc == ReplyCrc::Bad) ++crcErrors;
    if (!roundTrip) return;
    // A negative span counts as zero. The first timed reply sets both extremes, because shortest
    // starts at 0 and a min against it would stay there.
    const std::chrono::nanoseconds span = std::max(*roundTrip, std::chrono::nanoseconds{0});
    shortest = timedReplies == 0 ? span : std::min(shortest, span);
    longest = timedReplies == 0 ? span : std::max(longest, span);
    total += span;
    ++timedReplies;
}

std::optional<std::chrono::nanoseconds> ExchangeStats::MinRoundTrip() const {
    if (timedReplies == 0) return std::nullopt;
    return shortest;
}

std::optional<std::chrono::nanoseconds> ExchangeStats::AverageRoundTrip() const {
    if (timedReplies == 0) return std::nullopt;
    // Integer division truncates: 3 ns over 2 replies averages 1 ns.
    return total / static_cast<std::int64_t>(timedReplies);
}

std::optional<std::chrono::nanoseconds> ExchangeStats::MaxRoundTrip() const {
    if (timedReplies == 0) return std::nullopt;
    return longest;
}

std::string ExchangeStats::Text() const {
    std::string text = "发送 " + std::to_string(sent) + "  回复 " + std::to_string(replies) + "  超时 " +
        std::to_string(timeouts) + "  CRC错 " + std::to_string(crcErrors);
    if (timedReplies > 0) {
        text += "  往返 最小 " + MillisecondsText(shortest) + " 平均 " + MillisecondsText(*AverageRoundTrip()) +
            " 最大 " + MillisecondsText(longest) + " ms";
    }
    return text;
}

std::string MillisecondsText(std::chrono::nanoseconds span) {
    const std::int64_t ns = std::max<std::int64_t>(span.count(), 0);
    // Whole hundredths of a millisecond, in integers: no binary fraction can
    // round 0.125 the wrong way.
    const std::int64_t hundredths = ns / 10000 + (ns % 10000 >= 5000 ? 1 : 0);
    // Example: 125000 ns gives 12 hundredths with remainder 5000, which rounds up to 13 and shows
    // as "0.13". A fraction under 10 gets a leading zero, so 5 reads ".05".
    const std::int64_t fraction = hundredths % 100;
    return std::to_string(hundredths / 100) + (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}

}  // namespace msgtext
