// The TCP server socket against real clients on loopback: the test's own
// sockets and socat processes.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/net/TcpListener.h"
#include "support/Loopback.h"
#include "support/NetPeers.h"
#include "support/Processes.h"
#include "support/QtApp.h"
#include "support/TempDir.h"

namespace {

using nettest::B;
using nettest::Bytes;
using nettest::TcpServer;
using platform::TcpListener;
using testsupport::SpinUntil;
using ConnectionId = TcpListener::ConnectionId;
using CloseReason = TcpListener::CloseReason;

// A blocking client socket connected to `address`:`port`; -1 when refused.
// A loopback connect completes in the listener's backlog, before the
// listener has had its turn in the loop. A receive buffer size, when given,
// is set before connecting, so that the window it offers stays small.
int ConnectTo(std::uint16_t port, const char* address = "127.0.0.1", int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to = testsupport::Loopback(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseWithReset(int fd) {
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

struct Closed {
    ConnectionId id = 0;
    CloseReason reason = CloseReason::PeerClosed;
    int error = 0;
};

class TcpListenerTest : public ::testing::Test {
protected:
    nettest::WindowThread windowThread;
    std::unique_ptr<TcpListener> listener = std::make_unique<TcpListener>();
    std::uint16_t port = 0;
    std::vector<ConnectionId> connected;
    std::map<ConnectionId, std::pair<std::string, std::uint16_t>> peers;
    std::map<ConnectionId, std::uint64_t> receivedBytes;
    std::vector<Closed> closed;
    // What the test does with a read, besides counting it.
    std::function<void(ConnectionId, const std::uint8_t*, std::int32_t)> onData;
    std::vector<int> clients;

    void SetUp() override {
        Attach(*listener);
        ASSERT_TRUE(listener->Listen(0)) << std::strerror(listener->LastError());
        port = listener->LocalPort();
    }

    void TearDown() override {
        for (const int fd : clients) ::close(fd);
    }

    void Attach(TcpListener& target) {
        target.SetHandlers(
            [this](ConnectionId id, const std::string& ip, std::uint16_t peerPort) {
                connected.push_back(id);
                peers[id] = {ip, peerPort};
            },
            [this](ConnectionId id, const std::uint8_t* data, std::int32_t length) {
                receivedBytes[id] += static_cast<std::uint64_t>(length);
                if (onData) onData(id, data, length);
            },
            [this](ConnectionId id, CloseReason reason, int error) {
                closed.push_back({id, reason, error});
            });
    }

    int Client(int receiveBuffer = 0) {
        const int fd = ConnectTo(port, "127.0.0.1", receiveBuffer);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        clients.push_back(fd);
        return fd;
    }

    void CloseClient(int fd, bool reset = false) {
        std::erase(clients, fd);
        reset ? CloseWithReset(fd) : static_cast<void>(::close(fd));
    }

    // The listener's id for the test's client, once it has been accepted.
    ConnectionId IdOf(int clientFd) {
        const std::uint16_t clientPort = testsupport::LocalPortOf(clientFd);
        ConnectionId id = 0;
        SpinUntil([&] {
            for (const auto& [candidate, peer] : peers) {
                if (peer.second == clientPort) id = candidate;
            }
            return id != 0;
        });
        return id;
    }

    // Answers each read of the given connections with the same bytes.
    void EchoTo(const std::set<ConnectionId>* only = nullptr) {
        onData = [this, only](ConnectionId id, const std::uint8_t* data, std::int32_t length) {
            if (!only || only->contains(id)) listener->Write(id, data, static_cast<std::size_t>(length));
        };
    }

    bool ClosedAs(ConnectionId id, CloseReason reason) const {
        return std::any_of(closed.begin(), closed.end(),
                           [&](const Closed& c) { return c.id == id && c.reason == reason; });
    }
};

TEST_F(TcpListenerTest, ServesSeveralClientsAtOnceEachOnItsOwn) {
    EchoTo();
    const int first = Client();
    const int second = Client();
    const int third = Client();
    const int all[] = {first, second, third};
    std::set<ConnectionId> ids;
    for (const int fd : all) {
        const ConnectionId id = IdOf(fd);
        ASSERT_NE(id, 0U);
        ids.insert(id);
        EXPECT_EQ(peers[id].first, "127.0.0.1");
    }
    EXPECT_EQ(ids.size(), 3U);
    EXPECT_EQ(listener->ConnectionCount(), 3U);
    // Interleaved requests, each answered on its own connection only.
    for (int round = 0; round < 3; ++round) {
        for (const int fd : all) TcpServer::Write(fd, B("request " + std::to_string(fd) + "/" + std::to_string(round)));
        for (const int fd : all) {
            const Bytes expected = B("request " + std::to_string(fd) + "/" + std::to_string(round));
            EXPECT_EQ(TcpServer::Read(fd, expected.size()), expected);
        }
    }
    EXPECT_TRUE(closed.empty());
}

// socat sends its request, closes its sending half and waits for the answer.
TEST_F(TcpListenerTest, ASocatClientGetsItsAnswer) {
    EchoTo();
    testsupport::TempDir dir("listener");
    const std::string request = dir.path + "/request";
    const std::string reply = dir.path + "/reply";
    std::ofstream(request) << "01 03 00 00 00 01";
    pid_t pid = -1;
    ASSERT_EQ(testsupport::Spawn(pid,
                                 {"socat", "-t", "5", "OPEN:" + request + "!!CREATE:" + reply,
                                  "TCP4:127.0.0.1:" + std::to_string(port)},
                                 {.nullStdin = true, .nullStdout = true}),
              0);
    ASSERT_TRUE(SpinUntil([&] { return !closed.empty(); }));
    EXPECT_EQ(closed[0].reason, CloseReason::PeerClosed);
    int status = 0;
    ASSERT_TRUE(SpinUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_EQ(status, 0);
    std::ifstream in(reply);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "01 03 00 00 00 01");
}

// 127.0.0.2 is this machine too, but not the address the listener took
// unless it took every address.
TEST_F(TcpListenerTest, ListensOnLoopbackUnlessAskedForEveryAddress) {
    const int other = ConnectTo(port, "127.0.0.2");
    EXPECT_LT(other, 0);
    if (other >= 0) ::close(other);

    TcpListener everywhere;
    ASSERT_TRUE(everywhere.Listen(0, TcpListener::kAnyAddress)) << std::strerror(everywhere.LastError());
    const int fd = ConnectTo(everywhere.LocalPort(), "127.0.0.2");
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
}

TEST_F(TcpListenerTest, ListenFailuresTellTheirErrno) {
    struct Case {
        const char* what;
        std::uint16_t port;
        const char* address;
        int error;
    };
    std::vector<Case> cases = {
        {"a port another listener has", port, "127.0.0.1", EADDRINUSE},
        {"an address no interface has", 0, "192.0.2.1", EADDRNOTAVAIL},
        {"a name, not dotted decimal", 0, "localhost", EINVAL},
        {"no address", 0, "", EINVAL},
    };
    // Root may listen below 1024.
    if (::geteuid() != 0) cases.push_back({"a privileged port", 1, "127.0.0.1", EACCES});
    const int fds = nettest::OpenFdCount();
    for (const Case& c : cases) {
        TcpListener other;
        EXPECT_FALSE(other.Listen(c.port, c.address)) << c.what;
        EXPECT_EQ(other.LastError(), c.error) << c.what << ": " << std::strerror(other.LastError());
        EXPECT_FALSE(other.IsListening()) << c.what;
        EXPECT_EQ(other.LocalPort(), 0) << c.what;
    }
    EXPECT_EQ(nettest::OpenFdCount(), fds);
}

// The listener's end of a connection it closed first waits in TIME_WAIT;
// that must not keep a restarted listener off its port.
TEST_F(TcpListenerTest, ListensAgainOnItsPortAtOnce) {
    const int fd = Client();
    const ConnectionId id = IdOf(fd);
    listener->CloseConnection(id);
    EXPECT_TRUE(TcpServer::WaitEof(fd));
    CloseClient(fd);
    listener->Close();
    EXPECT_FALSE(listener->IsListening());
    ASSERT_TRUE(listener->Listen(port)) << std::strerror(listener->LastError());
    EchoTo();
    const int again = Client();
    TcpServer::Write(again, B("again"));
    EXPECT_EQ(TcpServer::Read(again, 5), B("again"));
}

TEST_F(TcpListenerTest, ClosesAndResetsAreReported) {
    const int polite = Client();
    const int rude = Client();
    const ConnectionId politeId = IdOf(polite);
    const ConnectionId rudeId = IdOf(rude);
    CloseClient(polite);
    CloseClient(rude, true);
    ASSERT_TRUE(SpinUntil([&] { return closed.size() == 2; }));
    for (const Closed& c : closed) {
        if (c.id == politeId) {
            EXPECT_EQ(c.reason, CloseReason::PeerClosed);
            EXPECT_EQ(c.error, 0);
        } else {
            EXPECT_EQ(c.id, rudeId);
            EXPECT_EQ(c.reason, CloseReason::Failed);
            EXPECT_EQ(c.error, ECONNRESET);
        }
    }
    EXPECT_EQ(listener->ConnectionCount(), 0U);
    EXPECT_FALSE(listener->Write(politeId, B("x").data(), 1));
    EXPECT_EQ(listener->LastError(), ENOTCONN);
}

// A client that reads slowly gets all its output, in order, as it takes it.
TEST_F(TcpListenerTest, OutputTheClientCannotTakeYetIsQueuedInOrder) {
    const int fd = Client(4096);
    const ConnectionId id = IdOf(fd);
    Bytes sent;
    Bytes block(16384);
    // The stack's own buffers take megabytes before anything queues here.
    while (listener->PendingOutput(id) == 0 && sent.size() < (32u << 20)) {
        for (std::uint8_t& b : block) b = static_cast<std::uint8_t>(sent.size() / block.size() + (&b - block.data()));
        ASSERT_TRUE(listener->Write(id, block.data(), block.size()));
        sent.insert(sent.end(), block.begin(), block.end());
    }
    ASSERT_GT(listener->PendingOutput(id), 0U);
    // The client takes a megabyte while the loop does not run: the stack
    // has room again, but what is queued here has not gone yet, and a new
    // write must not pass it.
    Bytes got(1u << 20);
    for (std::size_t n = 0; n < got.size();) {
        const ssize_t r = ::recv(fd, got.data() + n, got.size() - n, 0);
        ASSERT_GT(r, 0);
        n += static_cast<std::size_t>(r);
    }
    ASSERT_GT(listener->PendingOutput(id), 0U);
    ASSERT_TRUE(listener->Write(id, B("tail").data(), 4));
    sent.insert(sent.end(), {'t', 'a', 'i', 'l'});
    const Bytes rest = TcpServer::Read(fd, sent.size() - got.size(), 20000);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_TRUE(SpinUntil([&] { return listener->PendingOutput(id) == 0; }));
    EXPECT_TRUE(closed.empty());
}

// A client that never reads fills its queue: the write that would pass the
// limit drops it, no write waits for it, and another client is served
// meanwhile.
TEST_F(TcpListenerTest, AClientThatDoesNotReadIsDropped) {
    const int stuck = Client(4096);
    const int other = Client();
    const ConnectionId stuckId = IdOf(stuck);
    const ConnectionId otherId = IdOf(other);
    const std::set<ConnectionId> echoed{otherId};
    EchoTo(&echoed);
    const Bytes reply(64000, 0x5A);
    QElapsedTimer clock;
    clock.start();
    int accepted = 0;
    while (listener->Write(stuckId, reply.data(), reply.size())) {
        ++accepted;
        ASSERT_LE(listener->PendingOutput(stuckId), TcpListener::kMaxPendingOutput);
        ASSERT_LT(accepted, 1000) << "the queue never filled";
    }
    EXPECT_LT(clock.elapsed(), 2000) << "a write waited";
    EXPECT_TRUE(closed.empty()) << "reported from inside the write";
    EXPECT_EQ(listener->PendingOutput(stuckId), 0U);
    ASSERT_TRUE(SpinUntil([&] { return ClosedAs(stuckId, CloseReason::OutputFull); }));
    TcpServer::Write(other, B("still here"));
    EXPECT_EQ(TcpServer::Read(other, 10), B("still here"));
    EXPECT_EQ(listener->ConnectionCount(), 1U);
}

TEST_F(TcpListenerTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    constexpr std::size_t kExtra = 5;
    std::vector<int> fds;
    for (std::size_t i = 0; i < TcpListener::kMaxConnections + kExtra; ++i) fds.push_back(Client());
    ASSERT_TRUE(SpinUntil([&] { return listener->RefusedCount() == kExtra; }));
    EXPECT_EQ(listener->ConnectionCount(), TcpListener::kMaxConnections);
    EXPECT_EQ(connected.size(), TcpListener::kMaxConnections);
    // The backlog hands them over in the order they came.
    for (std::size_t i = TcpListener::kMaxConnections; i < fds.size(); ++i) EXPECT_TRUE(TcpServer::WaitEof(fds[i]));
    EXPECT_FALSE(TcpServer::AnythingWithin(fds[0], 50));

    // A place that frees up takes the next client.
    CloseClient(fds[0]);
    ASSERT_TRUE(SpinUntil([&] { return listener->ConnectionCount() == TcpListener::kMaxConnections - 1; }));
    EchoTo();
    const int late = Client();
    TcpServer::Write(late, B("in"));
    EXPECT_EQ(TcpServer::Read(late, 2), B("in"));
    EXPECT_EQ(listener->RefusedCount(), kExtra);
}

TEST_F(TcpListenerTest, AHandlerMayCloseItsConnection) {
    onData = [this](ConnectionId id, const std::uint8_t*, std::int32_t) { listener->CloseConnection(id); };
    const int fd = Client();
    const ConnectionId id = IdOf(fd);
    TcpServer::Write(fd, B("bye"));
    EXPECT_TRUE(TcpServer::WaitEof(fd));
    EXPECT_EQ(listener->ConnectionCount(), 0U);
    EXPECT_FALSE(listener->Write(id, B("x").data(), 1));
    // Closed on request: no report.
    EXPECT_FALSE(SpinUntil([&] { return !closed.empty(); }, 100));
}

TEST_F(TcpListenerTest, AHandlerMayDestroyTheListener) {
    const int fds = nettest::OpenFdCount();
    onData = [this](ConnectionId, const std::uint8_t*, std::int32_t) { listener.reset(); };
    const int first = Client();
    const int second = Client();
    ASSERT_TRUE(SpinUntil([&] { return connected.size() == 2; }));
    TcpServer::Write(first, B("last words"));
    EXPECT_TRUE(TcpServer::WaitEof(first));
    EXPECT_TRUE(TcpServer::WaitEof(second));
    EXPECT_EQ(listener, nullptr);
    // The two clients of the test's own are all that is left.
    EXPECT_EQ(nettest::OpenFdCount(), fds - 1 + 2);
}

// Out of descriptors, a waiting client keeps the listener readable: accepting
// rests instead of trying again at once, and takes up the clients waiting
// once descriptors are free again.
TEST_F(TcpListenerTest, OutOfDescriptorsTheClientsWait) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own to check memory
    // (UBSan's vptr check among them): with none left it reports faults that
    // are its own. The plain build runs this case.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    constexpr std::size_t kWaiting = 3;
    for (std::size_t i = 0; i < kWaiting; ++i) Client();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    SpinUntil([] { return false; }, 300);
    const std::size_t acceptedMeanwhile = listener->ConnectionCount();
    const int error = listener->LastError();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(acceptedMeanwhile, 0U);
    EXPECT_EQ(error, EMFILE) << std::strerror(error);
    EXPECT_TRUE(SpinUntil([&] { return listener->ConnectionCount() == kWaiting; }, 2000));
}

// While one client stays silent, one sends 10 MB of garbage and 500 come and
// vanish (half of them with a reset), a well-behaved client gets every
// answer; afterwards no descriptor is left over and memory has not grown by
// what went through.
TEST_F(TcpListenerTest, SilentFloodingAndVanishingClientsCostTheOthersNothing) {
    constexpr std::uint64_t kGarbage = 10'000'000;
    constexpr int kVanishing = 500;
    const int fds = nettest::OpenFdCount();
    const std::uint64_t residentBefore = testsupport::ResidentKiB();

    const int good = Client();
    const std::set<ConnectionId> echoed{IdOf(good)};
    EchoTo(&echoed);

    pid_t silent = -1;
    ASSERT_EQ(testsupport::Spawn(silent, {"socat", "-u", "TCP4:127.0.0.1:" + std::to_string(port), "OPEN:/dev/null"},
                                 {.nullStdin = true, .nullStdout = true, .ownProcessGroup = true}),
              0);
    ASSERT_TRUE(SpinUntil([&] { return listener->ConnectionCount() == 2; }));
    const ConnectionId silentId = connected.back();
    pid_t flood = -1;
    ASSERT_EQ(testsupport::Spawn(flood,
                                 {"socat", "-u", "OPEN:/dev/urandom,readbytes=" + std::to_string(kGarbage),
                                  "TCP4:127.0.0.1:" + std::to_string(port)},
                                 {.nullStdin = true, .nullStdout = true, .ownProcessGroup = true}),
              0);
    ASSERT_TRUE(SpinUntil([&] { return listener->ConnectionCount() == 3; }));
    const ConnectionId floodId = connected.back();

    int vanished = 0;
    int answered = 0;
    for (int round = 0; vanished < kVanishing || receivedBytes[floodId] < kGarbage; ++round) {
        for (int i = 0; i < 10 && vanished < kVanishing; ++i, ++vanished) {
            const int fd = ConnectTo(port);
            ASSERT_GE(fd, 0);
            vanished % 2 == 0 ? CloseWithReset(fd) : static_cast<void>(::close(fd));
        }
        const Bytes ping = B("ping " + std::to_string(round));
        TcpServer::Write(good, ping);
        ASSERT_EQ(TcpServer::Read(good, ping.size(), 2000), ping) << "round " << round;
        ++answered;
        ASSERT_LT(round, 100000);
    }
    EXPECT_GT(answered, kVanishing / 10 - 1);
    EXPECT_TRUE(SpinUntil([&] { return listener->ConnectionCount() == 2; }));
    EXPECT_TRUE(ClosedAs(floodId, CloseReason::PeerClosed));
    EXPECT_EQ(receivedBytes[floodId], kGarbage);
    EXPECT_EQ(receivedBytes.count(silentId) == 0 ? 0U : receivedBytes[silentId], 0U);
    EXPECT_EQ(connected.size(), 3U + kVanishing);
    const std::uint64_t grownKb = testsupport::ResidentKiB() - residentBefore;
    std::printf("resident memory grew by %llu kB while %llu bytes went through\n",
                static_cast<unsigned long long>(grownKb), static_cast<unsigned long long>(kGarbage));
    EXPECT_LT(grownKb, kGarbage / 1024 / 2);

    testsupport::StopProcess(flood, true);
    testsupport::StopProcess(silent, true);
    CloseClient(good);
    ASSERT_TRUE(SpinUntil([&] { return listener->ConnectionCount() == 0; }));
    EXPECT_EQ(nettest::OpenFdCount(), fds);
}

}  // namespace
