/*
 * Tests the receive-only UDP watch on loopback. A UdpPeer sends to the port the watch bound, and
 * RecordingListener objects record each delivery with its bytes, source channel and source text.
 * Open only takes the address text. The socket is bound when a listener is added, and let go when
 * the last listener is removed or when Stop runs while bound. Tests learn of a delivery by
 * spinning until a listener's receipt count grows.
 */
#include "comm/NetUDPWatch.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "support/NetPeers.h"
#include "support/QtApp.h"

namespace {

using namespace nettest;
using testsupport::SpinUntil;

std::string WatchSource(std::uint16_t port) { return "\t <\xE2\x80\x94 ip:127.0.0.1 port:" + std::to_string(port); }

// Whether the port can be bound by someone else (the channel let it go).
bool PortIsFree(std::uint16_t port) { return UdpPeer(port).ok(); }

class NetUDPWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sender.ok()); }

    // Sends from `sender` and waits until `listener` has one more receipt.
    bool Delivered(RecordingListener& listener, const Bytes& bytes) {
        // Counting before the send means only a receipt recorded afterwards counts; a false result
        // means SpinUntil gave up before one arrived.
        const std::size_t before = listener.receipts.size();
        sender.SendTo(watch.BoundPort(), bytes);
        return SpinUntil([&] { return listener.receipts.size() > before; });
    }

    WindowThread windowThread;
    UdpPeer sender;
    Comm::CNetUDPWatch watch;
    RecordingListener first;
    RecordingListener second;
};

TEST_F(NetUDPWatchTest, DeliversEveryDatagramWithTheArrowSourceText) {
    EXPECT_FALSE(watch.Bound());
    EXPECT_TRUE(watch.Open("no digits"));  // the system chooses the port
    EXPECT_EQ(watch.ListenPort(), 0);
    EXPECT_FALSE(watch.AddListener(nullptr));
    // The first successful AddListener is what binds the socket, so Bound stays false after Open
    // alone.
    ASSERT_TRUE(watch.AddListener(&first));
    ASSERT_TRUE(watch.AddListener(&second));
    ASSERT_TRUE(watch.Bound());
    ASSERT_NE(watch.BoundPort(), 0);

    // Waiting on second and then expecting first to already hold the datagram holds only if each
    // datagram reaches the listeners in the order they were added.
    ASSERT_TRUE(Delivered(second, B("hello")));
    ASSERT_EQ(first.receipts.size(), 1u);
    EXPECT_EQ(first.receipts[0].data, B("hello"));
    EXPECT_EQ(first.receipts[0].source, &watch);
    EXPECT_EQ(first.receipts[0].sourceText, WatchSource(sender.Port()));
    EXPECT_EQ(second.receipts[0].sourceText, first.receipts[0].sourceText);

    // The watch only receives: sending a frame, Start and OpenAndSend all report failure even with
    // a listener set on the frame.
    Comm::CommFrame frame;
    frame.listener = &first;
    EXPECT_FALSE(watch.Send(frame));
    EXPECT_FALSE(watch.Start());
    EXPECT_FALSE(watch.OpenAndSend(frame, "0"));
}

TEST_F(NetUDPWatchTest, PortTextIsReducedModulo65536) {
    EXPECT_TRUE(watch.Open("70000"));
    // 70000 - 65536 = 4464, so an out-of-range port wraps rather than being refused.
    EXPECT_EQ(watch.ListenPort(), 4464);
    EXPECT_EQ(watch.GetAddress(), "70000");
    // " -1" wraps the other way to 65535, and the leading space is accepted.
    EXPECT_TRUE(watch.Open(" -1"));
    EXPECT_EQ(watch.ListenPort(), 65535);
}

// Every datagram arrives whole, up to the largest IPv4 carries.
TEST_F(NetUDPWatchTest, DatagramSizes) {
    watch.Open("0");
    ASSERT_TRUE(watch.AddListener(&first));
    // The sizes run from the empty datagram, across 8192, to 65507, which is 65535 less the
    // 20-byte IPv4 header and the 8-byte UDP header.
    for (const std::size_t size : {0u, 8192u, 8193u, 65507u}) {
        SCOPED_TRACE(size);
        first.receipts.clear();
        const Bytes bytes(size, 0xA5);
        ASSERT_TRUE(sender.SendTo(watch.BoundPort(), bytes));
        // A marker behind it shows the datagram has been dealt with.
        ASSERT_TRUE(sender.SendTo(watch.BoundPort(), B("marker")));
        ASSERT_TRUE(SpinUntil([&] { return !first.receipts.empty() && first.receipts.back().data == B("marker"); }));
        // Exactly two receipts shows the datagram came as one piece, neither split nor repeated,
        // ahead of the marker.
        ASSERT_EQ(first.receipts.size(), 2u);
        EXPECT_EQ(first.receipts[0].data, bytes);
    }
}

