// The exchange core on real channels: a loop against a silent and an
// echoing UDP peer, a stop, and a channel that cannot send.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "comm/IComm.h"
#include "exchange/Exchange.h"
#include "msgtext/Checksum.h"
#include "support/Files.h"
#include "support/NetPeers.h"
#include "support/QtApp.h"
#include "support/TempDir.h"

namespace {

using nettest::Bytes;
using nettest::UdpPeer;
using testsupport::SpinUntil;

// Writes down every event in one line.
class Events : public exchange::ExchangeListener {
public:
    void OnFrameSent(const exchange::SentEvent& e) override { lines.push_back("sent " + Hex(e.bytes)); }
    void OnReply(const exchange::ReplyEvent& e) override {
        lines.push_back("reply " + Hex(e.bytes));
        crcs.push_back(e.crc);
    }
    void OnChunk(const exchange::ChunkEvent& e) override { lines.push_back("chunk " + Hex(e.bytes)); }
    void OnTimeout(const exchange::TimeoutEvent& e) override {
        lines.push_back(e.waited ? "timeout" : "timeout unsent");
    }
    void OnNotSent(Comm::IComm*) override { lines.push_back("not sent"); }
    void OnLoopEnded() override { lines.push_back("loop ended"); }
    void OnLogFailed(const std::string&, int err) override { lines.push_back("log failed " + std::to_string(err)); }

    std::size_t Count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
    std::vector<std::string> lines;
    std::vector<msgtext::ReplyCrc> crcs;  // of each reply

private:
    static std::string Hex(std::span<const std::uint8_t> bytes) {
        std::string text;
        for (std::uint8_t b : bytes) text += (text.empty() ? "" : " ") + std::to_string(b);
        return text;
    }
};

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { nettest::WindowThread window; }

    std::unique_ptr<Comm::IComm> OpenUdp(std::uint16_t port) {
        auto channel = exchange::MakeChannel(exchange::ChannelKind::Udp);
        const exchange::OpenFailure failure =
            exchange::OpenChannel(*channel, {exchange::ChannelKind::Udp, {}, {}, 0x7F000001u, port});
        EXPECT_FALSE(failure) << exchange::ReasonText(failure);
        return channel;
    }

    Events events;
};

// Frames that outlast the period wait behind the one in flight; each ends
// by its time-out counted from when the loop queued it, and the loop ends
// once the last has. The log holds every frame and every time-out.
TEST_F(ExchangeTest, LoopFramesWaitingBehindASilentPeerEndByTheirTimeOuts) {
    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    testsupport::TempDir dir("ovelin-exchange");
    const std::string log = dir.path + "/exchanges.log";
    auto channel = OpenUdp(silent.Port());
    exchange::Exchange core(events);
    ASSERT_EQ(core.StartLog(log), 0);

    const Bytes frame = {0x01, 0x02};
    core.StartLoop(*channel, frame, 3, 100, 1000);
    EXPECT_TRUE(core.LoopRunning());
    ASSERT_TRUE(SpinUntil([&] { return events.Count("loop ended") == 1; }, 10000));
    EXPECT_FALSE(core.LoopRunning());
    // Queued at 0, 100 and 200 ms, each with 1000 ms: the second leaves when
    // the first has timed out, and waits what is left of its own.
    EXPECT_EQ(
        events.lines,
        (std::vector<std::string>{"sent 1 2", "timeout", "sent 1 2", "timeout", "sent 1 2", "timeout", "loop ended"}));
    EXPECT_EQ(core.Stats().Text(), "发送 3  回复 0  超时 3  CRC错 0");
    ASSERT_EQ(core.StopLog(), 0);

    const std::vector<std::string> lines = testsupport::FileLines(log);
    ASSERT_EQ(lines.size(), 6u);
    const std::string peer = "udp 127.0.0.1:" + std::to_string(silent.Port());
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_NE(lines[i].find(peer + " >> 2 bytes 01 02"), std::string::npos) << lines[i];
        EXPECT_TRUE(std::regex_search(lines[i + 1], std::regex(peer + R"( !! \d+\.\d\d ms 2 bytes 01 02$)")))
            << lines[i + 1];
    }
    Bytes got;
    int atPeer = 0;
    while (silent.TryReceive(got)) ++atPeer;
    EXPECT_EQ(atPeer, 3);
}

