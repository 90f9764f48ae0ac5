#include "timer/CDTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "support/QtApp.h"

namespace {

// The injected monotonic clock, in milliseconds.
std::int64_t fakeNow = 0;
platform::MonotonicTime ReadFakeClock() { return platform::MonotonicTime(std::chrono::milliseconds(fakeNow)); }

std::vector<std::string> calls;

struct NamedListener : Timer::ITimerListener {
    explicit NamedListener(std::string n) : name(std::move(n)) { }
    virtual ~NamedListener() = default;
    void OnTimer(int timerId) override {
        calls.push_back(name + ":" + std::to_string(timerId));
        if (onTimer) {
            onTimer();
        }
    }
    std::string name;
    std::function<void()> onTimer;
};

class CDTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        fakeNow = 0;
        Timer::CDTimer::SetClock(&ReadFakeClock);
    }
    void TearDown() override {
        for (NamedListener* l : {&a, &b, &c}) {
            service->StopTimer(l);
        }
        Timer::CDTimer::SetClock(nullptr);
    }
    void TickAt(std::int64_t now) {
        fakeNow = now;
        service->OnTick();
    }

    Timer::CDTimer* service = Timer::CDTimer::Instance();
    NamedListener a{"a"}, b{"b"}, c{"c"};
};

TEST_F(CDTimerTest, ReArmingRestartsTheCountFromZero) {
    service->StartTimer(200, &a);
    TickAt(100);
    service->StartTimer(200, &a);
    TickAt(200);  // the first arming would have expired here
    EXPECT_TRUE(calls.empty());
    TickAt(250);
    EXPECT_TRUE(calls.empty());
    TickAt(300);
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
    EXPECT_EQ(service->ArmedCount(), 0u);
}

TEST_F(CDTimerTest, SameTickExpiriesRunInFirstArmedOrder) {
    service->StartTimer(100, &b);
    service->StartTimer(100, &a);
    service->StartTimer(100, &b);  // re-arming keeps b's place
    service->StartTimer(500, &c);
    TickAt(100);
    EXPECT_EQ(calls, (std::vector<std::string>{"b:0", "a:0"}));
    EXPECT_EQ(service->ArmedCount(), 1u);
}

