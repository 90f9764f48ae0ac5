/*
 * Tests ExchangeStats, the running tally of a send/reply run. Each event is fed in through
 * CountSent, CountReply or CountTimeout. Text renders four counts in this order: sends, replies,
 * time-outs and replies whose CRC was Bad. When at least one reply carried a round trip, it adds
 * min, average and max in ms. The typed getters give the same figures as numbers. MillisecondsText
 * is the ms formatter those figures use.
 */
#include "msgtext/ExchangeStats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using msgtext::ExchangeStats;
using msgtext::ReplyCrc;

// One event of a run: a send, a reply (with or without a round trip, with
// its CRC verdict) or a time-out.
struct Event {
    // Which counter the event feeds. For Reply, roundTrip and crc are passed on unchanged.
    enum Kind { Sent, Reply, Timeout } kind;
    std::optional<std::chrono::nanoseconds> roundTrip = std::nullopt;
    ReplyCrc crc = ReplyCrc::NotChecked;
};

struct TextCase {
    const char* name;
    std::vector<Event> events;
    const char* text;
};

TEST(ExchangeStats, TextOfARun) {
    // The example run's round trips are 210, 520, 250 and 220 µs. The time-out adds none. That
    // gives min 0.21, max 0.52 and average 1200/4 = 300 µs, shown as 0.30.
    const TextCase cases[] = {
        {"nothing yet", {}, "发送 0  回复 0  超时 0  CRC错 0"},
        {"sent, no answer yet", {{Event::Sent}}, "发送 1  回复 0  超时 0  CRC错 0"},
        {"only time-outs: no round-trip part",
         {{Event::Sent}, {Event::Timeout}, {Event::Sent}, {Event::Timeout}},
         "发送 2  回复 0  超时 2  CRC错 0"},
        {"a reply without a measured round trip",
         {{Event::Sent}, {Event::Reply, std::nullopt, ReplyCrc::Good}},
         "发送 1  回复 1  超时 0  CRC错 0"},
        {"the example run",
         {{Event::Sent},
          {Event::Reply, 210us},
          {Event::Sent},
          {Event::Reply, 520us},
          {Event::Sent},
          {Event::Timeout},
          {Event::Sent},
          {Event::Reply, 250us},
          {Event::Sent},
          {Event::Reply, 220us}},
         "发送 5  回复 4  超时 1  CRC错 0  往返 最小 0.21 平均 0.30 最大 0.52 ms"},
        {"CRC errors counted, good and unchecked replies not",
         {{Event::Sent},
          {Event::Reply, 1ms, ReplyCrc::Bad},
          {Event::Sent},
          {Event::Reply, 3ms, ReplyCrc::Good},
          {Event::Sent},
          {Event::Reply, 2ms, ReplyCrc::NotChecked}},
         "发送 3  回复 3  超时 0  CRC错 1  往返 最小 1.00 平均 2.00 最大 3.00 ms"},
        {"rounding: half up to hundredths, seconds stay in ms",
         {{Event::Reply, 4999ns}, {Event::Reply, 1234567890ns}},
         "发送 0  回复 2  超时 0  CRC错 0  往返 最小 0.00 平均 617.29 最大 1234.57 ms"},
        {"a negative span reads as zero",
         {{Event::Reply, -5ms}},
         "发送 0  回复 1  超时 0  CRC错 0  往返 最小 0.00 平均 0.00 最大 0.00 ms"},
    };
    // A fresh tally per case, so no counts carry over from the case before.
    for (const TextCase& c : cases) {
        ExchangeStats stats;
        for (const Event& e : c.events) {
            switch (e.kind) {
                case Event::Sent: stats.CountSent(); break;
                case Event::Reply: stats.CountReply(e.roundTrip, e.crc); break;
                case Event::Timeout: stats.CountTimeout(); break;
            }
        }
        EXPECT_EQ(stats.Text(), c.text) << c.name;
    }
}

TEST(ExchangeStats, MillisecondsText) {
    // Rounding is half up to hundredths of a ms. 4999ns is 0.004999 ms and gives 0.00. 5000ns is
    // exactly 0.005 and gives 0.01. 995000ns rounds up to 1.00. Negative spans print 0.00.
    const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
        {0ns, "0.00"}, {4999ns, "0.00"},   {5000ns, "0.01"},      {125000ns, "0.13"}, {995000ns, "1.00"},
        {1ms, "1.00"}, {10050us, "10.05"}, {3600s, "3600000.00"}, {-1ns, "0.00"},
    };
    for (const auto& [span, text] : cases) EXPECT_EQ(msgtext::MillisecondsText(span), text) << span.count();
}

TEST(ExchangeStats, TypedFiguresMatchTheText) {
    ExchangeStats stats;
    EXPECT_FALSE(stats.MinRoundTrip().has_value());
    EXPECT_FALSE(stats.AverageRoundTrip().has_value());
    stats.CountSent();
    stats.CountReply(300us, ReplyCrc::Bad);
    stats.CountReply(std::nullopt, ReplyCrc::Good);
    stats.CountReply(100us, ReplyCrc::NotChecked);
    stats.CountTimeout();
    // The reply with no round trip counts as a reply. Only the Bad one counts as a CRC error.
    EXPECT_EQ(stats.Sent(), 1u);
    EXPECT_EQ(stats.Replies(), 3u);
    EXPECT_EQ(stats.Timeouts(), 1u);
    EXPECT_EQ(stats.CrcErrors(), 1u);
    EXPECT_EQ(stats.MinRoundTrip(), 100us);
    EXPECT_EQ(stats.AverageRoundTrip(), 200us);  // over the two replies that had one
    EXPECT_EQ(stats.MaxRoundTrip(), 300us);
}

}  // namespace
