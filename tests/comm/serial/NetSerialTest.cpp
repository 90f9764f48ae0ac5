// The serial channel on real pseudo-terminals, with its delivery rules, its
// console log, and a Modbus RTU slave as the peer.
#include "comm/serial/NetSerial.h"

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "SerialFixture.h"
#include "msgtext/MessageCodec.h"
#include "platform/serial/ModemLines.h"
#include "support/Frames.h"

namespace {

using serialtest::Bytes;
using serialtest::FarEnd;
using serialtest::Pattern;
using testsupport::SpinUntil;

class Recorder : public Comm::ICommListener {
public:
    void OnReceive(Comm::IComm* channel, const std::uint8_t* data, std::int32_t length, std::string source) override {
        chunks.emplace_back(data, data + length);
        roundTrips.push_back(channel->ReplyRoundTrip());
        sources.push_back(std::move(source));
        if (onReceive) onReceive();
    }
    void OnTimeout(Comm::IComm*) override { ++timeouts; }
    void OnChannelNote(Comm::IComm*, const std::string& text) override { notes.push_back(text); }

    std::vector<std::string> notes;
    std::vector<Bytes> chunks;
    std::vector<std::string> sources;
    std::vector<std::optional<std::chrono::nanoseconds>> roundTrips;
    int timeouts = 0;
    std::function<void()> onReceive;
};

class NetSerialTest : public serialtest::SerialFixture {
protected:
    Comm::CommFrame Frame(const Bytes& bytes, Comm::ICommListener* listener, int timeoutMs, bool wantReply = true) {
        return testsupport::MakeFrame(bytes, listener, timeoutMs, wantReply);
    }
    std::string Address(const std::string& device, const std::string& rest = ":9600:N:8:1") { return device + rest; }

    Comm::CNetSerial channel;

