#include "comm/NetTCP.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comm/NetUDP.h"
#include "comm/NetUDPWatch.h"
#include "support/Frames.h"
#include "support/Loopback.h"
#include "support/NetPeers.h"
#include "support/QtApp.h"

namespace {

using namespace nettest;
using testsupport::SpinUntil;

Comm::CommFrame Frame(const Bytes& bytes, Comm::ICommListener* listener, int timeoutMs = 5000) {
    return testsupport::MakeFrame(bytes, listener, timeoutMs);
}

std::string Address(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Connects that fill the accept queue of a listener at `port` (which accepts
// none of them), so that it drops further SYNs until they are closed.
class AcceptQueueFill {
public:
    explicit AcceptQueueFill(std::uint16_t port) {
        const sockaddr_in to = testsupport::Loopback(port);
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            fds.push_back(fd);
        }
        SpinUntil([] { return false; }, 200);
    }
    ~AcceptQueueFill() {
        for (int fd : fds) ::close(fd);
    }
    AcceptQueueFill(const AcceptQueueFill&) = delete;
    AcceptQueueFill& operator=(const AcceptQueueFill&) = delete;

private:
    std::vector<int> fds;
};

class NetTCPTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(channel.Open(Address(server.Port())));
    }

    // Ticks "connect": registers the owner and takes the connection.
    int Connect(std::uint16_t* clientPort = nullptr) {
        EXPECT_TRUE(channel.AddListener(&owner));
        EXPECT_TRUE(channel.Connected());
        return server.Accept(5000, clientPort);
    }

    WindowThread windowThread;
    TcpServer server;
    Comm::CNetTCP channel;
    RecordingListener owner;
};

TEST_F(NetTCPTest, RequestAndReplyThroughSocatEcho) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(socat.StartTcpEcho(port));
    ASSERT_TRUE(channel.Open(Address(port)));
    ASSERT_TRUE(channel.AddListener(&owner));
    EXPECT_TRUE(channel.AddListener(&owner));  // the only listener again: keeps the connection

    const Bytes request = B("\x01\x03\x00\x00\x00\x01");
    channel.Send(Frame(request, &owner));
    ASSERT_TRUE(SpinUntil([&] { return !owner.receipts.empty(); }));
    SpinUntil([] { return false; }, 50);
    ASSERT_EQ(owner.receipts.size(), 1u);  // registered and named by the frame: once
    EXPECT_EQ(owner.receipts[0].data, request);
    EXPECT_EQ(owner.receipts[0].sourceText, "");
    EXPECT_EQ(owner.receipts[0].source, &channel);
    EXPECT_FALSE(channel.FrameInFlight());
}

// Not connected, and no connection being made: a frame could never leave,
// so Send takes none, and nothing leaves with a later frame or times out.
TEST_F(NetTCPTest, RefusedConnectRefusesFrames) {
    const std::uint16_t port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(channel.Open(Address(port)));
    EXPECT_FALSE(channel.AddListener(&owner));
    EXPECT_FALSE(channel.Connected());
    EXPECT_EQ(channel.Listeners().size(), 1u);

    EXPECT_FALSE(channel.Send(Frame(B("first"), &owner, 100)));
    EXPECT_FALSE(channel.FramesPending());
    SpinUntil([] { return false; }, 300);  // longer than the time-out
    EXPECT_TRUE(owner.timeouts.empty());

    // The same, only listener again: a new attempt, which now succeeds.
    TcpServer late(port);
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(channel.AddListener(&owner));
    const int conn = late.Accept();
    ASSERT_GE(conn, 0);
    EXPECT_FALSE(TcpServer::AnythingWithin(conn, 200));
    EXPECT_TRUE(channel.Send(Frame(B("second"), &owner)));
    EXPECT_EQ(TcpServer::Read(conn, 6), B("second"));
}

TEST_F(NetTCPTest, ReplySplitAcrossReadsGivesSeveralReceipts) {
    RecordingListener registered;
    ASSERT_TRUE(channel.AddListener(&registered));
    const int conn = server.Accept();
    ASSERT_GE(conn, 0);
    channel.Send(Frame(B("ask"), &owner));
    EXPECT_EQ(TcpServer::Read(conn, 3), B("ask"));

    TcpServer::Write(conn, B("AB"));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 1; }));
    TcpServer::Write(conn, B("CD"));
    ASSERT_TRUE(SpinUntil([&] { return registered.receipts.size() == 2; }));
    EXPECT_EQ(owner.receipts[0].data, B("AB"));
    EXPECT_EQ(owner.receipts.size(), 1u);  // the second part came with no frame in flight
    EXPECT_EQ(registered.receipts[0].data, B("AB"));
    EXPECT_EQ(registered.receipts[1].data, B("CD"));
}