// Stop ends the loop at once, the frame in flight with it: no report
// follows, and no frame leaves after it.
TEST_F(ExchangeTest, StopEndsTheLoopAndItsFramesWithoutAReport) {
    UdpPeer echo;
    ASSERT_TRUE(echo.ok());
    auto channel = OpenUdp(echo.Port());
    exchange::Exchange core(events);
    const Bytes frame = {0x07};
    core.StartLoop(*channel, frame, 100000, 10, 1000);
    int echoed = 0;
    const auto pump = [&] {
        Bytes got;
        std::uint16_t from = 0;
        while (echo.TryReceive(got, &from)) {
            // The fifth frame goes unanswered: it is in flight at the stop.
            if (++echoed != 5) echo.SendTo(from, got);
        }
    };
    ASSERT_TRUE(SpinUntil(
        [&] {
            pump();
            return echoed >= 5;
        },
        10000));
    core.Stop();
    EXPECT_FALSE(core.LoopRunning());
    EXPECT_EQ(events.lines.back(), "loop ended");
    const std::size_t seen = events.lines.size();
    SpinUntil([] { return false; }, 200);
    pump();
    EXPECT_EQ(events.lines.size(), seen) << events.lines.back();
    EXPECT_EQ(echoed, 5);
    EXPECT_EQ(events.Count("reply 7"), 4u);
    EXPECT_EQ(events.Count("loop ended"), 1u);
}

// A channel that cannot send (TCP before it connects) takes nothing: the
// loop says so once and ends at once.
TEST_F(ExchangeTest, LoopOnAChannelThatCannotSendEndsAtOnce) {
    auto channel = exchange::MakeChannel(exchange::ChannelKind::Tcp);
    ASSERT_FALSE(exchange::OpenChannel(
        *channel, {exchange::ChannelKind::Tcp, {}, {}, 0x7F000001u, nettest::FreePort(SOCK_STREAM)}));
    exchange::Exchange core(events);
    const Bytes frame = {0x01};
    core.StartLoop(*channel, frame, 5, 10, 1000);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"not sent", "loop ended"}));
    EXPECT_FALSE(core.LoopRunning());
    EXPECT_FALSE(channel->FramesPending());
    EXPECT_EQ(core.Stats().Text(), "发送 0  回复 0  超时 0  CRC错 0");
}

// A frame's replies are checked by the checksum the front end names with
// it: CRC-16/MODBUS unless it names another, and only when the frame ends in
// that checksum in that order.
TEST_F(ExchangeTest, RepliesAreCheckedByTheChecksumNamedWithTheFrame) {
    UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    auto channel = OpenUdp(peer.Port());
    exchange::Exchange core(events);
    const msgtext::Checksum& xmodem = *msgtext::FindChecksum("CRC-16/XMODEM");
    Bytes frame = {0x70, 0x69, 0x6E, 0x67};
    msgtext::AppendChecksum(frame, xmodem);
    using msgtext::ReplyCrc;
    const struct {
        std::optional<exchange::ReplyCheck> check;
        bool spoilReply;
        ReplyCrc crc;
    } cases[] = {
        {exchange::ReplyCheck{&xmodem, xmodem.UsualOrder()}, false, ReplyCrc::Good},
        {exchange::ReplyCheck{&xmodem, xmodem.UsualOrder()}, true, ReplyCrc::Bad},
        {std::nullopt, true, ReplyCrc::NotChecked},
        {exchange::ReplyCheck{&xmodem, msgtext::Opposite(xmodem.UsualOrder())}, true, ReplyCrc::NotChecked},
    };
    for (const auto& c : cases) {
        events.crcs.clear();
        ASSERT_TRUE(c.check ? core.SendOnce(*channel, frame, 2000, *c.check) : core.SendOnce(*channel, frame, 2000));
        Bytes echo;
        std::uint16_t from = 0;
        ASSERT_TRUE(peer.Receive(echo, &from));
        if (c.spoilReply) echo.back() ^= 1;
        ASSERT_TRUE(peer.SendTo(from, echo));
        ASSERT_TRUE(SpinUntil([&] { return !events.crcs.empty(); }, 5000));
        EXPECT_EQ(events.crcs[0], c.crc) << c.check.has_value() << c.spoilReply;
    }
}

}  // namespace
