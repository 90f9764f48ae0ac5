// The serial worker on real pseudo-terminals, without any window: chunks cut
// by size and by pause, transmissions, the stop request ending a handler's
// wait, a write that the line cannot take, and a device that goes away.
#include "platform/serial/SerialWorker.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/serial/SerialDevice.h"
#include "support/QtApp.h"
#include "support/SerialPeers.h"

namespace {

using serialtest::Bytes;
using serialtest::FarEnd;
using serialtest::Pattern;
using namespace std::chrono_literals;

// What the handlers saw; they run on the worker thread.
struct Seen {
    std::mutex lock;
    std::vector<Bytes> chunks;
    std::vector<std::pair<platform::SerialOp, int>> errors;
    int lineEvents = 0;
    int transmitted = 0;
    int ended = 0;

    std::size_t ChunkBytes() {
        std::lock_guard guard(lock);
        std::size_t total = 0;
        for (const Bytes& c : chunks) total += c.size();
        return total;
    }
    template <typename F>
    auto With(F f) {
        std::lock_guard guard(lock);
        return f();
    }
};

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class SerialWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::QtApp();
        ASSERT_TRUE(pair.Ready()) << "socat did not make a pty pair";
        int err = 0;
        fd = platform::OpenSerialDevice(pair.a, err);
        ASSERT_GE(fd, 0) << err;
        platform::SerialConfigStep step{};
        ASSERT_EQ(platform::ConfigureSerialDevice(fd, {9600, 'N', 8, 1}, step), 0);
    }
    void TearDown() override {
        worker.RequestStop();
        worker.Join();
        std::lock_guard guard(portLock);
        platform::CloseSerialDevice(fd);
    }

    platform::SerialWorker::Handlers Recording() {
        platform::SerialWorker::Handlers h;
        h.chunk = [this](std::span<const std::uint8_t> chunk, platform::MonotonicTime) {
            seen.With([&] { seen.chunks.emplace_back(chunk.begin(), chunk.end()); });
            return true;
        };
        h.lineEvent = [this] { return seen.With([&] { return ++seen.lineEvents > 0; }); };
        h.transmitted = [this](platform::MonotonicTime) { seen.With([&] { ++seen.transmitted; }); };
        h.error = [this](platform::SerialOp op, int err) { seen.With([&] { seen.errors.emplace_back(op, err); }); };
        h.ended = [this] { seen.With([&] { return ++seen.ended; }); };
        return h;
    }

    bool Start(const platform::SerialTiming& timing, platform::SerialWorker::Handlers handlers) {
        return worker.Reset() && worker.Start(fd, portLock, timing, std::move(handlers), "serial-test");
    }

    // Waits until the worker is running and the line carries its bytes.
    bool Greet(FarEnd& far) {
        const Bytes hello = {0x5A};
        worker.RequestTransmit(hello);
        return far.Read(1, 10000) == hello;
    }

    serialtest::PtyPair pair;
    int fd = -1;
    std::mutex portLock;
    Seen seen;
    platform::SerialWorker worker;
};

TEST_F(SerialWorkerTest, ChunksEndBySizeOrPauseAndFramesGoOut) {
    platform::SerialTiming timing;
    timing.readSize = 100;
    ASSERT_TRUE(Start(timing, Recording()));
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    ASSERT_TRUE(Greet(far));
    EXPECT_TRUE(Eventually([&] { return seen.With([&] { return seen.transmitted == 1; }); }));

    const Bytes burst = Pattern(250, 3);
    ASSERT_TRUE(far.Write(burst));
    ASSERT_TRUE(Eventually([&] { return seen.ChunkBytes() >= 250; }));
    seen.With([&] {
        ASSERT_EQ(seen.chunks.size(), 3u);
        EXPECT_EQ(seen.chunks[0].size(), 100u);
        EXPECT_EQ(seen.chunks[1].size(), 100u);
        EXPECT_EQ(seen.chunks[2].size(), 50u);
        Bytes joined;
        for (const Bytes& c : seen.chunks) joined.insert(joined.end(), c.begin(), c.end());
        EXPECT_EQ(joined, burst);
        EXPECT_GE(seen.lineEvents, 1);
        EXPECT_TRUE(seen.errors.empty());
    });

    // A pause longer than the read interval ends a chunk.
    ASSERT_TRUE(far.Write({0x11}));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(far.Write({0x22}));
    ASSERT_TRUE(Eventually([&] { return seen.ChunkBytes() >= 252; }));
    seen.With([&] {
        ASSERT_EQ(seen.chunks.size(), 5u);
        EXPECT_EQ(seen.chunks[3], Bytes{0x11});
        EXPECT_EQ(seen.chunks[4], Bytes{0x22});
    });

    const Bytes frame = Pattern(3000, 9);  // more than one write piece
    worker.RequestTransmit(frame);
    EXPECT_EQ(far.Read(frame.size(), 10000), frame);
    EXPECT_TRUE(Eventually([&] { return seen.With([&] { return seen.transmitted == 2; }); }));
}