TEST_F(NetTCPTest, ReadsAreAtMost8192Bytes) {
    const int conn = Connect();
    ASSERT_GE(conn, 0);
    const Bytes big(20000, 0x42);
    ASSERT_TRUE(TcpServer::Write(conn, big));
    std::size_t total = 0;
    ASSERT_TRUE(SpinUntil([&] {
        total = 0;
        for (const Receipt& r : owner.receipts) total += r.data.size();
        return total == big.size();
    }));
    EXPECT_GE(owner.receipts.size(), 3u);
    for (const Receipt& r : owner.receipts) EXPECT_LE(r.data.size(), 8192u);
}

TEST_F(NetTCPTest, PeerCloseReconnectsAtOnce) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        RecordingListener listener;
        Comm::CNetTCP tcp;
        ASSERT_TRUE(tcp.Open(Address(server.Port())));
        ASSERT_TRUE(tcp.AddListener(&listener));
        const int first = server.Accept();
        ASSERT_GE(first, 0);
        tcp.Send(Frame(B("q"), &listener, 300));
        EXPECT_EQ(TcpServer::Read(first, 1), B("q"));

        server.CloseConnection(first, reset);
        const int second = server.Accept();
        ASSERT_GE(second, 0);
        ASSERT_TRUE(SpinUntil([&] { return tcp.Connected(); }));
        // The close is no receipt; the frame in flight keeps its time-out.
        ASSERT_TRUE(SpinUntil([&] { return listener.timeouts.size() == 1; }));
        EXPECT_TRUE(listener.receipts.empty());

        tcp.Send(Frame(B("again"), &listener));
        EXPECT_EQ(TcpServer::Read(second, 5), B("again"));
        TcpServer::Write(second, B("yes"));
        ASSERT_TRUE(SpinUntil([&] { return listener.receipts.size() == 1; }));
        EXPECT_EQ(listener.receipts[0].data, B("yes"));
    }
}

TEST_F(NetTCPTest, FailedReconnectRefusesFrames) {
    const int conn = Connect();
    ASSERT_GE(conn, 0);
    server.CloseListener();
    server.CloseConnection(conn, false);
    ASSERT_TRUE(SpinUntil([&] { return !channel.Connected(); }));
    SpinUntil([] { return false; }, 200);  // the attempt to connect again is refused
    EXPECT_FALSE(channel.Send(Frame(B("waits"), &owner, 100)));
    EXPECT_FALSE(channel.FramesPending());
    SpinUntil([] { return false; }, 300);
    EXPECT_TRUE(owner.timeouts.empty());
    EXPECT_TRUE(owner.receipts.empty());
}

// A peer that drops the connection and then answers no SYN (its accept
// queue is full): making the connection again waits for nothing, so the
// window stays free meanwhile. Frames given then wait for the connection,
// and leave on it once the peer takes it.
TEST_F(NetTCPTest, ConnectingAgainToAPeerThatDoesNotAnswerHoldsNothingUp) {
    TcpServer busy(0, 0);
    ASSERT_TRUE(busy.ok());
    ASSERT_TRUE(channel.Open(Address(busy.Port())));
    ASSERT_TRUE(channel.AddListener(&owner));
    const int first = busy.Accept();
    ASSERT_GE(first, 0);
    const AcceptQueueFill fill(busy.Port());

    // Unanswered SYNs are retried for 15 s: a wait for them would hold this
    // loop as long.
    QElapsedTimer turn;
    turn.start();
    busy.CloseConnection(first, false);
    SpinUntil([] { return false; }, 300);
    EXPECT_LT(turn.elapsed(), 1500);
    EXPECT_FALSE(channel.Connected());
    EXPECT_TRUE(channel.Send(Frame(B("waited"), &owner, 10000)));
    EXPECT_TRUE(channel.FramesPending());

    // Room in the queue: the next SYN retry gets through.
    int second = -1;
    ASSERT_TRUE(SpinUntil(
        [&] {
            std::uint16_t from = 0;
            for (int fd; (fd = busy.TryAccept(&from)) >= 0;) {
                if (from == channel.LocalPort()) second = fd;
            }
            return second >= 0 && channel.Connected();
        },
        8000));
    EXPECT_EQ(TcpServer::Read(second, 6), B("waited"));
    EXPECT_TRUE(owner.timeouts.empty());
}

