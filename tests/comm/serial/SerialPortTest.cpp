// The driver on real pseudo-terminals: opening, chunking, writing, stopping,
// and a device that goes away.
#include "comm/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>

#include <fstream>
#include <thread>

#include "SerialFixture.h"
#include "platform/gui/GuiThread.h"

namespace {

using serialtest::Bytes;
using serialtest::FarEnd;
using serialtest::Pattern;
using testsupport::SpinUntil;

class SerialPortTest : public serialtest::SerialFixture {
protected:
    // The owner window records every chunk it is handed.
    platform::GuiHandOff window{[this](std::span<const std::uint8_t> chunk, platform::MonotonicTime) {
        chunks.emplace_back(chunk.begin(), chunk.end());
        if (onChunk) onChunk(chunk.data(), chunk.size());
    }};
    std::vector<Bytes> chunks;
    std::function<void(const std::uint8_t*, std::size_t)> onChunk;
    Comm::CSerialPort port;  // after the window: the worker ends before its owner goes

    void SetUp() override {
        SerialFixture::SetUp();
        port.SetFaultHook(RecordFaults());
    }

    bool Open(Comm::CSerialPort& driver, const std::string& device) {
        return driver.OpenPort(&window, device, 9600, 'N', 8, 1);
    }

    // Starts the worker and waits until the far end hears from it.
    bool StartAndGreet(FarEnd& far) {
        if (!far.Ok() || !port.StartWorker()) return false;
        const Bytes hello = {0x5A};
        port.RequestTransmit(hello.data(), hello.size());
        return far.Read(1, 10000) == hello;
    }

    std::size_t ChunkBytes() const {
        std::size_t total = 0;
        for (const Bytes& c : chunks) total += c.size();
        return total;
    }
};

TEST_F(SerialPortTest, OpenFailsQuietlyOnWhatItCannotHold) {
    const std::string regularFile = pair.dir + "/plain";
    std::ofstream(regularFile) << "not a terminal";
    FarEnd lockedElsewhere(pair.b);  // another program holding the lock
    ASSERT_TRUE(lockedElsewhere.Ok());
    ASSERT_EQ(::flock(lockedElsewhere.fd, LOCK_EX | LOCK_NB), 0);
    {
        Comm::CSerialPort holder;
        ASSERT_TRUE(Open(holder, pair.a));
        for (const std::string& device : {pair.dir + "/missing", regularFile, pair.a, pair.b, std::string()}) {
            EXPECT_FALSE(Open(port, device)) << device;
            EXPECT_FALSE(port.PortOpen()) << device;
            EXPECT_FALSE(port.StartWorker()) << "no worker without a port: " << device;
        }
        EXPECT_FALSE(port.OpenPort(&window, 0, 9600, 'N', 8, 1)) << "port number 0 names no device";
    }
    EXPECT_TRUE(faults.empty());
    EXPECT_TRUE(Open(port, pair.a)) << "released by its holder, the port opens";
}

TEST_F(SerialPortTest, SettingsTheLineCannotTakeAreReportedAndThePortStaysOpen) {
    struct Case {
        int baud;
        char parity;
        int dataBits;
        int stopBits;
    };
    const Case cases[] = {{9600, 'X', 8, 1}, {9600, 'N', 9, 1}, {9600, 'N', 8, 3}, {0, 'N', 8, 1}};
    for (const Case& c : cases) {
        faults.clear();
        EXPECT_TRUE(port.OpenPort(&window, pair.a, c.baud, c.parity, c.dataBits, c.stopBits));
        EXPECT_TRUE(port.PortOpen());
        ASSERT_EQ(faults.size(), 1u) << port.SettingsText();
        EXPECT_EQ(faults[0], "配置串口失败：" + pair.a + "\n参数无效");
    }

    // The box runs a nested event loop that may call into the driver again:
    // the port lock is no longer held by then.
    faults.clear();
    port.SetFaultHook([this](const Comm::SerialFault& fault) {
        faults.push_back(Comm::SerialFaultText(fault));
        EXPECT_TRUE(Open(port, pair.a));
    });
    EXPECT_TRUE(port.OpenPort(&window, pair.a, 9600, 'Q', 8, 1));
    EXPECT_EQ(faults.size(), 1u);
    EXPECT_TRUE(port.PortOpen());
    EXPECT_EQ(port.SettingsText(), "baud=9600 parity=N data=8 stop=1");
}

TEST_F(SerialPortTest, FullReadIsCutAt640AndAPauseEndsAChunk) {
    ASSERT_TRUE(Open(port, pair.a));
    FarEnd far(pair.b);
    ASSERT_TRUE(StartAndGreet(far));

    const Bytes burst = Pattern(1000, 1);
    ASSERT_TRUE(far.Write(burst));
    ASSERT_TRUE(SpinUntil([&] { return ChunkBytes() >= 1000; }, 10000));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].size(), 640u);
    EXPECT_EQ(chunks[1].size(), 360u);
    Bytes joined = chunks[0];
    joined.insert(joined.end(), chunks[1].begin(), chunks[1].end());
    EXPECT_EQ(joined, burst);

    // Two bursts far more than 50 ms apart are two chunks.
    chunks.clear();
    ASSERT_TRUE(far.Write({0x11, 0x12, 0x13}));
    ASSERT_TRUE(SpinUntil([&] { return chunks.size() == 1; }, 10000));
    far.Read(1, 300);  // keeps the loop running through a pause of 300 ms
    ASSERT_TRUE(far.Write({0x21, 0x22}));
    ASSERT_TRUE(SpinUntil([&] { return chunks.size() == 2; }, 10000));
    EXPECT_EQ(chunks[0], (Bytes{0x11, 0x12, 0x13}));
    EXPECT_EQ(chunks[1], (Bytes{0x21, 0x22}));
}