// A handler that waits (as a hand-over to a busy window does) is released
// by the stop request; the worker then ends within its bound.
// The standing chunk end ends every chunk, not only a reply's, as soon as it
// says the bytes are whole: two 3-byte frames 50 ms apart on a line with a
// 300 ms gap are two chunks, the first handed on well before the gap. It
// hears every read, with how many bytes each added.
TEST_F(SerialWorkerTest, ChunkEndEndsEachChunkOnceItsBytesAreWhole) {
    platform::SerialTiming timing;
    timing.readInterval = 300ms;
    platform::SerialWorker::Handlers handlers = Recording();
    std::atomic<bool> freshMiscounted{false};
    handlers.chunkEnd = [&freshMiscounted, before = std::size_t{0}](std::span<const std::uint8_t> received,
                                                                    std::size_t fresh) mutable {
        const bool chunkBegins = fresh == received.size();
        if (!chunkBegins && received.size() != before + fresh) freshMiscounted = true;
        before = received.size();
        return received.size() >= 3;
    };
    ASSERT_TRUE(Start(timing, std::move(handlers)));
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    ASSERT_TRUE(Greet(far));
    ASSERT_TRUE(Eventually([&] { return seen.With([&] { return seen.transmitted == 1; }); }));
    // Past the reply end of the greeting's chunk: none was given.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(far.Write({1, 2}));
    std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(far.Write({3}));
    ASSERT_TRUE(Eventually([&] { return seen.ChunkBytes() >= 3; }, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 150ms);
    std::this_thread::sleep_for(40ms);
    ASSERT_TRUE(far.Write({4, 5, 6}));
    ASSERT_TRUE(Eventually([&] { return seen.ChunkBytes() >= 6; }, 2s));
    seen.With([&] { EXPECT_EQ(seen.chunks, (std::vector<Bytes>{{1, 2, 3}, {4, 5, 6}})); });
    EXPECT_FALSE(freshMiscounted);
}

TEST_F(SerialWorkerTest, StopRequestEndsAWaitingHandlerAndTheWorker) {
    std::atomic<bool> waiting{false};
    auto handlers = Recording();
    handlers.chunk = [&](std::span<const std::uint8_t>, platform::MonotonicTime) {
        waiting = true;
        pollfd p{worker.StopFd(), POLLIN, 0};
        while (::poll(&p, 1, -1) < 0) {
        }
        return false;  // ended by the stop request
    };
    ASSERT_TRUE(Start({}, handlers));
    FarEnd far(pair.b);
    ASSERT_TRUE(Greet(far));
    ASSERT_TRUE(far.Write({1, 2, 3}));
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
    EXPECT_TRUE(worker.Running());

    worker.RequestStop();
    EXPECT_TRUE(worker.StopRequested());
    EXPECT_TRUE(worker.WaitEnded(500ms));
    worker.Join();
    EXPECT_FALSE(worker.Running());
    seen.With([&] {
        EXPECT_EQ(seen.ended, 1);
        EXPECT_EQ(seen.lineEvents, 0) << "nothing runs after a handler ended by the stop";
        EXPECT_TRUE(seen.errors.empty());
    });
}

// The far end reads nothing: the write is given up at its deadline, the
// worker reports the transmission as done and goes on serving the line.
TEST_F(SerialWorkerTest, WriteTheLineCannotTakeIsGivenUpAtItsDeadline) {
    platform::SerialTiming timing;
    timing.writePiece = 4 << 20;
    timing.totalPerByte = 0ms;
    timing.totalConstant = 200ms;
    ASSERT_TRUE(Start(timing, Recording()));
    FarEnd far(pair.b);
    ASSERT_TRUE(Greet(far));
    EXPECT_TRUE(Eventually([&] { return seen.With([&] { return seen.transmitted == 1; }); }));

    const auto before = std::chrono::steady_clock::now();
    worker.RequestTransmit(Bytes(4 << 20, 0xAA));
    ASSERT_TRUE(Eventually([&] { return seen.With([&] { return seen.transmitted == 2; }); }));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);

    // Still serving: what the far end sends now arrives.
    Bytes drained = far.Read(8 << 20, 500);
    EXPECT_LT(drained.size(), std::size_t{4} << 20) << "the rest of a given-up frame is not sent";
    // An empty frame: its purge drops what is left of the big one.
    worker.RequestTransmit(Bytes{});
    ASSERT_TRUE(Eventually([&] { return seen.With([&] { return seen.transmitted == 3; }); }));
    ASSERT_TRUE(far.Write({0x42}));
    ASSERT_TRUE(Eventually([&] { return seen.ChunkBytes() >= 1; }));
    seen.With([&] { EXPECT_TRUE(seen.errors.empty()); });
}

// The device hangs up: one read error, the worker ends on its own.
TEST_F(SerialWorkerTest, DeviceThatGoesAwayIsReportedOnceAndEndsTheWorker) {
    ASSERT_TRUE(Start({}, Recording()));
    {
        FarEnd far(pair.b);
        ASSERT_TRUE(Greet(far));
    }
    pair.Kill();
    ASSERT_TRUE(Eventually([&] { return !worker.Running(); }));
    EXPECT_TRUE(worker.WaitEnded(0ms));
    seen.With([&] {
        ASSERT_EQ(seen.errors.size(), 1u);
        EXPECT_EQ(seen.errors[0].first, platform::SerialOp::Read);
        EXPECT_NE(seen.errors[0].second, 0);
        EXPECT_EQ(seen.ended, 1);
    });
}

}  // namespace