    void SetUp() override {
        SerialFixture::SetUp();
        channel.Driver().SetFaultHook(RecordFaults());
    }
};

TEST_F(NetSerialTest, AddressTextIsReadExactly) {
    struct Case {
        const char* text;
        bool accepted;
        int port = -1, baud = 0, parity = 0, data = 0, stop = 0;
        int rate = 0;
    };
    const Case cases[] = {
        {"COM1:9600:无校验:8:1", true, 0, 3, 0, 0, 0, 9600},
        {"COM1:9600:N:8:1", true, 0, 3, 0, 0, 0, 9600},
        {"COM1::9600:无校验:8:1", true, 0, 3, 0, 0, 0, 9600},
        {":COM4:256000:1校验:7:2:", true, 3, 9, 4, 1, 1, 256000},
        {"COM2:128000:S:8:2", true, 1, 8, 3, 0, 1, 128000},
        {"COM3:1200:偶校验:7:1", true, 2, 0, 2, 1, 0, 1200},
        {"COM1:115200:O:8:1", true, 0, 7, 1, 0, 0, 115200},
        // Rates beyond the table: the driver decides.
        {"COM1:300:无校验:8:1", true, 0, -1, 0, 0, 0, 300},
        {"COM2:921600:N:8:1", true, 1, -1, 0, 0, 0, 921600},
        {"COM1:0:N:8:1", false},
        {"COM1:09600:N:8:1", false},
        {"COM5:9600:无校验:8:1", false},
        {"COM1:9600:n:8:1", false},
        {"COM1:9600:无校验:8", false},
        {"com1:9600:N:8:1", false},
        {"COM1: 9600:N:8:1", false},
        {"COM1:9600:N:8:1:1", false},
        {"COM1:9600:N:6:1", false},
        {"COM1:9600:N:8:1.5", false},
        {"ttyUSB0:9600:N:8:1", false},
        {":::::", false},
    };
    for (const Case& c : cases) {
        Comm::CNetSerial fresh;
        EXPECT_EQ(fresh.Open(c.text), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(fresh.GetAddress(), c.text);
            EXPECT_EQ(fresh.portIndex, c.port) << c.text;
            EXPECT_EQ(fresh.baudIndex, c.baud) << c.text;
            EXPECT_EQ(fresh.baudRate, c.rate) << c.text;
            EXPECT_EQ(fresh.parityIndex, c.parity) << c.text;
            EXPECT_EQ(fresh.dataBitsIndex, c.data) << c.text;
            EXPECT_EQ(fresh.stopBitsIndex, c.stop) << c.text;
        } else {
            EXPECT_EQ(fresh.GetAddress(), "") << c.text;
            EXPECT_EQ(fresh.portIndex, -1) << c.text;
        }
    }

    // A refused text leaves an accepted one in place.
    ASSERT_TRUE(channel.Open("COM2:19200:奇校验:7:2"));
    EXPECT_FALSE(channel.Open("COM9:19200:奇校验:7:2"));
    EXPECT_EQ(channel.GetAddress(), "COM2:19200:奇校验:7:2");
    EXPECT_EQ(channel.portIndex, 1);
    EXPECT_EQ(channel.baudIndex, 4);

    // A device path stands for the port piece.
    ASSERT_TRUE(channel.Open("/dev/ttyUSB7:57600:E:8:1"));
    EXPECT_EQ(channel.portPath, "/dev/ttyUSB7");
    EXPECT_EQ(channel.parityIndex, 2);
    ASSERT_TRUE(channel.Open("COM1:57600:E:8:1"));
    EXPECT_EQ(channel.portPath, "");
}

TEST_F(NetSerialTest, SameTextIsParsedOnceUntilStopOrAFailedStart) {
    const std::string text = Address(pair.a);
    ASSERT_TRUE(channel.Open(text));
    channel.baudRate = 115200;
    EXPECT_TRUE(channel.Open(text));
    EXPECT_EQ(channel.baudRate, 115200) << "the same text is not parsed again";

    ASSERT_TRUE(channel.Start());
    EXPECT_EQ(channel.Driver().SettingsText(), "baud=115200 parity=N data=8 stop=1");
    EXPECT_TRUE(channel.Stop());
    EXPECT_EQ(channel.GetAddress(), "");
    ASSERT_TRUE(channel.Open(text));
    EXPECT_EQ(channel.baudRate, 9600);
    ASSERT_TRUE(channel.Start());
    EXPECT_EQ(channel.Driver().SettingsText(), "baud=9600 parity=N data=8 stop=1");

    // A port that cannot be opened: Start fails quietly and forgets the text.
    Comm::CNetSerial second;
    second.Driver().SetFaultHook(RecordFaults());
    ASSERT_TRUE(second.Open(text));
    EXPECT_FALSE(second.Start()) << "the port is held by the first channel";
    EXPECT_EQ(second.GetAddress(), "");
    EXPECT_TRUE(faults.empty());

    Comm::CNetSerial neverOpened;
    EXPECT_FALSE(neverOpened.Start()) << "no address: port number 0";
}

TEST_F(NetSerialTest, LongReplyCompletesTwoFramesAndIsLogged) {
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    Recorder first, second, watcher;
    ASSERT_TRUE(channel.AddListener(&watcher));

    const Bytes request1 = {0x01, 0x03, 0xAB};
    const Bytes request2 = {0x02};
    channel.Send(Frame(request1, &first, 5000));
    channel.Send(Frame(request2, &second, 5000));
    ASSERT_EQ(far.Read(3, 5000), request1);

    const Bytes reply = Pattern(1000, 7);
    ASSERT_TRUE(far.Write(reply));
    ASSERT_TRUE(SpinUntil([&] { return second.chunks.size() == 1; }, 10000));
    ASSERT_EQ(first.chunks.size(), 1u);
    EXPECT_EQ(first.chunks[0], Bytes(reply.begin(), reply.begin() + 640));
    EXPECT_EQ(second.chunks[0], Bytes(reply.begin() + 640, reply.end()));
    EXPECT_EQ(first.sources, std::vector<std::string>{""});
    EXPECT_EQ(watcher.chunks.size(), 2u);
    EXPECT_EQ(first.timeouts + second.timeouts, 0);
    EXPECT_EQ(far.Read(1, 2000), request2) << "the second frame still goes out";
    EXPECT_FALSE(channel.FrameInFlight());

    EXPECT_NE(console.find("01 03 AB \r\n"), std::string::npos) << console;
    EXPECT_NE(console.find("02 \r\n"), std::string::npos);
    std::string received = Comm::CNetSerial::kReceivedPrefix;
    for (int i = 0; i < 640; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%.2X ", reply[static_cast<std::size_t>(i)]);
        received += hex;
    }
    // A reply's line ends in its round trip.
    received.pop_back();
    EXPECT_NE(console.find(received + "  <"), std::string::npos);
}

TEST_F(NetSerialTest, StartOnAStartedChannelReopensThePort) {
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    Recorder watcher;
    channel.AddListener(&watcher);
    channel.Send(Frame({0x5A}, &watcher, 100, false));
    ASSERT_EQ(far.Read(1, 5000), Bytes{0x5A}) << "the worker is running";

    // The worker hands 0x01 over while the loop does not run; 0x02 then
    // waits unread in the port when Start reopens it.
    ASSERT_TRUE(far.Write({0x01}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(far.Write({0x02}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(channel.Start());
    // Offer 0x03 until the new worker hands it over.
    for (int i = 0; i < 50 && watcher.chunks.empty(); ++i) {
        ASSERT_TRUE(far.Write({0x03}));
        SpinUntil([&] { return !watcher.chunks.empty(); }, 200);
    }
    ASSERT_FALSE(watcher.chunks.empty());
    for (const Bytes& chunk : watcher.chunks) {
        EXPECT_EQ(chunk, Bytes(chunk.size(), 0x03)) << "0x01 was abandoned, 0x02 discarded";
    }
}

TEST_F(NetSerialTest, StopEndsEveryHeldFrameByItsTimeoutAndTransmitsNothing) {
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    Recorder listener;

    channel.Send(Frame({0x10}, &listener, 300));
    channel.Send(Frame({0x20}, &listener, 300));
    channel.Send(Frame({0x30}, &listener, 300, false));
    ASSERT_EQ(far.Read(1, 5000), Bytes{0x10});
    ASSERT_TRUE(channel.Stop());
    EXPECT_FALSE(channel.Driver().WorkerRunning());
    EXPECT_FALSE(channel.Driver().PortOpen());

    ASSERT_TRUE(SpinUntil([&] { return listener.timeouts == 3; }, 10000));
    EXPECT_TRUE(far.Read(1, 300).empty()) << "nothing is transmitted after Stop";
    EXPECT_TRUE(listener.chunks.empty());
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_EQ(channel.QueuedFrames(), 0u);
    // Their time-outs ran from Send, with the first's: none of them left.
    EXPECT_EQ(console.find("20 \r\n"), std::string::npos);
}

TEST_F(NetSerialTest, EmptyFrameIsAnEmptyLineAndEndsByTimeout) {
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    Recorder listener;

    channel.Send(Frame({}, &listener, 200));
    ASSERT_TRUE(SpinUntil([&] { return listener.timeouts == 1; }, 10000));
    EXPECT_EQ(console, "\r\n");
    EXPECT_TRUE(far.Read(1, 200).empty());
}

// The device going away is said once, as a note rather than a box.
TEST_F(NetSerialTest, FarEndGoneEndsFramesByTimeoutAfterOneNote) {
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    Recorder listener;
    channel.AddListener(&listener);

    channel.Send(Frame({0x55}, &listener, 500));
    pair.Kill();
    ASSERT_TRUE(SpinUntil([&] { return listener.timeouts == 1; }, 10000));
    channel.Send(Frame({0x66}, &listener, 200));
    ASSERT_TRUE(SpinUntil([&] { return listener.timeouts == 2; }, 10000));
    EXPECT_TRUE(faults.empty());
    EXPECT_EQ(listener.notes, std::vector<std::string>{pair.a + ": 串口已断开，等待设备重新接入"});
    EXPECT_TRUE(listener.chunks.empty());
    EXPECT_FALSE(channel.Driver().WorkerRunning());
}

TEST_F(NetSerialTest, ListenerStoppingTheChannelFromItsReplyLeavesNoThread) {
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    ASSERT_EQ(ThreadsNamed(Comm::CSerialPort::kWorkerThreadName), 1u);
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    Recorder listener;
    listener.onReceive = [&] { channel.Stop(); };

    channel.Send(Frame({0x42}, &listener, 5000));
    ASSERT_EQ(far.Read(1, 5000), Bytes{0x42});
    ASSERT_TRUE(far.Write({0x99}));
    ASSERT_TRUE(SpinUntil([&] { return listener.chunks.size() == 1; }, 10000));
    EXPECT_EQ(listener.chunks[0], Bytes{0x99});
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_FALSE(channel.Driver().WorkerRunning());
    EXPECT_EQ(ThreadsNamed(Comm::CSerialPort::kWorkerThreadName), 0u);
    EXPECT_EQ(channel.GetAddress(), "");
}

// The slave opens its end a moment after it starts and drops what came
// before: ask until it answers. The reply, and its round trip.
struct Answer {
    Bytes reply;
    std::chrono::nanoseconds roundTrip{};
};
std::optional<Answer> AskSlave(Comm::CNetSerial& channel, const Bytes& request) {
    Recorder listener;
    for (int attempt = 0; attempt < 20 && listener.chunks.empty(); ++attempt) {
        channel.Send(testsupport::MakeFrame(request, &listener, 1000));
        SpinUntil([&] { return !listener.chunks.empty() || listener.timeouts > attempt; }, 5000);
    }
    if (listener.chunks.size() != 1 || !listener.roundTrips[0]) return std::nullopt;
    return Answer{listener.chunks[0], *listener.roundTrips[0]};
}

// A Modbus request's reply ends by its length, not by the quiet gap: with a
// gap of 300 ms the slave's answer (1-3 ms, more on a busy machine) comes
// back in less than half of it; so does its exception reply to a register
// it does not have.
TEST_F(NetSerialTest, ModbusRepliesFromTheSlaveEndByTheirLength) {
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    platform::SerialControlSettings control;
    control.gap.milliseconds = 300;
    channel.Driver().SetControl(control);
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());

    const std::optional<Answer> read = AskSlave(channel, {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->reply, (Bytes{0x01, 0x03, 0x04, 0x12, 0x34, 0x00, 0x01, 0x7F, 0x45}));
    EXPECT_LT(read->roundTrip, std::chrono::milliseconds(150));

    // Register 100 of 10: exception 02, 非法数据地址.
    const std::optional<Answer> refused = AskSlave(channel, {0x01, 0x03, 0x00, 0x64, 0x00, 0x01, 0xC5, 0xD5});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reply, (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));
    EXPECT_LT(refused->roundTrip, std::chrono::milliseconds(150));

    // A write echo, fixed length.
    const std::optional<Answer> written = AskSlave(channel, {0x01, 0x06, 0x00, 0x01, 0x00, 0x05, 0x18, 0x09});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->reply, (Bytes{0x01, 0x06, 0x00, 0x01, 0x00, 0x05, 0x18, 0x09}));
    EXPECT_LT(written->roundTrip, std::chrono::milliseconds(150));
}

// A device that answers a set time after the request's last byte, on a
// thread of its own, so it answers while the test's thread is busy.
class SlowDevice {
public:
    SlowDevice(int fd, std::size_t requestSize, Bytes reply, std::chrono::milliseconds delay)
        : thread([=, this] { Serve(fd, requestSize, reply, delay); }) { }
    ~SlowDevice() { thread.join(); }
    bool Answered() const { return answered.load(); }

private:
    void Serve(int fd, std::size_t requestSize, const Bytes& reply, std::chrono::milliseconds delay) {
        Bytes request(requestSize);
        std::size_t got = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got < requestSize && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(fd, request.data() + got, requestSize - got);
            if (n > 0) got += static_cast<std::size_t>(n);
        }
        if (got < requestSize) return;
        std::this_thread::sleep_for(delay);
        answered = ::write(fd, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
    }

    std::atomic<bool> answered{false};
    std::thread thread;
};

// The round trip runs from when the worker wrote the request to when it read
// the reply whole, not from when this thread heard of either: a thread kept
// busy while the device answers still sees the device's time (here 30 ms),
// neither next to nothing nor the length of the hold-up.
TEST_F(NetSerialTest, RoundTripIsTheDevicesTimeWhileTheWindowThreadIsBusy) {
    using std::chrono::milliseconds;
    const Bytes request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    const Bytes reply = {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};  // whole by its length: no gap to wait for
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    Recorder listener;
    {
        SlowDevice device(far.fd, request.size(), reply, milliseconds(30));
        ASSERT_TRUE(channel.Send(Frame(request, &listener, 5000)));
        std::this_thread::sleep_for(milliseconds(200));  // the window thread is busy
        ASSERT_TRUE(SpinUntil([&] { return !listener.chunks.empty(); }, 10000));
        EXPECT_TRUE(device.Answered());
    }
    ASSERT_EQ(listener.chunks.size(), 1u);
    EXPECT_EQ(listener.chunks[0], reply);
    ASSERT_TRUE(listener.roundTrips[0]);
    EXPECT_GE(*listener.roundTrips[0], milliseconds(30)) << "counted from when this thread heard of the write";
    EXPECT_LT(*listener.roundTrips[0], milliseconds(150)) << "counted to when this thread took the reply";
}

// Frames that want no reply (a responder's answers) leave the line as it
// is: neither an answer still in the driver's buffers nor a request that
// came meanwhile is discarded by the next answer. Here the far end reads
// nothing until all have gone, so the first answer fills its side of the
// pseudo-terminal and the rest waits in the line's buffers, where a clearing
// of the line would drop it.
TEST_F(NetSerialTest, AnswersLeaveWhatTheLineHoldsInPlace) {
    serialtest::RawPty pty;
    ASSERT_TRUE(pty.Ready());
    ASSERT_TRUE(channel.Open(Address(pty.name)));
    ASSERT_TRUE(channel.Start());
    Recorder listener;
    const std::vector<Bytes> answers = {Pattern(6000, 1), Pattern(10, 2), Pattern(10, 3)};
    for (const Bytes& answer : answers) ASSERT_TRUE(channel.Send(Frame(answer, &listener, 5000, false)));
    ASSERT_TRUE(SpinUntil([&] { return !channel.FramesPending(); }, 10000));
    SpinUntil([] { return false; }, 100);  // the last write's notice came after its write

    Bytes expected;
    for (const Bytes& answer : answers) expected.insert(expected.end(), answer.begin(), answer.end());
    Bytes arrived;
    SpinUntil(
        [&] {
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
            if (n > 0) arrived.insert(arrived.end(), buffer, buffer + n);
            return arrived.size() >= expected.size();
        },
        2000);
    EXPECT_EQ(arrived.size(), expected.size());
    EXPECT_EQ(arrived, expected);
    EXPECT_EQ(listener.timeouts, 0);
}

// Only a whole Modbus reply with a CRC that holds to a Modbus request ends
// early; everything else is one chunk ended by the gap, as before.
TEST_F(NetSerialTest, OnlyAWholeModbusReplyEndsBeforeTheGap) {
    using std::chrono::milliseconds;
    const Bytes readRequest = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    const Bytes goodReply = {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};
    struct Case {
        const char* what;
        Bytes request;
        std::vector<Bytes> writes;  // 30 ms apart
        bool byLength;
    };
    const Case cases[] = {
        {"a whole reply", readRequest, {goodReply}, true},
        {"a reply in two pieces", readRequest, {{0x01, 0x03, 0x02}, {0x12, 0x34, 0xB5, 0x33}}, true},
        {"a wrong CRC", readRequest, {{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x34}}, false},
        {"another unit", readRequest, {{0x02, 0x03, 0x02, 0x12, 0x34, 0xF1, 0x33}}, false},
        {"bytes after the reply", readRequest, {{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33, 0x00}}, false},
        {"a request without its CRC", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, {goodReply}, false},
        {"a request with a wrong CRC", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0B}, {goodReply}, false},
        {"a function Modbus does not define", {0x01, 0x41, 0x00, 0x10, 0x50}, {{0x01, 0x41, 0x00, 0x10, 0x50}}, false},
    };
    platform::SerialControlSettings control;
    control.gap.milliseconds = 200;
    channel.Driver().SetControl(control);
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    for (const Case& c : cases) {
        Recorder listener;
        channel.Send(Frame(c.request, &listener, 3000));
        ASSERT_EQ(far.Read(c.request.size(), 3000), c.request) << c.what;
        Bytes all;
        for (const Bytes& piece : c.writes) {
            if (!all.empty()) std::this_thread::sleep_for(milliseconds(30));
            ASSERT_TRUE(far.Write(piece));
            all.insert(all.end(), piece.begin(), piece.end());
        }
        ASSERT_TRUE(SpinUntil([&] { return !listener.chunks.empty(); }, 3000)) << c.what;
        EXPECT_EQ(listener.chunks[0], all) << c.what << ": one chunk";
        ASSERT_TRUE(listener.roundTrips[0]) << c.what;
        if (c.byLength) {
            EXPECT_LT(*listener.roundTrips[0], milliseconds(150)) << c.what;
        } else {
            EXPECT_GE(*listener.roundTrips[0], milliseconds(200)) << c.what << ": the gap ends it";
        }
        ASSERT_TRUE(SpinUntil([&] { return !channel.FrameInFlight(); }, 1000));
    }
}

// The gap in characters follows the line the port was opened with; a
// fixed one is the settings' milliseconds.
TEST_F(NetSerialTest, QuietGapFollowsTheSettingsAndTheLine) {
    using std::chrono::microseconds;
    EXPECT_EQ(channel.Driver().QuietGapDuration(), microseconds(50000)) << "the driver's default";
    platform::SerialControlSettings control;
    control.gap.modbusCharacters = true;
    channel.Driver().SetControl(control);
    ASSERT_TRUE(channel.Open(Address(pair.a, ":9600:E:8:1")));
    ASSERT_TRUE(channel.Start());
    EXPECT_EQ(channel.Driver().QuietGapDuration(), microseconds(4011));
    ASSERT_TRUE(channel.Stop());
    ASSERT_TRUE(channel.Open(Address(pair.a, ":115200:N:8:1")));
    ASSERT_TRUE(channel.Start());
    EXPECT_EQ(channel.Driver().QuietGapDuration(), microseconds(1750));
    control.gap = {false, 120};
    channel.Driver().SetControl(control);
    EXPECT_EQ(channel.Driver().QuietGapDuration(), microseconds(120000));
}

TEST_F(NetSerialTest, ModbusSlaveAnswersAReadOfHoldingRegisterZero) {
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    Recorder listener;

    // The slave opens its end a moment after it starts and drops what came
    // before; ask again until it answers.
    const Bytes request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    for (int attempt = 0; attempt < 20 && listener.chunks.empty(); ++attempt) {
        channel.Send(Frame(request, &listener, 1000));
        SpinUntil([&] { return !listener.chunks.empty() || listener.timeouts > attempt; }, 5000);
    }
    ASSERT_EQ(listener.chunks.size(), 1u);
    const Bytes& reply = listener.chunks[0];
    EXPECT_EQ(reply, (Bytes{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}));
    ASSERT_EQ(reply.size(), 7u);
    const std::uint16_t crc = msgtext::Crc16Modbus(reply.data(), 5);
    EXPECT_EQ(crc & 0xFF, reply[5]);
    EXPECT_EQ(crc >> 8, reply[6]);
    EXPECT_TRUE(faults.empty());
}

}  // namespace

namespace {

// Unplugged and plugged in again: a listening channel says so once each way,
// without a box, and goes on receiving on the same link.
TEST_F(NetSerialTest, ListeningChannelReopensItsPortWhenTheDeviceComesBack) {
    Recorder listener;
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    channel.AddListener(&listener);
    {
        FarEnd far(pair.b);
        ASSERT_TRUE(far.Ok());
        // The worker drops what came before it started reading: write until
        // it is heard, then let any second write arrive too.
        for (int i = 0; i < 50 && listener.chunks.empty(); ++i) {
            ASSERT_TRUE(far.Write({0x01}));
            SpinUntil([&] { return !listener.chunks.empty(); }, 100);
        }
        ASSERT_FALSE(listener.chunks.empty());
        SpinUntil([] { return false; }, 100);
    }
    const std::size_t heard = listener.chunks.size();

    pair.Kill();
    ASSERT_TRUE(SpinUntil([&] { return !listener.notes.empty(); }));
    EXPECT_EQ(listener.notes, std::vector<std::string>{pair.a + ": 串口已断开，等待设备重新接入"});
    EXPECT_TRUE(faults.empty());
    // A send while it is away fails as a failed open does.
    EXPECT_FALSE(channel.Start());
    EXPECT_EQ(channel.OpenFailureText(), pair.a + ": 设备不存在");
    ASSERT_TRUE(channel.Open(Address(pair.a)));

    pair.Replug();
    ASSERT_TRUE(pair.Ready());
    ASSERT_TRUE(SpinUntil([&] { return listener.notes.size() == 2; }));
    EXPECT_EQ(listener.notes[1], pair.a + ": 串口已重新打开");
    FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    // The reopened port's worker, too, drops what came before it started.
    for (int i = 0; i < 50 && listener.chunks.size() == heard; ++i) {
        ASSERT_TRUE(far.Write({0x02, 0x03}));
        SpinUntil([&] { return listener.chunks.size() > heard; }, 100);
    }
    ASSERT_GT(listener.chunks.size(), heard);
    EXPECT_EQ(listener.chunks[heard], (Bytes{0x02, 0x03}));
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(listener.notes.size(), 2u);  // once each way
    EXPECT_NE(console.find("串口已断开"), std::string::npos);
    EXPECT_NE(console.find("串口已重新打开"), std::string::npos);
    EXPECT_TRUE(faults.empty());
    channel.RemoveListener(&listener);
}

// Every return of the device reopens the port, however soon the far end
// comes back and whether or not the GUI thread saw it go first: the far
// end restarts with the same links after a pause of 50 to 300 ms, during
// which the window's event loop runs (every second cycle) or is held up.
TEST_F(NetSerialTest, EveryReturnOfTheDeviceReopensThePort) {
    Recorder listener;
    ASSERT_TRUE(channel.Open(Address(pair.a)));
    ASSERT_TRUE(channel.Start());
    channel.AddListener(&listener);
    std::mt19937 jitter(18);
    constexpr int kCycles = 24;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        pair.Kill();
        const auto pause = std::chrono::milliseconds(50 + jitter() % 251);
        if (cycle % 2 == 0) {
            SpinUntil([] { return false; }, static_cast<int>(pause.count()));
        } else {
            std::this_thread::sleep_for(pause);
        }
        pair.Replug();
        ASSERT_TRUE(pair.Ready());
        FarEnd far(pair.b);
        ASSERT_TRUE(far.Ok());
        // A starting worker drops what came before it: write until heard
        // (the chunks of the cycle before may still come first).
        const std::size_t heard = listener.chunks.size();
        const auto mark = static_cast<std::uint8_t>(cycle);
        const auto markHeard = [&] {
            for (std::size_t i = heard; i < listener.chunks.size(); ++i) {
                if (!listener.chunks[i].empty() && listener.chunks[i].back() == mark) return true;
            }
            return false;
        };
        for (int i = 0; i < 100 && !markHeard(); ++i) {
            ASSERT_TRUE(far.Write({mark}));
            SpinUntil(markHeard, 50);
        }
        ASSERT_TRUE(markHeard()) << "cycle " << cycle << ": the port stayed closed";
    }
    // Said once each way, every time.
    ASSERT_EQ(listener.notes.size(), 2u * kCycles);
    for (std::size_t i = 0; i < listener.notes.size(); ++i) {
        EXPECT_EQ(listener.notes[i], pair.a + (i % 2 == 0 ? ": 串口已断开，等待设备重新接入" : ": 串口已重新打开"))
            << i;
    }
    EXPECT_TRUE(faults.empty());
    channel.RemoveListener(&listener);
}

}  // namespace
