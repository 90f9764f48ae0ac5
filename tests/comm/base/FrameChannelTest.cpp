#include "comm/FrameChannel.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/gui/GuiThread.h"
#include "support/Frames.h"
#include "support/QtApp.h"
#include "timer/CDTimer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The timer service's injected monotonic clock, in milliseconds.
std::int64_t fakeNow = 0;
platform::MonotonicTime ReadFakeClock() { return platform::MonotonicTime(std::chrono::milliseconds(fakeNow)); }

std::vector<std::string> events;  // what happened, in order, across channel and listeners

// A sending channel with no line: it records what it transmits, and the test
// makes bytes arrive.
class TestChannel : public Comm::FrameChannel {
public:
    explicit TestChannel(std::string n = "ch") : name(std::move(n)) { }
    ~TestChannel() override { events.push_back("delete " + name); }

    bool Open(std::string address) override {
        if (address.empty() || address == "bad") {
            return false;
        }
        return SetAddress(std::move(address));
    }
    bool Start() override { return true; }
    bool Stop() override {
        addressText.clear();
        return true;
    }
    void Arrive(const Bytes& bytes, const std::string& source = "src", bool fromPeer = true) {
        DeliverReceived(bytes.data(), static_cast<std::int32_t>(bytes.size()), source, fromPeer);
    }
    void OnCommMessage(std::span<const std::uint8_t> chunk, platform::MonotonicTime) override {
        notified.emplace_back(chunk.begin(), chunk.end());
        notifiedOnThread = std::this_thread::get_id();
    }

    // The line took the frame in flight whole (a channel that hands off later).
    void LineTookIt() { FrameHandedToLine(); }
    void LineBack() {
        canTransmit = true;
        SendNext();
    }
    void HandOffLater() { handOffLater = true; }

    std::vector<Bytes> transmitted;
    std::vector<Bytes> notified;
    std::thread::id notifiedOnThread;
    bool canTransmit = true;
    bool canQueue = true;

protected:
    bool CanTransmit() const override { return canTransmit; }
    bool CanQueue() const override { return canQueue; }
    void Transmit(const Comm::OwnedFrame& frame) override {
        transmitted.push_back(frame.bytes);
        events.push_back("tx " + std::to_string(frame.bytes.empty() ? -1 : frame.bytes[0]));
    }
    void AbandonTransmit() override { events.push_back("abandon"); }

private:
    std::string name;
};

class Recorder : public Comm::ICommListener {
public:
    explicit Recorder(std::string n) : name(std::move(n)) { }
    void OnReceive(Comm::IComm*, const std::uint8_t* data, std::int32_t length, std::string source) override {
        events.push_back(name + " rx " + std::to_string(length ? data[0] : -1) + " " + source);
        if (onReceive) {
            onReceive();
        }
    }
    void OnTimeout(Comm::IComm*) override {
        events.push_back(name + " timeout");
        if (onTimeout) {
            onTimeout();
        }
    }
    std::string name;
    std::function<void()> onReceive, onTimeout;
};

Comm::CommFrame Frame(const Bytes& bytes, Comm::ICommListener* listener, bool wantReply = true, int timeoutMs = 100) {
    return testsupport::MakeFrame(bytes, listener, timeoutMs, wantReply);
}

class FrameChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        fakeNow = 0;
        Timer::CDTimer::SetClock(&ReadFakeClock);
    }
    void TearDown() override { Timer::CDTimer::SetClock(nullptr); }
    void Elapse(int ms) {
        fakeNow += ms;
        Timer::CDTimer::Instance()->OnTick();
    }

    TestChannel channel;
    Recorder window{"win"}, other{"other"};
};

TEST_F(FrameChannelTest, ReplyGoesToTheFrameListenerThenToRegisteredListenersOnceEach) {
    channel.AddListener(&other);
    channel.AddListener(&window);
    channel.Send(Frame({1}, &window));
    channel.Arrive({9});
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win rx 9 src", "other rx 9 src"}));
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_EQ(Timer::CDTimer::Instance()->ArmedCount(), 0u);
    Elapse(500);  // no late time-out for an answered frame
    EXPECT_EQ(events.size(), 3u);
}

