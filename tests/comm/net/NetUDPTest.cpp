#include "comm/NetUDP.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "support/Frames.h"
#include "support/NetPeers.h"
#include "support/QtApp.h"

namespace {

using namespace nettest;
using testsupport::SpinUntil;

Comm::CommFrame Frame(const Bytes& bytes, Comm::ICommListener* listener, int timeoutMs = 5000, bool wantReply = true) {
    return testsupport::MakeFrame(bytes, listener, timeoutMs, wantReply);
}

std::string Source(std::uint16_t port) { return "ip:127.0.0.1 port:" + std::to_string(port); }

class NetUDPTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        ASSERT_NE(channel.LocalPort(), 0);
        ASSERT_TRUE(channel.Open("127.0.0.1:" + std::to_string(peer.Port())));
    }

    // The peer takes the channel's datagram; returns the channel's port.
    std::uint16_t PeerTakes(const Bytes& expected) {
        Bytes got;
        std::uint16_t from = 0;
        EXPECT_TRUE(peer.Receive(got, &from));
        EXPECT_EQ(got, expected);
        return from;
    }

    WindowThread windowThread;
    UdpPeer peer;
    Comm::CNetUDP channel;
    RecordingListener owner;
};

TEST_F(NetUDPTest, FramesGoOneAtATimeThroughSocatEcho) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    ASSERT_TRUE(channel.Open("127.0.0.1:" + std::to_string(port)));

    const Bytes frames[] = {B("\x01\x03\x00\x00"), B("second"), B("third frame")};
    for (const Bytes& bytes : frames) EXPECT_TRUE(channel.Send(Frame(bytes, &owner)));
    EXPECT_EQ(channel.QueuedFrames(), 2u);  // the first is in flight

    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 3; }, 10000));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(owner.receipts[i].data, frames[i]);
        EXPECT_EQ(owner.receipts[i].source, &channel);
        EXPECT_EQ(owner.receipts[i].sourceText, Source(port));
    }
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_TRUE(owner.timeouts.empty());
}

// A frame that wants no reply (a responder's answer) ends once it is on the
// line: the next leaves at once instead of behind its time-out, and what
// comes later answers neither.
TEST_F(NetUDPTest, FramesThatWantNoReplyEndOnTheLine) {
    channel.AddListener(&owner);
    EXPECT_TRUE(channel.Send(Frame(B("one"), &owner, 5000, false)));
    EXPECT_TRUE(channel.Send(Frame(B("two"), &owner, 5000, false)));
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_EQ(channel.QueuedFrames(), 0u);
    PeerTakes(B("one"));
    PeerTakes(B("two"));
    ASSERT_TRUE(peer.SendTo(channel.LocalPort(), B("late")));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 1; }));
    EXPECT_FALSE(owner.receipts[0].reply);
    EXPECT_TRUE(owner.timeouts.empty());
}

// Only a datagram from the address and port the frame went to answers it.
// One from another host, or from another port of the peer's host, is shown
// with its sender to the frame's listener and to every registered one, and
// the frame keeps waiting for its reply.
TEST_F(NetUDPTest, OnlyThePeerAnswersTheFrame) {
    RecordingListener registered;
    channel.AddListener(&registered);
    channel.Send(Frame(B("ask"), &owner));
    const std::uint16_t channelPort = PeerTakes(B("ask"));
    EXPECT_EQ(channelPort, channel.LocalPort());

    UdpPeer otherHost(0, "127.100.20.3");  // octets of three, two and one digits
    UdpPeer otherPort(0, "127.0.0.1");
    ASSERT_TRUE(otherHost.ok() && otherPort.ok());
    ASSERT_TRUE(otherHost.SendTo(channelPort, B("not")));
    ASSERT_TRUE(otherPort.SendTo(channelPort, B("nor")));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 2 && registered.receipts.size() == 2; }));
    const std::string strangers[] = {"ip:127.100.20.3 port:" + std::to_string(otherHost.Port()),
                                     Source(otherPort.Port())};
    for (std::size_t i = 0; i < 2; ++i) {
        for (const RecordingListener* listener : {&owner, &registered}) {
            const Receipt& receipt = listener->receipts[i];
            EXPECT_EQ(receipt.data, i == 0 ? B("not") : B("nor"));
            EXPECT_EQ(receipt.sourceText, strangers[i]);
            EXPECT_FALSE(receipt.reply);
            EXPECT_FALSE(receipt.roundTrip);
        }
    }
    EXPECT_TRUE(channel.FrameInFlight());

    ASSERT_TRUE(peer.SendTo(channelPort, B("answer")));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 3; }));
    EXPECT_EQ(owner.receipts[2].data, B("answer"));
    EXPECT_EQ(owner.receipts[2].sourceText, Source(peer.Port()));
    EXPECT_TRUE(owner.receipts[2].reply);
    EXPECT_TRUE(owner.receipts[2].roundTrip);
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_TRUE(owner.timeouts.empty());
    channel.RemoveListener(&registered);
}