TEST_F(SerialPortTest, LongFrameGoesOutWholeAndIsNotChangedByTheNextRequest) {
    int transmitted = 0;
    port.SetTransmittedHook([&](platform::MonotonicTime) { ++transmitted; });
    ASSERT_TRUE(Open(port, pair.a));
    FarEnd far(pair.b);
    ASSERT_TRUE(StartAndGreet(far));
    ASSERT_TRUE(SpinUntil([&] { return transmitted == 1; }));
    transmitted = 0;

    const Bytes first = Pattern(5000, 3);
    port.RequestTransmit(first.data(), first.size());
    EXPECT_EQ(far.Read(first.size(), 10000), first);
    ASSERT_TRUE(SpinUntil([&] { return transmitted == 1; }));

    // A second request while the first is still being written (the far end
    // has taken only its start, so the write waits for room): the far end
    // sees a prefix of the first frame (the second's purge may cut its tail)
    // and then the second frame whole, never the two mixed.
    const Bytes a = Pattern(60000, 5);
    const Bytes b = Pattern(3000, 9);
    port.RequestTransmit(a.data(), a.size());
    Bytes seen = far.Read(1000, 10000);
    ASSERT_EQ(seen, Bytes(a.begin(), a.begin() + 1000));
    port.RequestTransmit(b.data(), b.size());
    SpinUntil(
        [&] {
            Bytes more = far.Read(a.size() + b.size() - seen.size(), 50);
            seen.insert(seen.end(), more.begin(), more.end());
            return seen.size() >= b.size() && Bytes(seen.end() - static_cast<long>(b.size()), seen.end()) == b;
        },
        20000);
    ASSERT_GE(seen.size(), b.size() + 1000);
    const std::size_t prefix = seen.size() - b.size();
    EXPECT_EQ(Bytes(seen.begin(), seen.begin() + static_cast<long>(prefix)),
              Bytes(a.begin(), a.begin() + static_cast<long>(prefix)));
    EXPECT_EQ(Bytes(seen.begin() + static_cast<long>(prefix), seen.end()), b);
    EXPECT_TRUE(faults.empty());
}