// A frame that wants no reply (a responder's answer) is no one's question:
// it ends as it leaves, no reply is its, and no time-out follows.
TEST_F(FrameChannelTest, FrameThatWantsNoReplyEndsOnTheLine) {
    channel.Send(Frame({1}, &window, false));
    channel.Arrive({9});
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1"}));

    events.clear();
    channel.AddListener(&window);  // registered: gets the reply once, as a listener
    channel.Send(Frame({2}, &window, false));
    channel.Arrive({8});
    EXPECT_EQ(events, (std::vector<std::string>{"tx 2", "win rx 8 src"}));

    events.clear();
    channel.Send(Frame({3}, &window, false, 100));
    channel.Send(Frame({4}, &window, false, 100));
    EXPECT_FALSE(channel.FrameInFlight());
    Elapse(50);
    Elapse(50);
    EXPECT_EQ(events, (std::vector<std::string>{"tx 3", "tx 4"}));
    EXPECT_EQ(Timer::CDTimer::Instance()->ArmedCount(), 0u);
}

// A 1000 ms time-out sent between two ticks of a tick that was already
// running: a reply just inside the time-out answers the frame, and the
// time-out never comes before 1000 ms; one after it is no reply.
TEST_F(FrameChannelTest, ReplyJustInsideTheTimeOutAnswersAndNothingFiresEarly) {
    struct Idle : Timer::ITimerListener {
        virtual ~Idle() = default;
        void OnTimer(int) override { }
    } keepsTheTick;
    struct Case {
        std::int64_t replyAfter;  // ms after the frame left
        bool answers;
    };
    for (const Case k : {Case{980, true}, Case{999, true}, Case{1060, false}}) {
        events.clear();
        fakeNow = 0;
        Timer::CDTimer::Instance()->StartTimer(3600000, &keepsTheTick);  // the tick runs from 0
        fakeNow = 40;
        channel.Send(Frame({1}, &window, true, 1000));
        const std::int64_t replyAt = 40 + k.replyAfter;
        for (std::int64_t tickAt = 50; tickAt <= replyAt; tickAt += 50) {
            fakeNow = tickAt;
            Timer::CDTimer::Instance()->OnTick();
            if (tickAt < 1040) {
                ASSERT_EQ(events, std::vector<std::string>{"tx 1"}) << "time-out at " << tickAt;
            }
        }
        fakeNow = replyAt;
        channel.Arrive({9});
        Timer::CDTimer::Instance()->StopTimer(&keepsTheTick);
        const std::vector<std::string> expected = k.answers ? std::vector<std::string>{"tx 1", "win rx 9 src"}
                                                            : std::vector<std::string>{"tx 1", "win timeout"};
        EXPECT_EQ(events, expected) << "reply " << k.replyAfter << " ms after the frame";
        EXPECT_FALSE(channel.FrameInFlight());
    }
}

// Bytes from somewhere other than the peer reach the waiting frame's
// listener and the registered ones as traffic; the frame keeps waiting and
// ends by its own reply or time-out.
TEST_F(FrameChannelTest, BytesFromElsewhereAnswerNothing) {
    channel.AddListener(&other);
    bool calledReply = true;
    window.onReceive = [&] { calledReply = channel.DeliveringReply(); };
    channel.Send(Frame({1}, &window, true, 100));
    channel.Arrive({7}, "elsewhere", false);
    EXPECT_FALSE(calledReply);
    EXPECT_TRUE(channel.FrameInFlight());
    Elapse(100);
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win rx 7 elsewhere", "other rx 7 elsewhere", "win timeout"}));

    events.clear();
    channel.Send(Frame({2}, &window, true, 100));
    channel.Arrive({7}, "elsewhere", false);
    channel.Arrive({8});
    EXPECT_TRUE(calledReply);
    EXPECT_FALSE(channel.FrameInFlight());
    EXPECT_EQ(events,
              (std::vector<std::string>{"tx 2", "win rx 7 elsewhere", "other rx 7 elsewhere", "win rx 8 src",
                                        "other rx 8 src"}));
}