// With nobody but the stranger answering, the frame ends by its time-out.
TEST_F(NetUDPTest, FrameAnsweredOnlyByAnotherHostTimesOut) {
    channel.Send(Frame(B("ask"), &owner, 300));
    const std::uint16_t channelPort = PeerTakes(B("ask"));
    UdpPeer otherHost(0, "127.0.0.2");
    ASSERT_TRUE(otherHost.ok());
    ASSERT_TRUE(otherHost.SendTo(channelPort, B("answer")));
    ASSERT_TRUE(SpinUntil([&] { return owner.timeouts.size() == 1; }));
    ASSERT_EQ(owner.receipts.size(), 1u);
    EXPECT_FALSE(owner.receipts[0].reply);
    EXPECT_EQ(owner.receipts[0].sourceText, "ip:127.0.0.2 port:" + std::to_string(otherHost.Port()));
}

TEST_F(NetUDPTest, DatagramWithoutFrameReachesOnlyRegisteredListeners) {
    RecordingListener registered;
    ASSERT_TRUE(channel.AddListener(&registered));
    ASSERT_TRUE(peer.SendTo(channel.LocalPort(), B("stray")));
    ASSERT_TRUE(SpinUntil([&] { return registered.receipts.size() == 1; }));
    EXPECT_EQ(registered.receipts[0].data, B("stray"));
    EXPECT_EQ(registered.receipts[0].sourceText, Source(peer.Port()));

    // With nobody registered a stray datagram is read and discarded: it must
    // not stay behind and be taken for the reply to the next frame.
    channel.RemoveListener(&registered);
    ASSERT_TRUE(peer.SendTo(channel.LocalPort(), B("stray again")));
    SpinUntil([] { return false; }, 200);
    channel.Send(Frame(B("ask"), &owner));
    PeerTakes(B("ask"));
    ASSERT_TRUE(peer.SendTo(channel.LocalPort(), B("fresh")));
    ASSERT_TRUE(SpinUntil([&] { return !owner.receipts.empty(); }));
    ASSERT_EQ(owner.receipts.size(), 1u);
    EXPECT_EQ(owner.receipts[0].data, B("fresh"));
    EXPECT_EQ(registered.receipts.size(), 1u);
}

