#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "timer/ITimerListener.h"

namespace platform {
class TickTimer;
}

namespace Timer {

struct TimerEntry {
    ITimerListener* listener = nullptr;  // not owned
    std::int32_t periodMs = 0;
    std::int32_t elapsedMs = 0;
    // Identity within the service, never given twice: an entry's address
    // may come back for a new entry once the old one is gone.
    std::uint64_t sequence = 0;
};

// Milliseconds within the current UTC hour (0..3599999).
using ClockReading = std::int32_t (*)();

// The process-wide service of one-shot timers, all served by one 50 ms tick
// on the window thread. The tick runs only while at least one timer is armed.
class CDTimer {
public:
    static CDTimer* Instance();

    bool EnsureWindow();
    void StartTimer(int periodMs, ITimerListener* listener);
    void StopTimer(ITimerListener* listener);

    // The tick handler; public so that tests can drive ticks without waiting.
    void OnTick();
    std::int32_t MeasureElapsed();

    bool TickRunning() const;
    std::size_t ArmedCount() const { return entries.size(); }

    // Tests replace the clock; null restores the system clock.
    static void SetClock(ClockReading clock);
    // Drops the tick object (at application end, before the event loop goes).
    void ReleaseWindow();

    CDTimer(const CDTimer&) = delete;
    CDTimer& operator=(const CDTimer&) = delete;
    ~CDTimer();

private:
    CDTimer();
    TimerEntry* FindEntry(ITimerListener* listener);
    static std::int32_t ReadClock();

    std::vector<std::unique_ptr<TimerEntry>> entries;
    std::int32_t lastTickMs = 0;
    std::uint64_t nextSequence = 1;
    bool inTick = false;
    // The 50 ms tick; made with the service's window.
    std::unique_ptr<platform::TickTimer> tick;
};

}  // namespace Timer