TEST_F(FrameChannelTest, BytesWithNothingInFlightReachOnlyRegisteredListeners) {
    channel.AddListener(&other);
    channel.Arrive({7}, "");
    EXPECT_EQ(events, std::vector<std::string>{"other rx 7 "});
}

TEST_F(FrameChannelTest, FramesLeaveOneAtATimeInOrder) {
    channel.Send(Frame({1}, &window, true, 100));
    channel.Send(Frame({2}, &window, true, 100));
    channel.Send(Frame({3}, &window, true, 200));
    EXPECT_EQ(channel.transmitted.size(), 1u);
    EXPECT_EQ(channel.QueuedFrames(), 2u);
    channel.Arrive({0x11});
    Elapse(60);
    Elapse(60);  // frame 2 times out
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win rx 17 src", "tx 2", "win timeout", "tx 3"}));
}

// A frame's time-out runs from the moment it was given to Send: waiting
// behind a slow frame uses it up, and a frame whose time-out has passed
// ends by it without ever leaving, even when the frame ahead of it ends in
// the same tick.
TEST_F(FrameChannelTest, TimeoutsCountFromSendAndAFrameThatWaitedTooLongNeverLeaves) {
    channel.Send(Frame({1}, &window, true, 300));
    Elapse(100);
    channel.Send(Frame({2}, &window, true, 150));  // due at 250, while frame 1 is still in flight
    channel.Send(Frame({3}, &window, true, 200));  // due at 300, with frame 1
    channel.Send(Frame({4}, &window, true, 1000));
    Elapse(100);
    Elapse(50);
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win timeout"})) << "frame 2, still waiting";
    Elapse(50);
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win timeout", "win timeout", "win timeout", "tx 4"}));
    EXPECT_EQ(channel.transmitted.size(), 2u);
    EXPECT_EQ(channel.QueuedFrames(), 0u);
    channel.Arrive({0x44});
    EXPECT_EQ(events.back(), "win rx 68 src");
    EXPECT_EQ(Timer::CDTimer::Instance()->ArmedCount(), 0u);
}

// A channel whose line is away for now (a connection being made again) keeps
// frames; they end by their own time-outs if the line does not come back in
// time. One that cannot send at all takes nothing.
TEST_F(FrameChannelTest, FramesWaitForTheLineWithinTheirTimeoutsAndAreRefusedWithoutOne) {
    channel.canTransmit = false;
    EXPECT_TRUE(channel.Send(Frame({1}, &window, true, 100)));
    EXPECT_TRUE(channel.Send(Frame({2}, &window, true, 500)));
    EXPECT_TRUE(channel.FramesPending());
    Elapse(100);
    EXPECT_EQ(events, std::vector<std::string>{"win timeout"});
    channel.LineBack();
    EXPECT_EQ(events, (std::vector<std::string>{"win timeout", "tx 2"}));

    events.clear();
    channel.Arrive({5});
    channel.canTransmit = false;
    channel.canQueue = false;
    EXPECT_FALSE(channel.Send(Frame({3}, &window)));
    EXPECT_FALSE(channel.FramesPending());
    EXPECT_EQ(Timer::CDTimer::Instance()->ArmedCount(), 0u);
    Elapse(1000);
    channel.LineBack();
    EXPECT_EQ(events, std::vector<std::string>{"win rx 5 src"}) << "nothing was kept to leave later";
}