TEST_F(NetUDPTest, ReplyReachesEachListenerOnce) {
    struct Case {
        bool wantReply;
        bool ownerRegistered;
        std::size_t ownerReceipts;
    };
    const Case cases[] = {{true, false, 1}, {true, true, 1}, {false, false, 0}, {false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wantReply " << c.wantReply << " registered " << c.ownerRegistered);
        RecordingListener frameOwner;
        RecordingListener other;
        channel.AddListener(&other);
        if (c.ownerRegistered) channel.AddListener(&frameOwner);
        channel.Send(Frame(B("q"), &frameOwner, 5000, c.wantReply));
        PeerTakes(B("q"));
        peer.SendTo(channel.LocalPort(), B("r"));
        ASSERT_TRUE(SpinUntil([&] { return !other.receipts.empty(); }));
        SpinUntil([] { return false; }, 50);
        EXPECT_EQ(frameOwner.receipts.size(), c.ownerReceipts);
        EXPECT_EQ(other.receipts.size(), 1u);
        EXPECT_FALSE(channel.FrameInFlight());  // answered either way
        EXPECT_TRUE(frameOwner.timeouts.empty());
        channel.RemoveListener(&frameOwner);
        channel.RemoveListener(&other);
    }
}

// Every datagram is the reply whole, up to the largest IPv4 carries; the
// peer echoes what it was sent where the frame can be that long.
TEST_F(NetUDPTest, DatagramSizes) {
    for (const std::size_t size : {0u, 1u, 8192u, 8193u, 64000u, 65507u}) {
        SCOPED_TRACE(size);
        RecordingListener frameOwner;
        const Bytes reply(size, 0x5A);
        const Bytes ask = size <= 64000 ? reply : B("q");
        channel.Send(Frame(ask, &frameOwner));
        PeerTakes(ask);
        ASSERT_TRUE(peer.SendTo(channel.LocalPort(), reply));
        ASSERT_TRUE(SpinUntil([&] { return !frameOwner.receipts.empty(); }));
        EXPECT_EQ(frameOwner.receipts[0].data, reply);
        EXPECT_TRUE(frameOwner.receipts[0].reply);
        EXPECT_FALSE(channel.FrameInFlight());
        EXPECT_TRUE(frameOwner.timeouts.empty());
    }
}

TEST_F(NetUDPTest, FrameTimesOutWhenTheHostCannotBeSentTo) {
    ASSERT_TRUE(channel.Open("1..2.3.4:80"));
    EXPECT_EQ(channel.PeerHost(), "1..2.3.4");
    channel.Send(Frame(B("q"), &owner, 150));
    ASSERT_TRUE(SpinUntil([&] { return owner.timeouts.size() == 1; }));
    EXPECT_TRUE(owner.receipts.empty());
    EXPECT_FALSE(channel.FrameInFlight());
}

TEST_F(NetUDPTest, SecondFrameLeavesAfterTheFirstTimesOut) {
    channel.Send(Frame(B("one"), &owner, 150));
    channel.Send(Frame(B("two"), &owner, 5000));
    PeerTakes(B("one"));
    Bytes early;
    EXPECT_FALSE(peer.TryReceive(early));  // "two" waits for the first frame's outcome
    PeerTakes(B("two"));
    EXPECT_EQ(owner.timeouts.size(), 1u);
}

}  // namespace

// The round trip runs from the datagram's send to the echo's hand-over to
// the listeners: present, positive, and shorter than the exchange as the
// test saw it. Every listener of the reply is told the same; data that
// answers no frame has none, and outside a delivery there is none.
TEST(NetUDPRoundTrip, EchoReplyCarriesItsRoundTrip) {
    WindowThread windowThread;
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    Comm::CNetUDP channel;
    ASSERT_TRUE(channel.Open("127.0.0.1:" + std::to_string(port)));
    RecordingListener owner;
    RecordingListener watcher;
    channel.AddListener(&watcher);

    const auto before = std::chrono::steady_clock::now();
    channel.Send(Frame(B("round trip"), &owner));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 1; }, 10000));
    const auto wall = std::chrono::steady_clock::now() - before;

    const std::optional<std::chrono::nanoseconds> roundTrip = owner.receipts[0].roundTrip;
    ASSERT_TRUE(roundTrip.has_value());
    EXPECT_GT(roundTrip->count(), 0);
    EXPECT_LT(*roundTrip, wall);
    ASSERT_EQ(watcher.receipts.size(), 1u);
    EXPECT_EQ(watcher.receipts[0].roundTrip, roundTrip);
    EXPECT_FALSE(channel.ReplyRoundTrip().has_value());

    UdpPeer stranger;
    ASSERT_TRUE(stranger.ok());
    ASSERT_TRUE(stranger.SendTo(channel.LocalPort(), B("unasked")));
    ASSERT_TRUE(SpinUntil([&] { return watcher.receipts.size() == 2; }));
    EXPECT_EQ(watcher.receipts[1].data, B("unasked"));
    EXPECT_FALSE(watcher.receipts[1].roundTrip.has_value());
}
