#include "timer/CDTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MainWindow.h"
#include "support/QtApp.h"

namespace {

std::int32_t fakeNow = 0;
std::int32_t ReadFakeClock() { return fakeNow; }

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
    void TickAt(std::int32_t now) {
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

TEST_F(CDTimerTest, FirstEntryResetsTheMeasurementLaterOnesDoNot) {
    fakeNow = 1000;
    service->StartTimer(100, &a);  // measurement starts at 1000
    fakeNow = 1090;
    service->StartTimer(100, &b);  // does not move it
    TickAt(1100);
    // Both are credited the whole 100 ms since 1000: b fires early, as a
    // timer armed between ticks may.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0", "b:0"}));
}

TEST_F(CDTimerTest, ElapsedAcrossTheHourAndClockJumps) {
    struct Case {
        const char* what;
        std::int32_t last, now, elapsed;
    };
    const Case cases[] = {
        {"steady", 1000, 1050, 50},
        {"top of the hour", 3599980, 30, 50},
        {"ten minutes forward", 0, 600000, 600000},
        {"set back five minutes", 1000000, 700000, 0},
        {"set back a little", 1000000, 999990, 59990},
    };
    for (const Case& k : cases) {
        fakeNow = k.last;
        service->StartTimer(1, &a);  // first entry: measurement starts at `last`
        fakeNow = k.now;
        EXPECT_EQ(service->MeasureElapsed(), k.elapsed) << k.what;
        service->StopTimer(&a);
    }
}

TEST_F(CDTimerTest, TickAcrossTheTopOfTheHourCreditsTheRealTime) {
    fakeNow = 3599990;
    service->StartTimer(100, &a);
    TickAt(40);  // 50 ms later, in the next hour
    EXPECT_TRUE(calls.empty());
    TickAt(90);
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
    // The measurement runs an hour ahead of the raw reading now and stays consistent.
    service->StartTimer(100, &a);
    TickAt(140);
    TickAt(190);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(CDTimerTest, ClockJumpForwardExpiresShorterTimersAtOnce) {
    service->StartTimer(600000, &a);
    service->StartTimer(600001, &b);
    TickAt(600000);
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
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

// The real tick on the window thread: it runs only while a timer is armed.
TEST(CDTimerTick, RunsOnlyWhileArmedAndFiresOnTheRealClock) {
    testsupport::QtApp();
    platform::SetMainWindowExists(true);
    Timer::CDTimer* service = Timer::CDTimer::Instance();
    ASSERT_TRUE(service->EnsureWindow());
    EXPECT_FALSE(service->TickRunning());

    calls.clear();
    NamedListener a{"a"}, b{"b"};
    service->StartTimer(120, &a);
    EXPECT_TRUE(service->TickRunning());
    EXPECT_TRUE(testsupport::SpinUntil([] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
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
