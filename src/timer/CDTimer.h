#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/time/Clock.h"
#include "timer/ITimerListener.h"

namespace platform {
class TickTimer;
}

namespace Timer {

struct TimerEntry {
    ITimerListener* listener = nullptr;  // not owned
    // On the monotonic clock: the timer expires at the first tick that
    // reads this time or later.
    platform::MonotonicTime due{};
    // Identity of one arming, never given twice: a re-armed timer, or a new
    // entry at a freed entry's address, is not the one a tick found due.
    std::uint64_t sequence = 0;
};

// The clock the service reads: the monotonic clock, which a change of the
// system's date or time does not move.
using ClockReading = platform::MonotonicTime (*)();

// The process-wide service of one-shot timers, all served by one 50 ms tick
// on the GUI thread. The tick runs only while at least one timer is armed.
// A timer never expires before its period has passed since it was armed,
// and expires at the first tick after that.
class CDTimer {
public:
    static CDTimer* Instance();

    bool EnsureWindow();
    void StartTimer(int periodMs, ITimerListener* listener);
    void StopTimer(ITimerListener* listener);
    // Whether the listener's timer has reached its period by the clock now:
    // a tick would call it. False when it has no timer.
    bool Due(const ITimerListener* listener) const;

    // The tick handler; public so that tests can drive ticks without waiting.
    void OnTick();

    bool TickRunning() const;
    std::size_t ArmedCount() const { return entries.size(); }

    // Tests replace the clock; null restores the monotonic clock.
    static void SetClock(ClockReading clock);
    // Drops the tick object (at application end, before the event loop goes).
    void ReleaseWindow();

    CDTimer(const CDTimer&) = delete;
    CDTimer& operator=(const CDTimer&) = delete;
    ~CDTimer();

private:
    CDTimer();
    TimerEntry* FindEntry(ITimerListener* listener);
    static platform::MonotonicTime ReadClock();

    std::vector<std::unique_ptr<TimerEntry>> entries;
    std::uint64_t nextSequence = 1;
    bool inTick = false;
    // The 50 ms tick; made with the service's window.
    std::unique_ptr<platform::TickTimer> tick;
};

}  // namespace Timer