TEST_F(NetUDPWatchTest, PortTakenByAnotherSocketFailsThenSucceedsWhenFreed) {
    auto holder = std::make_unique<UdpPeer>(FreePort(SOCK_DGRAM));
    ASSERT_TRUE(holder->ok());
    const std::uint16_t port = holder->Port();
    // Open's result is not where the clash with holder shows; it shows at the next AddListener.
    watch.Open(std::to_string(port));
    EXPECT_FALSE(watch.AddListener(&first));
    EXPECT_FALSE(watch.Bound());
    EXPECT_EQ(watch.Listeners().size(), 1u);  // stays registered

    holder.reset();
    // Adding the same listener again retries the bind without registering it twice, so the count
    // stays one.
    ASSERT_TRUE(watch.AddListener(&first));
    EXPECT_EQ(watch.BoundPort(), port);
    EXPECT_EQ(watch.Listeners().size(), 1u);
    EXPECT_TRUE(Delivered(first, B("now")));
}

TEST_F(NetUDPWatchTest, SocketClosesOnlyWithTheLastListener) {
    watch.Open(std::to_string(FreePort(SOCK_DGRAM)));
    ASSERT_TRUE(watch.AddListener(&first));
    ASSERT_TRUE(watch.AddListener(&second));
    const std::uint16_t port = watch.BoundPort();

    watch.RemoveListener(&first);
    EXPECT_TRUE(watch.Bound());
    EXPECT_FALSE(PortIsFree(port));
    ASSERT_TRUE(Delivered(second, B("still")));
    EXPECT_TRUE(first.receipts.empty());

    // A null removal is tolerated; the socket closes once second, the last listener, is removed.
    watch.RemoveListener(nullptr);
    watch.RemoveListener(&second);
    EXPECT_FALSE(watch.Bound());
    EXPECT_TRUE(PortIsFree(port));
}

TEST_F(NetUDPWatchTest, StopForgetsListenersOnlyWhenBound) {
    UdpPeer holder(FreePort(SOCK_DGRAM));
    ASSERT_TRUE(holder.ok());
    watch.Open(std::to_string(holder.Port()));
    EXPECT_FALSE(watch.AddListener(&first));
    // Stop on a watch that never bound still returns true but leaves the listener registered.
    EXPECT_TRUE(watch.Stop());
    EXPECT_EQ(watch.Listeners().size(), 1u);

    watch.Open("0");
    ASSERT_TRUE(watch.AddListener(&second));
    const std::uint16_t port = watch.BoundPort();
    // Stop on a bound watch closes the socket and drops all listeners, yet keeps the address text.
    EXPECT_TRUE(watch.Stop());
    EXPECT_FALSE(watch.Bound());
    EXPECT_TRUE(watch.Listeners().empty());
    EXPECT_EQ(watch.GetAddress(), "0");
    EXPECT_TRUE(PortIsFree(port));
}

// A listener that stops the channel from its callback: the datagrams still
// waiting are not delivered and nothing touches the closed socket.
TEST_F(NetUDPWatchTest, ListenerMayStopTheChannelFromItsCallback) {
    struct Stopper : RecordingListener {
        Comm::CNetUDPWatch* watch = nullptr;
        void OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length,
                       std::string sourceText) override {
            RecordingListener::OnReceive(source, data, length, std::move(sourceText));
            watch->Stop();
        }
    } stopper;
    stopper.watch = &watch;
    watch.Open("0");
    ASSERT_TRUE(watch.AddListener(&stopper));
    ASSERT_TRUE(watch.AddListener(&first));
    for (int i = 0; i < 5; ++i) sender.SendTo(watch.BoundPort(), B("burst"));
    ASSERT_TRUE(SpinUntil([&] { return !stopper.receipts.empty(); }));
    // An always-false predicate turns SpinUntil into a fixed wait, giving the four remaining
    // datagrams time to be delivered if anything were still dispatching them.
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(stopper.receipts.size(), 1u);
    EXPECT_TRUE(first.receipts.empty());  // unregistered by the Stop before its turn
    EXPECT_FALSE(watch.Bound());
}

}  // namespace