// The worker does not wait for the notice of a write; one still queued when
// the worker is stopped never runs (the frame it told of has been dealt with).
TEST_F(SerialPortTest, WriteNoticeCarriesItsMomentAndDiesWithItsWorker) {
    std::vector<platform::MonotonicTime> notices;
    port.SetTransmittedHook([&](platform::MonotonicTime handedAt) { notices.push_back(handedAt); });
    ASSERT_TRUE(Open(port, pair.a));
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    ASSERT_TRUE(port.StartWorker());

    // Read without running this thread's loop: the notices wait in it.
    auto readHere = [&far](std::size_t count) {
        Bytes got;
        for (int i = 0; i < 100 && got.size() < count; ++i) {
            pollfd p{far.fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            std::uint8_t buffer[64];
            const ssize_t n = ::read(far.fd, buffer, sizeof buffer);
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    };
    const platform::MonotonicTime before = platform::MonotonicNow();
    port.RequestTransmit(Bytes{0x11}.data(), 1);
    ASSERT_EQ(readHere(1), Bytes{0x11});
    const platform::MonotonicTime read = platform::MonotonicNow();
    ASSERT_TRUE(SpinUntil([&] { return notices.size() == 1; }));
    EXPECT_GE(notices[0], before);
    EXPECT_LE(notices[0], read) << "the moment of the write, not of the notice";

    port.RequestTransmit(Bytes{0x22}.data(), 1);
    ASSERT_EQ(readHere(1), Bytes{0x22});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the notice is queued by now
    port.StopWorker();
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(notices.size(), 1u) << "a stopped worker's notice ran";
}

TEST_F(SerialPortTest, ReopenStopsTheWorkerAndDiscardsUnreadInput) {
    ASSERT_TRUE(Open(port, pair.a));
    FarEnd far(pair.b);
    ASSERT_TRUE(StartAndGreet(far));

    // Hold the worker in a hand-over (the loop is not run) while more bytes
    // wait in the port, then reopen.
    ASSERT_TRUE(far.Write({0x01}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(far.Write({0x02, 0x03}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(Open(port, pair.a));
    EXPECT_FALSE(port.WorkerRunning());
    EXPECT_TRUE(port.PortOpen());
    QCoreApplication::processEvents();
    ASSERT_TRUE(port.StartWorker());

    // Offer 0x04 until the new worker hands it over.
    for (int i = 0; i < 50 && chunks.empty(); ++i) {
        ASSERT_TRUE(far.Write({0x04}));
        SpinUntil([&] { return !chunks.empty(); }, 200);
    }
    ASSERT_FALSE(chunks.empty());
    for (const Bytes& chunk : chunks) {
        EXPECT_EQ(chunk, Bytes(chunk.size(), 0x04)) << "the abandoned chunk and the unread bytes are gone";
    }
}

// A device that talks first, or a request right after the open: what
// arrives between the open and the worker's start is read, not discarded.
TEST_F(SerialPortTest, BytesArrivingBetweenOpenAndStartAreDelivered) {
    ASSERT_TRUE(Open(port, pair.a));
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    const Bytes early = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    ASSERT_TRUE(far.Write(early));
    // socat passes a few bytes on within a millisecond: they wait in the
    // port before the worker exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(port.StartWorker());
    ASSERT_TRUE(SpinUntil([&] { return ChunkBytes() >= early.size(); }, 2000)) << "the early bytes were lost";
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], early);
}

TEST_F(SerialPortTest, StopFromInsideAHandOverReturnsAtOnceAndTheChunkStaysValid) {
    ASSERT_TRUE(Open(port, pair.a));
    FarEnd far(pair.b);
    ASSERT_TRUE(StartAndGreet(far));
    ASSERT_EQ(ThreadsNamed(Comm::CSerialPort::kWorkerThreadName), 1u);

    bool stoppedInTime = false;
    Bytes afterStop;
    onChunk = [&](const std::uint8_t* data, std::size_t count) {
        stoppedInTime = port.StopWorker();
        afterStop.assign(data, data + count);  // still the worker's chunk, read after it left
    };

    ASSERT_TRUE(far.Write({0xAA, 0xBB}));
    ASSERT_TRUE(SpinUntil([&] { return !afterStop.empty(); }, 10000));
    EXPECT_TRUE(stoppedInTime);
    EXPECT_EQ(afterStop, (Bytes{0xAA, 0xBB}));
    EXPECT_FALSE(port.WorkerRunning());
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(ProcessHolds(Target(pair.a)));
    EXPECT_EQ(ThreadsNamed(Comm::CSerialPort::kWorkerThreadName), 0u);
}

TEST_F(SerialPortTest, FarEndClosingIsReportedOnceAndEndsTheWorker) {
    ASSERT_TRUE(Open(port, pair.a));
    ASSERT_TRUE(port.StartWorker());
    const std::string device = Target(pair.a);
    ASSERT_TRUE(ProcessHolds(device));

    pair.Kill();
    ASSERT_TRUE(SpinUntil([&] { return !faults.empty(); }, 10000));
    ASSERT_TRUE(SpinUntil([&] { return !port.WorkerRunning(); }, 10000));
    SpinUntil([] { return false; }, 300);  // nothing more may come

    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "读取串口失败：" + pair.a + "\n输入输出错误");
    EXPECT_TRUE(chunks.empty()) << "no empty chunks for a dead line";
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(ProcessHolds(device));
    EXPECT_TRUE(port.StopWorker());
}

}  // namespace