TEST_F(NetTCPTest, UntickAndTickAgainMakesANewConnection) {
    std::uint16_t firstPort = 0;
    const int first = Connect(&firstPort);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(channel.AddListener(&owner));  // the only listener again: same connection
    EXPECT_LT(server.Accept(200), 0);
    channel.RemoveListener(&owner);
    EXPECT_FALSE(channel.Connected());
    EXPECT_TRUE(TcpServer::WaitEof(first));

    std::uint16_t secondPort = 0;
    const int second = Connect(&secondPort);
    ASSERT_GE(second, 0);
    EXPECT_NE(secondPort, firstPort);  // a fresh socket
    channel.Send(Frame(B("hi"), &owner));
    EXPECT_EQ(TcpServer::Read(second, 2), B("hi"));

    // Removing a listener that is not registered, with none left, closes too.
    RecordingListener stranger;
    channel.RemoveListener(&owner);
    channel.RemoveListener(&stranger);
    EXPECT_FALSE(channel.Connected());
}

// While a connect has no outcome yet, the loop keeps serving other channels
// and timers; AddListener returns only with the outcome.
TEST_F(NetTCPTest, ConnectWaitKeepsOtherChannelsReporting) {
    // A listener whose accept queue is full drops further SYNs, so a connect
    // stays pending until the queue has room again.
    TcpServer busy(0, 0);
    ASSERT_TRUE(busy.ok());
    const AcceptQueueFill fill(busy.Port());

    Comm::CNetUDPWatch watch;
    RecordingListener watcher;
    watch.Open("0");
    ASSERT_TRUE(watch.AddListener(&watcher));
    UdpPeer sender;

    bool connectReturned = false;
    bool reportedDuringConnect = false;
    QTimer::singleShot(100, [&] { sender.SendTo(watch.BoundPort(), B("meanwhile")); });
    QTimer::singleShot(400, [&] {
        reportedDuringConnect = !watcher.receipts.empty() && !connectReturned;
        while (busy.TryAccept() >= 0) {
        }  // room in the queue: the next SYN retry gets through
    });
    // Accepting keeps draining until the channel's own connection is in.
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, [&] {
        while (busy.TryAccept() >= 0) {
        }
    });
    QTimer::singleShot(450, [&] { drain.start(50); });

    ASSERT_TRUE(channel.Open(Address(busy.Port())));
    const bool up = channel.AddListener(&owner);
    connectReturned = true;
    EXPECT_TRUE(up);
    EXPECT_TRUE(reportedDuringConnect);
    EXPECT_EQ(watcher.receipts.size(), 1u);
}

// A listener that records the order of a frame's hand-off and its reply.
struct OrderListener : RecordingListener {
    std::vector<std::string> order;
    void OnFrameSent(Comm::IComm*, const std::uint8_t*, std::int32_t length) override {
        order.push_back("sent " + std::to_string(length));
    }
    void OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length,
                   std::string sourceText) override {
        order.push_back("reply");
        RecordingListener::OnReceive(source, data, length, std::move(sourceText));
    }
    void OnTimeout(Comm::IComm* source) override {
        order.push_back("timeout");
        RecordingListener::OnTimeout(source);
        if (onTimeoutSend) onTimeoutSend();
    }
    std::function<void()> onTimeoutSend;
};

// A write that the stack cannot take at once goes on as the socket drains;
// Send returns at once. A reply that comes before the frame has wholly left
// waits for it: it must not end the frame mid-write, and the next frame's
// bytes follow the first's whole.
TEST_F(NetTCPTest, WriteAsTheSocketDrainsKeepsTheStreamInOrder) {
    const int conn = Connect();
    ASSERT_GE(conn, 0);
    const Bytes big(32 * 1024 * 1024, 'A');  // more than the stack buffers on both sides
    const Bytes next = B("BBBB");
    Bytes received;
    OrderListener frameOwner;

    QTimer::singleShot(100, [&] { TcpServer::Write(conn, B("R")); });
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        std::uint8_t buffer[1 << 16];
        ssize_t n = 0;
        while ((n = ::recv(conn, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            received.insert(received.end(), buffer, buffer + n);
    });
    QTimer::singleShot(300, [&] { reader.start(1); });

    EXPECT_TRUE(channel.Send(Frame(big, &frameOwner, 120000)));
    EXPECT_TRUE(channel.Send(Frame(next, &frameOwner, 120000)));
    EXPECT_TRUE(channel.FrameInFlight());
    EXPECT_EQ(channel.QueuedFrames(), 1u);
    EXPECT_TRUE(frameOwner.order.empty()) << "the first frame is still being written";
    ASSERT_TRUE(SpinUntil([&] { return received.size() >= big.size() + next.size(); }, 30000));
    reader.stop();
    ASSERT_EQ(received.size(), big.size() + next.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), received.begin()));
    EXPECT_TRUE(std::equal(next.begin(), next.end(), received.begin() + static_cast<std::ptrdiff_t>(big.size())));
    ASSERT_TRUE(SpinUntil([&] { return frameOwner.order.size() >= 3; }));
    EXPECT_EQ(frameOwner.order, (std::vector<std::string>{"sent " + std::to_string(big.size()), "reply", "sent 4"}));
    EXPECT_EQ(frameOwner.receipts[0].data, B("R"));
    EXPECT_TRUE(frameOwner.receipts[0].roundTrip.has_value());
}

