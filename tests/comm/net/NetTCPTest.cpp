#include "comm/NetTCP.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comm/NetUDP.h"
#include "comm/NetUDPWatch.h"
#include "comm/net/NetPeers.h"
#include "platform/MainWindow.h"
#include "support/Frames.h"
#include "support/QtApp.h"

namespace {

using namespace nettest;
using testsupport::SpinUntil;

Comm::CommFrame Frame(const Bytes& bytes, Comm::ICommListener* listener, int timeoutMs = 5000) {
    return testsupport::MakeFrame(bytes, listener, timeoutMs);
}

std::string Address(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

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

TEST_F(NetTCPTest, RefusedConnectReturnsFalseAndFramesWait) {
    const std::uint16_t port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(channel.Open(Address(port)));
    EXPECT_FALSE(channel.AddListener(&owner));
    EXPECT_FALSE(channel.Connected());
    EXPECT_EQ(channel.Listeners().size(), 1u);

    EXPECT_TRUE(channel.Send(Frame(B("first"), &owner, 100)));
    SpinUntil([] { return false; }, 300);  // longer than the time-out
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_EQ(channel.QueuedFrames(), 1u);
    EXPECT_TRUE(owner.timeouts.empty());

    // The same, only listener again: a new attempt, which now succeeds. The
    // frame keeps waiting until the next Send.
    TcpServer late(port);
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(channel.AddListener(&owner));
    const int conn = late.Accept();
    ASSERT_GE(conn, 0);
    EXPECT_FALSE(TcpServer::AnythingWithin(conn, 200));
    EXPECT_EQ(channel.QueuedFrames(), 1u);

    channel.Send(Frame(B("second"), &owner));
    EXPECT_EQ(TcpServer::Read(conn, 5), B("first"));
    ASSERT_TRUE(TcpServer::Write(conn, B("ok1")));
    EXPECT_EQ(TcpServer::Read(conn, 6), B("second"));
}

TEST_F(NetTCPTest, WaitingFrameLeavesWithTheNextReceipt) {
    const std::uint16_t port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(channel.Open(Address(port)));
    EXPECT_FALSE(channel.AddListener(&owner));
    channel.Send(Frame(B("queued"), &owner));
    TcpServer late(port);
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(channel.AddListener(&owner));
    const int conn = late.Accept();
    ASSERT_GE(conn, 0);
    EXPECT_EQ(channel.QueuedFrames(), 1u);

    // Bytes with nothing in flight go to the registered listener, and then
    // the waiting frame leaves.
    ASSERT_TRUE(TcpServer::Write(conn, B("hello")));
    EXPECT_EQ(TcpServer::Read(conn, 6), B("queued"));
    ASSERT_EQ(owner.receipts.size(), 1u);
    EXPECT_EQ(owner.receipts[0].data, B("hello"));
    EXPECT_TRUE(channel.FrameInFlight());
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
        EXPECT_TRUE(tcp.Connected());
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

TEST_F(NetTCPTest, FailedReconnectLeavesFramesWaiting) {
    const int conn = Connect();
    ASSERT_GE(conn, 0);
    server.CloseListener();
    server.CloseConnection(conn, false);
    ASSERT_TRUE(SpinUntil([&] { return !channel.Connected(); }));
    channel.Send(Frame(B("waits"), &owner, 100));
    SpinUntil([] { return false; }, 300);
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_EQ(channel.QueuedFrames(), 1u);
    EXPECT_TRUE(owner.timeouts.empty());
    EXPECT_TRUE(owner.receipts.empty());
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
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(busy.Port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fillers.push_back(fd);
    }
    SpinUntil([] { return false; }, 200);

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
    for (int fd : fillers) ::close(fd);
}

// A write that the stack cannot take at once waits in a nested loop. Timers
// keep running there (one of them queues another frame, as the repeat loop
// would), but the channel's own reply waits until the write is complete: it
// must not end the frame mid-write and start the next frame's bytes inside it.
TEST_F(NetTCPTest, BlockedWriteKeepsTheStreamInOrder) {
    const int conn = Connect();
    ASSERT_GE(conn, 0);
    const Bytes big(32 * 1024 * 1024, 'A');  // more than the stack buffers on both sides
    const Bytes next = B("BBBB");
    Bytes received;
    bool sendReturned = false;
    bool replyBeforeSendReturned = false;
    struct Watcher : RecordingListener {
        bool* sendReturned = nullptr;
        bool* early = nullptr;
        void OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length,
                       std::string sourceText) override {
            if (!*sendReturned) *early = true;
            RecordingListener::OnReceive(source, data, length, std::move(sourceText));
        }
    } frameOwner;
    frameOwner.sendReturned = &sendReturned;
    frameOwner.early = &replyBeforeSendReturned;

    QTimer::singleShot(100, [&] { TcpServer::Write(conn, B("R")); });
    QTimer::singleShot(200, [&] { channel.Send(Frame(next, &frameOwner)); });
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        std::uint8_t buffer[1 << 16];
        ssize_t n = 0;
        while ((n = ::recv(conn, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            received.insert(received.end(), buffer, buffer + n);
    });
    QTimer::singleShot(300, [&] { reader.start(1); });

    // A write gives up at its frame's time-out: this one has ample time.
    channel.Send(Frame(big, &frameOwner, 120000));
    sendReturned = true;
    // The write did wait: the timer's frame came in meanwhile and waits behind it.
    EXPECT_EQ(channel.QueuedFrames(), 1u);
    ASSERT_TRUE(SpinUntil([&] { return received.size() >= big.size() + next.size(); }, 30000));
    reader.stop();
    EXPECT_FALSE(replyBeforeSendReturned);
    ASSERT_EQ(received.size(), big.size() + next.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), received.begin()));
    EXPECT_TRUE(std::equal(next.begin(), next.end(), received.begin() + static_cast<std::ptrdiff_t>(big.size())));
    ASSERT_FALSE(frameOwner.receipts.empty());
    EXPECT_EQ(frameOwner.receipts[0].data, B("R"));
}

// Closing the connection while a write waits ends the wait (a notifier on a
// closed descriptor would never fire); the frame then ends by its time-out.
TEST_F(NetTCPTest, ClosingDuringABlockedWriteEndsTheWait) {
    const int conn = Connect();
    ASSERT_GE(conn, 0);
    const Bytes big(32 * 1024 * 1024, 'A');
    QTimer::singleShot(200, [&] { channel.RemoveListener(&owner); });
    channel.Send(Frame(big, &owner, 200));
    EXPECT_FALSE(channel.Connected());
    EXPECT_TRUE(TcpServer::WaitEof(conn, 30000));
    ASSERT_TRUE(SpinUntil([&] { return owner.timeouts.size() == 1; }));
}

// A peer that stops reading: the write gives up once the frame's reply
// time-out has passed. The frame ends by that time-out, and the connection,
// out of step now, is dropped and made again.
TEST_F(NetTCPTest, WriteToAPeerThatStopsReadingEndsByTheTimeout) {
    const int first = Connect();
    ASSERT_GE(first, 0);
    const Bytes big(32 * 1024 * 1024, 'A');  // more than the stack buffers on both sides
    // Should the write not give up, the peer's reset ends it: the test then
    // fails instead of hanging.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        rescued = true;
        server.CloseConnection(first, true);
    });
    rescue.start(15000);

    channel.Send(Frame(big, &owner, 300));
    EXPECT_FALSE(rescued);
    rescue.stop();
    const int second = server.Accept();
    ASSERT_GE(second, 0);
    EXPECT_TRUE(channel.Connected());
    EXPECT_TRUE(TcpServer::WaitEof(first, 30000));
    ASSERT_TRUE(SpinUntil([&] { return owner.timeouts.size() == 1; }));
    EXPECT_TRUE(owner.receipts.empty());

    channel.Send(Frame(B("next"), &owner));
    EXPECT_EQ(TcpServer::Read(second, 4), B("next"));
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
    for (int i = 0; i < kFrames; ++i) channel.Send(Frame(frame, &owner, 10000));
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