// Cancelling ends every frame at once and tells nobody: the waiting ones are
// dropped, and the one in flight is given up; a write that had not finished
// is abandoned. Later bytes answer none of them.
TEST_F(FrameChannelTest, CancelEndsWaitingAndInFlightFramesWithoutAReport) {
    for (const bool leftWhole : {true, false}) {
        SCOPED_TRACE(leftWhole ? "frame in flight had left" : "frame in flight still being written");
        events.clear();
        TestChannel line;
        line.AddListener(&other);
        if (!leftWhole) line.HandOffLater();
        line.Send(Frame({1}, &window));
        line.Send(Frame({2}, &window));
        EXPECT_TRUE(line.FramesPending());
        line.CancelFrames();
        EXPECT_FALSE(line.FramesPending());
        EXPECT_FALSE(line.FrameInFlight());
        EXPECT_EQ(Timer::CDTimer::Instance()->ArmedCount(), 0u);
        Elapse(1000);
        line.Arrive({9});
        std::vector<std::string> expected{"tx 1"};
        if (!leftWhole) expected.push_back("abandon");
        expected.push_back("other rx 9 src");
        EXPECT_EQ(events, expected);
    }
}

// A frame whose time-out comes before the line has taken it whole is
// abandoned before its listener hears of the time-out; one that left is not.
TEST_F(FrameChannelTest, TimeoutOfAFrameStillBeingWrittenAbandonsTheWrite) {
    channel.HandOffLater();
    channel.Send(Frame({1}, &window, true, 100));
    Elapse(100);
    channel.Send(Frame({2}, &window, true, 100));
    channel.LineTookIt();
    Elapse(100);
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "abandon", "win timeout", "tx 2", "win timeout"}));
}

TEST_F(FrameChannelTest, SendFromOnTimeoutLeavesRightAfterTheTimedOutFrame) {
    window.onTimeout = [&] {
        if (channel.transmitted.size() == 1) {
            channel.Send(Frame({2}, &window));
        }
    };
    channel.Send(Frame({1}, &window));
    Elapse(100);
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win timeout", "tx 2"}));
    EXPECT_TRUE(channel.FrameInFlight());
}

TEST_F(FrameChannelTest, SendFromOnReceiveWithNothingInFlightEndsByItsOwnTimeout) {
    channel.AddListener(&other);
    other.onReceive = [&] {
        if (channel.transmitted.empty()) {
            channel.Send(Frame({5}, &other, true, 100));
        }
    };
    channel.Arrive({1});
    EXPECT_EQ(events, (std::vector<std::string>{"other rx 1 src", "tx 5"}));
    EXPECT_TRUE(channel.FrameInFlight()) << "the delivery under way must not complete the new frame";
    Elapse(100);
    EXPECT_EQ(events.back(), "other timeout");
}

TEST_F(FrameChannelTest, SendFromOnReceiveDuringAReplyWaitsForThatReplyToFinish) {
    window.onReceive = [&] { channel.Send(Frame({2}, &window)); };
    channel.Send(Frame({1}, &window));
    channel.Arrive({9});
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win rx 9 src", "tx 2"}));
}

TEST_F(FrameChannelTest, FramesThatWaitedForTheLineLeaveWithTheNextReceipt) {
    channel.canTransmit = false;
    channel.Send(Frame({1}, &window, true, 5000));
    channel.Send(Frame({2}, &window, true, 5000));
    Elapse(1000);
    EXPECT_TRUE(events.empty());
    channel.canTransmit = true;
    channel.AddListener(&other);
    channel.Arrive({5});
    EXPECT_EQ(events, (std::vector<std::string>{"other rx 5 src", "tx 1"}));
    EXPECT_EQ(channel.QueuedFrames(), 1u);
}

TEST_F(FrameChannelTest, ListenersRegisterOnceAndReRegistrationMovesToTheEnd) {
    EXPECT_FALSE(channel.AddListener(nullptr));
    EXPECT_TRUE(channel.AddListener(&window));
    EXPECT_TRUE(channel.AddListener(&other));
    EXPECT_TRUE(channel.AddListener(&window));
    channel.Arrive({3});
    EXPECT_EQ(events, (std::vector<std::string>{"other rx 3 src", "win rx 3 src"}));
    channel.RemoveListener(&other);
    channel.RemoveListener(&other);
    EXPECT_EQ(channel.Listeners(), std::vector<Comm::ICommListener*>{&window});
}