// Closing the connection while a write is under way abandons it; the frame
// then ends by its time-out.
TEST_F(NetTCPTest, ClosingDuringAWriteAbandonsIt) {
    const int conn = Connect();
    ASSERT_GE(conn, 0);
    const Bytes big(32 * 1024 * 1024, 'A');
    QTimer::singleShot(200, [&] { channel.RemoveListener(&owner); });
    channel.Send(Frame(big, &owner, 400));
    ASSERT_TRUE(SpinUntil([&] { return !channel.Connected(); }));
    EXPECT_TRUE(TcpServer::WaitEof(conn, 30000));
    ASSERT_TRUE(SpinUntil([&] { return owner.timeouts.size() == 1; }));
    EXPECT_LT(server.Accept(200), 0) << "no listener left: no new connection";
}

// More than the stack takes from us for a peer that reads nothing: on
// loopback our send buffer grows to about 4 MB.
constexpr std::size_t kStallingFrame = 8u << 20;

// A peer that stops reading (SO_RCVBUF 4 KB, never read): the frame ends by
// its reply time-out, and the connection, out of step now, is dropped and
// made again. A frame sent from that time-out, while the connection is being
// made again, waits for it and leaves on the new one.
TEST_F(NetTCPTest, WriteToAPeerThatStopsReadingEndsByTheTimeout) {
    TcpServer stalled(0, 8, 4096);
    ASSERT_TRUE(stalled.ok());
    ASSERT_TRUE(channel.Open(Address(stalled.Port())));
    OrderListener frameOwner;
    ASSERT_TRUE(channel.AddListener(&frameOwner));
    const int first = stalled.Accept();
    ASSERT_GE(first, 0);
    const Bytes big(kStallingFrame, 'A');
    const Bytes next = B("next");
    frameOwner.onTimeoutSend = [&] { EXPECT_TRUE(channel.Send(Frame(next, &frameOwner, 5000))); };

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(channel.Send(Frame(big, &frameOwner, 300)));
    EXPECT_TRUE(frameOwner.order.empty()) << "Send returns while the frame is still being written";
    const int second = stalled.Accept();
    ASSERT_GE(second, 0);
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_TRUE(TcpServer::WaitEof(first, 30000));
    EXPECT_EQ(TcpServer::Read(second, next.size()), next);
    EXPECT_EQ(frameOwner.order, (std::vector<std::string>{"timeout", "sent 4"}));
    EXPECT_TRUE(channel.Connected());
}

// "停止" during a write to a peer that reads nothing: the frames end at once
// and tell nobody, the write is abandoned, and the connection is dropped and
// made again, with nothing sent on it until the next frame.
TEST_F(NetTCPTest, CancelDuringAStalledWriteAbandonsItAndConnectsAgain) {
    TcpServer stalled(0, 8, 4096);
    ASSERT_TRUE(stalled.ok());
    ASSERT_TRUE(channel.Open(Address(stalled.Port())));
    ASSERT_TRUE(channel.AddListener(&owner));
    const int first = stalled.Accept();
    ASSERT_GE(first, 0);
    const Bytes big(kStallingFrame, 'A');
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(channel.Send(Frame(big, &owner, 60000)));
    SpinUntil([] { return false; }, 300);
    ASSERT_TRUE(channel.FrameInFlight()) << "the first frame cannot have left";
    EXPECT_EQ(channel.QueuedFrames(), 2u);

    channel.CancelFrames();
    EXPECT_FALSE(channel.FramesPending());
    EXPECT_TRUE(TcpServer::WaitEof(first, 30000));
    const int second = stalled.Accept();
    ASSERT_GE(second, 0);
    EXPECT_FALSE(TcpServer::AnythingWithin(second, 300));
    EXPECT_TRUE(owner.timeouts.empty());
    ASSERT_TRUE(SpinUntil([&] { return channel.Connected(); }));
    EXPECT_TRUE(channel.Send(Frame(B("again"), &owner)));
    EXPECT_EQ(TcpServer::Read(second, 5), B("again"));
}