TEST_F(CDTimerTest, PeriodZeroOrNegativeExpiresAtTheNextTick) {
    service->StartTimer(0, &a);
    service->StartTimer(-5, &b);
    TickAt(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0", "b:0"}));
}

// Whenever a timer is armed within the tick's period, and whatever else is
// armed, it expires at the first tick at or after its time: never before,
// and less than one tick after.
TEST_F(CDTimerTest, ExpiresAtTheFirstTickAtOrAfterItsTime) {
    struct Case {
        std::int64_t armedAt;  // the tick runs at 0, 50, 100...
        int periodMs;
        std::int64_t firstTickAt;
    };
    const Case cases[] = {
        {0, 1000, 1000}, {1, 1000, 1050}, {40, 1000, 1050}, {49, 1000, 1050}, {50, 1000, 1050},
        {10, 40, 50},    {10, 41, 100},   {30, 100, 150},   {0, 1, 50},
    };
    for (const Case& k : cases) {
        calls.clear();
        fakeNow = 0;
        service->StartTimer(3600000, &c);  // keeps the tick running from 0
        fakeNow = k.armedAt;
        service->StartTimer(k.periodMs, &a);
        std::int64_t firedAt = -1;
        for (std::int64_t tickAt = 50; tickAt <= k.armedAt + k.periodMs + 100 && firedAt < 0; tickAt += 50) {
            TickAt(tickAt);
            if (!calls.empty()) firedAt = tickAt;
        }
        EXPECT_EQ(firedAt, k.firstTickAt) << "armed at " << k.armedAt << " for " << k.periodMs << " ms";
        service->StopTimer(&a);
        service->StopTimer(&c);
    }
}

// The clock may stand still between ticks (a tick late on a busy machine
// reads a later time, never an earlier one) or leap ahead (the process was
// stopped): what is due fires at the next tick, the rest keeps its time.
TEST_F(CDTimerTest, LateTickFiresWhatIsDueAndKeepsTheRest) {
    service->StartTimer(1000, &a);
    service->StartTimer(5000, &b);
    TickAt(50);
    TickAt(50);
    EXPECT_TRUE(calls.empty());
    TickAt(4999);
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
    TickAt(5000);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0", "b:0"}));
}

TEST_F(CDTimerTest, ListenerMayReArmItselfFromOnTimer) {
    a.onTimer = [this] {
        if (calls.size() < 2) {
            service->StartTimer(100, &a);
        }
    };
    service->StartTimer(100, &a);
    TickAt(100);
    EXPECT_EQ(service->ArmedCount(), 1u);
    TickAt(150);
    EXPECT_EQ(calls.size(), 1u);
    TickAt(200);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(service->ArmedCount(), 0u);
}

TEST_F(CDTimerTest, ListenerStoppingOrReArmingAnotherExpiredOneAtTheSameTick) {
    a.onTimer = [this] {
        service->StopTimer(&b);
        service->StartTimer(100, &c);
    };
    service->StartTimer(50, &a);
    service->StartTimer(50, &b);
    service->StartTimer(50, &c);
    TickAt(50);
    // b was stopped and c re-armed before their turn: neither runs now.
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
    EXPECT_EQ(service->ArmedCount(), 1u);
    TickAt(150);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0", "c:0"}));
}

// A due timer stopped by an earlier listener frees its entry; a timer armed
// right after with period <= 0 may get the same block. It was armed after
// this tick's measurement, so it belongs to the next tick, not this one.
TEST_F(CDTimerTest, TimerArmedInPlaceOfAStoppedDueOneWaitsForTheNextTick) {
    struct Case {
        NamedListener* rearmed;
        int periodMs;
    };
    for (const Case& k : {Case{&b, 0}, Case{&c, 0}, Case{&c, -1}}) {
        calls.clear();
        a.onTimer = [this, k] {
            service->StopTimer(&b);
            service->StartTimer(k.periodMs, k.rearmed);
        };
        service->StartTimer(50, &a);
        service->StartTimer(50, &b);
        TickAt(fakeNow + 50);
        EXPECT_EQ(calls, std::vector<std::string>{"a:0"}) << k.rearmed->name << " period " << k.periodMs;
        EXPECT_EQ(service->ArmedCount(), 1u);
        TickAt(fakeNow + 50);
        EXPECT_EQ(calls, (std::vector<std::string>{"a:0", k.rearmed->name + ":0"}));
        EXPECT_EQ(service->ArmedCount(), 0u);
    }
}

TEST_F(CDTimerTest, StopTimerWithoutEntryChangesNothing) {
    service->StartTimer(100, &a);
    service->StopTimer(&b);
    EXPECT_EQ(service->ArmedCount(), 1u);
    TickAt(100);
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
}

// The real tick on the GUI thread: it runs only while a timer is armed.
TEST(CDTimerTick, RunsOnlyWhileArmedAndFiresOnTheRealClock) {
    testsupport::QtApp();
    Timer::CDTimer* service = Timer::CDTimer::Instance();
    ASSERT_TRUE(service->EnsureWindow());
    EXPECT_FALSE(service->TickRunning());

    calls.clear();
    NamedListener a{"a"}, b{"b"};
    platform::MonotonicTime firedAt{};
    a.onTimer = [&firedAt] { firedAt = platform::MonotonicNow(); };
    const platform::MonotonicTime armedAt = platform::MonotonicNow();
    service->StartTimer(120, &a);
    EXPECT_TRUE(service->TickRunning());
    EXPECT_TRUE(testsupport::SpinUntil([] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
    EXPECT_GE(firedAt - armedAt, std::chrono::milliseconds(120));
    // The tick outlives the last expiry until a StopTimer finds the list empty.
    EXPECT_TRUE(service->TickRunning());
    service->StopTimer(&a);
    EXPECT_FALSE(service->TickRunning());

    service->StartTimer(10000, &a);
    service->StartTimer(10000, &b);
    service->StopTimer(&a);
    EXPECT_TRUE(service->TickRunning());
    service->StopTimer(&b);
    EXPECT_FALSE(service->TickRunning());
}

}  // namespace