TEST_F(FrameChannelTest, ListenerRemovedByAnEarlierOneIsNotCalled) {
    channel.AddListener(&window);
    channel.AddListener(&other);
    window.onReceive = [&] { channel.RemoveListener(&other); };
    channel.Arrive({4});
    EXPECT_EQ(events, std::vector<std::string>{"win rx 4 src"});
}

TEST_F(FrameChannelTest, OpenAndSendWithARefusedAddressQueuesNothing) {
    EXPECT_FALSE(channel.OpenAndSend(Frame({1}, &window), "bad"));
    EXPECT_TRUE(channel.transmitted.empty());
    EXPECT_FALSE(channel.FrameInFlight());
}

TEST_F(FrameChannelTest, EmptyFrameIsSentAndCopiedWithoutBytes) {
    channel.Send(Comm::CommFrame{true, nullptr, 0, 100, &window});
    ASSERT_EQ(channel.transmitted.size(), 1u);
    EXPECT_TRUE(channel.transmitted[0].empty());
}

TEST_F(FrameChannelTest, FrameBytesAreTheChannelsOwnCopy) {
    Bytes caller{1, 2, 3};
    channel.Send(Frame({9}, &window));
    channel.Send(Frame(caller, &window));
    caller.assign({7, 7, 7});
    channel.Arrive({0});
    EXPECT_EQ(channel.transmitted.back(), (Bytes{1, 2, 3}));
}

TEST(FrameChannelLifetime, DestructionFreesFramesAndDisarmsTheTimer) {
    events.clear();
    Recorder window{"win"};
    Timer::CDTimer* service = Timer::CDTimer::Instance();
    const std::size_t armedBefore = service->ArmedCount();
    {
        TestChannel channel;
        channel.AddListener(&window);
        for (std::uint8_t i = 0; i < 3; ++i) {
            channel.Send(Frame({i, i, i}, &window));
        }
        EXPECT_EQ(service->ArmedCount(), armedBefore + 3);  // each frame's time-out
    }
    EXPECT_EQ(service->ArmedCount(), armedBefore);
    service->OnTick();  // nothing left to call into the destroyed channel
}

TEST(CommListenerOwnership, DeletesOwnedChannelsInListOrderSkippingNulls) {
    events.clear();
    {
        Recorder owner{"owner"};
        owner.ownedComms = {new TestChannel("udp"), nullptr, new TestChannel("tcp"), nullptr,
                            new TestChannel("serial")};
    }
    EXPECT_EQ(events, (std::vector<std::string>{"delete udp", "delete tcp", "delete serial"}));
}