// An echo peer and frames of more than one read, queued faster than they are
// answered: each read answers one frame and lets the next one out, so the
// echo comes back far faster than it is taken. A write that did not read
// meanwhile would fill both ends' buffers and wait for ever.
TEST_F(NetTCPTest, EchoOfLargeQueuedFramesAnswersEveryFrame) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(socat.StartTcpEcho(port));
    ASSERT_TRUE(channel.Open(Address(port)));
    ASSERT_TRUE(channel.AddListener(&owner));
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        rescued = true;
        socat.Stop();
    });
    rescue.start(60000);

    constexpr int kFrames = 600;
    const Bytes frame(64000, 0x5A);
    // Every time-out runs from the Send: long enough for the whole queue.
    for (int i = 0; i < kFrames; ++i) channel.Send(Frame(frame, &owner, 120000));
    std::size_t total = 0;
    ASSERT_TRUE(SpinUntil(
        [&] {
            total = 0;
            for (const Receipt& r : owner.receipts) total += r.data.size();
            return total == frame.size() * kFrames || rescued;
        },
        90000));
    EXPECT_FALSE(rescued);
    EXPECT_TRUE(owner.timeouts.empty());
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_EQ(channel.QueuedFrames(), 0u);
    EXPECT_EQ(total, frame.size() * kFrames);
    for (const Receipt& r : owner.receipts) EXPECT_LE(r.data.size(), 8192u);
}

// A peer that accepts and closes at once (at its connection limit, say): the
// first reconnect goes at once, later ones are spaced out; a connection that
// lasts starts the spacing afresh.
TEST_F(NetTCPTest, ReconnectsToAPeerThatDropsAtOnceAreSpacedOut) {
    bool dropping = true;
    int connects = 0;
    int kept = -1;
    QTimer peer;
    QObject::connect(&peer, &QTimer::timeout, [&] {
        for (int fd; (fd = server.TryAccept()) >= 0;) {
            ++connects;
            if (dropping) {
                server.CloseConnection(fd, false);
            } else {
                kept = fd;
            }
        }
    });
    peer.start(1);
    ASSERT_TRUE(channel.AddListener(&owner));
    SpinUntil([] { return false; }, 2000);
    // Unspaced, that is one connect per turn of the loop: hundreds.
    EXPECT_GE(connects, 4);
    EXPECT_LE(connects, 20);

    dropping = false;
    ASSERT_TRUE(SpinUntil([&] { return kept >= 0; }, 5000));
    SpinUntil([] { return false; }, 1300);  // the connection lasts
    EXPECT_TRUE(channel.Connected());
    const int before = connects;
    const int lasting = kept;
    kept = -1;
    server.CloseConnection(lasting, false);
    // At once again, well before the 1.6 s or more the spacing had reached.
    EXPECT_TRUE(SpinUntil([&] { return kept >= 0; }, 600));
    EXPECT_EQ(connects, before + 1);
}

// Sockets and notifiers are released on every path: connect, refusal,
// disconnect, peer close, bind and unbind, channel destruction.
TEST_F(NetTCPTest, NothingLeaksAcrossManyCycles) {
    Socat socat;
    const std::uint16_t echoPort = FreePort(SOCK_STREAM);
    ASSERT_TRUE(socat.StartTcpEcho(echoPort));
    const std::uint16_t refusedPort = FreePort(SOCK_STREAM);

    auto cycle = [&] {
        Comm::CNetTCP tcp;
        tcp.Open(Address(echoPort));
        EXPECT_TRUE(tcp.AddListener(&owner));
        tcp.Send(Frame(B("x"), &owner));
        SpinUntil([&] { return !tcp.FrameInFlight(); });
        tcp.RemoveListener(&owner);
        EXPECT_TRUE(tcp.AddListener(&owner));
        tcp.Open(Address(refusedPort));
        tcp.RemoveListener(&owner);
        EXPECT_FALSE(tcp.AddListener(&owner));

        Comm::CNetUDPWatch watch;
        watch.Open("0");
        EXPECT_TRUE(watch.AddListener(&owner));
        watch.RemoveListener(&owner);
        EXPECT_TRUE(watch.AddListener(&owner));
        watch.Stop();

        Comm::CNetUDP udp;
        EXPECT_NE(udp.LocalPort(), 0);
        SpinUntil([] { return false; }, 1);  // let deferred deletions run
    };
    cycle();  // first use creates the lasting objects (timer service, loop wakers)
    const int before = OpenFdCount();
    for (int i = 0; i < 30; ++i) cycle();
    EXPECT_EQ(OpenFdCount(), before);
    EXPECT_EQ(owner.receipts.size(), 31u);
}

}  // namespace
