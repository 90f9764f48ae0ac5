#include "timer/CDTimer.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/HiddenWindow.h"
#include "platform/MainWindow.h"

namespace Timer {

namespace {

constexpr int kTickPeriodMs = 50;
ClockReading clockOverride = nullptr;
CDTimer* liveService = nullptr;

// The tick's QTimer must go before the application object does; the
// service itself lives on until process exit.
void ReleaseTickAtApplicationEnd() {
    if (liveService != nullptr) {
        liveService->ReleaseWindow();
    }
}

}  // namespace

CDTimer* CDTimer::Instance() {
    static CDTimer service;
    return &service;
}

CDTimer::CDTimer() { liveService = this; }

// Remaining entries are dropped without calling their listeners.
CDTimer::~CDTimer() { liveService = nullptr; }

void CDTimer::SetClock(ClockReading clock) { clockOverride = clock; }

std::int32_t CDTimer::ReadClock() {
    return clockOverride != nullptr ? clockOverride() : platform::UtcMillisecondsOfHour();
}

bool CDTimer::EnsureWindow() {
    if (tick) {
        return true;
    }
    if (!platform::WindowObjectsPossible()) {
        return false;
    }
    tick = std::make_unique<platform::TickTimer>([this] { OnTick(); });
    platform::RunAtApplicationEnd(ReleaseTickAtApplicationEnd);
    // Timers armed before the window existed get their tick now.
    if (!entries.empty()) {
        tick->Start(kTickPeriodMs);
    }
    return true;
}

void CDTimer::ReleaseWindow() { tick.reset(); }

bool CDTimer::TickRunning() const { return tick && tick->IsActive(); }

TimerEntry* CDTimer::FindEntry(ITimerListener* listener) {
    for (const auto& entry : entries) {
        if (entry->listener == listener) {
            return entry.get();
        }
    }
    return nullptr;
}

void CDTimer::StartTimer(int periodMs, ITimerListener* listener) {
    if (TimerEntry* entry = FindEntry(listener)) {
        entry->periodMs = periodMs;
        entry->elapsedMs = 0;
        return;
    }
    auto entry = std::make_unique<TimerEntry>();
    entry->listener = listener;
    entry->periodMs = periodMs;
    entry->sequence = nextSequence++;
    entries.push_back(std::move(entry));
    if (entries.size() == 1) {
        lastTickMs = ReadClock();
        if (tick) {
            tick->Start(kTickPeriodMs);
        }
    }
}

void CDTimer::StopTimer(ITimerListener* listener) {
    if (TimerEntry* entry = FindEntry(listener)) {
        std::erase_if(entries, [entry](const auto& held) { return held.get() == entry; });
    }
    if (entries.empty() && tick) {
        tick->Stop();
    }
}

std::int32_t CDTimer::MeasureElapsed() {
    std::int32_t now = ReadClock();
    if (now < lastTickMs) {
        // The reading counts within the hour: when it went back, add whole
        // minutes until it is no longer behind.
        const auto behind = static_cast<std::uint32_t>(lastTickMs - now - 1);
        now += static_cast<std::int32_t>((behind / 60000u + 1u) * 60000u);
    }
    const std::int32_t elapsed = now - lastTickMs;
    lastTickMs = now;
    return elapsed;
}

void CDTimer::OnTick() {
    // A listener that runs a nested event loop from OnTimer must not see a
    // second tick start inside the first; the time is credited next tick.
    if (inTick) {
        return;
    }
    inTick = true;
    const std::int32_t elapsed = MeasureElapsed();
    std::vector<std::uint64_t> expired;
    for (const auto& entry : entries) {
        entry->elapsedMs += elapsed;
        if (entry->elapsedMs >= entry->periodMs) {
            expired.push_back(entry->sequence);
        }
    }
    for (const std::uint64_t noted : expired) {
        // An earlier listener of this tick may have stopped or re-armed this
        // one: call it only if its entry is still here and still expired. An
        // entry armed since then is another entry, even at the same address.
        auto it =
            std::find_if(entries.begin(), entries.end(), [noted](const auto& held) { return held->sequence == noted; });
        if (it == entries.end() || (*it)->elapsedMs < (*it)->periodMs) {
            continue;
        }
        std::unique_ptr<TimerEntry> entry = std::move(*it);
        entries.erase(it);
        entry->listener->OnTimer(0);
    }
    inTick = false;
}

}  // namespace Timer