// The route from a worker thread into the GUI thread.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::QtApp();
        stopFd = eventfd(0, EFD_CLOEXEC);
        ASSERT_GE(stopFd, 0);
    }
    void TearDown() override { ::close(stopFd); }
    void RequestStop() {
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(stopFd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    int stopFd = -1;
};

TEST_F(HandOverTest, CommNotifyRunsOnTheWindowThreadWhileTheWorkerWaits) {
    TestChannel channel;
    ASSERT_TRUE(channel.Open("somewhere"));
    ASSERT_NE(channel.HandOff(), nullptr);
    std::atomic<bool> returned{false}, result{false};
    std::thread worker([&] {
        const Bytes chunk = {0x12, 0x34};
        result = channel.HandOff()->RunAndWait(
            [&] { channel.HandOff()->DeliverChunk(chunk, platform::MonotonicNow()); }, stopFd);
        returned = true;
    });
    EXPECT_TRUE(testsupport::SpinUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(result);
    ASSERT_EQ(channel.notified.size(), 1u);
    EXPECT_EQ(channel.notified[0], (Bytes{0x12, 0x34}));
    EXPECT_EQ(channel.notifiedOnThread, std::this_thread::get_id());
}

TEST_F(HandOverTest, StopAbandonsAHandOverThatHasNotStarted) {
    platform::GuiHandOff window(nullptr);
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    // The GUI thread is busy (not dispatching) while the worker hands over.
    std::thread worker([&] { result = window.RunAndWait([&] { ran = true; }, stopFd) ? 1 : 0; });
    RequestStop();
    worker.join();
    EXPECT_EQ(result, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran) << "an abandoned hand-over must never be delivered";
}

TEST_F(HandOverTest, StopFromInsideTheRunningCallReleasesTheWorker) {
    platform::GuiHandOff window(nullptr);
    std::atomic<bool> workerDone{false};
    bool callFinished = false;
    std::thread worker;
    // The call itself asks the worker to stop and waits for it to end, as a
    // listener that stops the serial channel from OnReceive does.
    auto call = [&] {
        RequestStop();
        worker.join();
        callFinished = true;
    };
    worker = std::thread([&] {
        window.RunAndWait(call, stopFd);
        workerDone = true;
    });
    EXPECT_TRUE(testsupport::SpinUntil([&] { return callFinished; }));
    EXPECT_TRUE(workerDone);
}

TEST_F(HandOverTest, ChannelWithoutHandlerIgnoresCommNotify) {
    struct Plain : Comm::FrameChannel {
        bool Open(std::string a) override { return SetAddress(std::move(a)); }
        bool Start() override { return true; }
        bool Stop() override { return true; }
        void Transmit(const Comm::OwnedFrame&) override { }
    } plain;
    ASSERT_TRUE(plain.Open("x"));
    const Bytes chunk = {1, 2};
    plain.HandOff()->DeliverChunk(chunk, platform::MonotonicNow());
    EXPECT_FALSE(plain.FrameInFlight());
}

}  // namespace

// Listener callbacks that run a nested event loop (a message box, say) while
// the channel's timer service and arrivals keep being served.
class NestedLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::QtApp();
        events.clear();
        ASSERT_TRUE(channel.Open("somewhere"));  // the channel's and the timer service's windows
    }
    static void Spin(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    TestChannel channel;
    Recorder window{"win"}, other{"other"};
};

// A reply whose listener spins past the time-out: the frame ends once, by
// that reply; the next frame waits until the callback has returned, and more
// bytes meanwhile do not answer the ending frame again. A waiting frame's
// time-out keeps running meanwhile.
TEST_F(NestedLoopTest, FrameAnsweredWhileItsListenerSpinsDoesNotAlsoTimeOut) {
    window.onReceive = [&] {
        if (channel.transmitted.size() != 1) return;
        QTimer::singleShot(50, [&] { channel.Arrive({8}); });
        Spin(400);
        events.push_back("win rx end");
    };
    channel.Send(Frame({1}, &window, true, 100));
    channel.Send(Frame({2}, &window, true, 100));
    channel.Send(Frame({3}, &window, true, 1000));
    channel.Arrive({9});
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win rx 9 src", "win timeout", "win rx end", "tx 3"}));
    // The next frame still has its own time-out.
    ASSERT_TRUE(testsupport::SpinUntil([] { return events.back() == "win timeout"; }));
    EXPECT_EQ(events.size(), 6u);
}

// A time-out whose listener spins while bytes arrive: those bytes go to the
// registered listeners only, never as the timed-out frame's reply.
TEST_F(NestedLoopTest, BytesDuringATimeoutCallbackDoNotAnswerTheTimedOutFrame) {
    channel.AddListener(&other);
    window.onTimeout = [&] {
        if (channel.transmitted.size() != 1) return;
        QTimer::singleShot(50, [&] { channel.Arrive({9}); });
        Spin(300);
        events.push_back("win timeout end");
    };
    channel.Send(Frame({1}, &window, true, 100));
    channel.Send(Frame({2}, &window, true, 5000));
    ASSERT_TRUE(testsupport::SpinUntil([] { return events.size() >= 5; }));
    EXPECT_EQ(events, (std::vector<std::string>{"tx 1", "win timeout", "other rx 9 src", "win timeout end", "tx 2"}));
}
