#include "timer/CDTimer.h"

#include <algorithm>
#include <chrono>

#include "platform/gui/Application.h"
#include "platform/gui/GuiThread.h"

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

platform::MonotonicTime CDTimer::ReadClock() {
    return clockOverride != nullptr ? clockOverride() : platform::MonotonicNow();
}

bool CDTimer::EnsureWindow() {
    if (tick) {
        return true;
    }
    if (!platform::GuiObjectsPossible()) {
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
    const platform::MonotonicTime due = ReadClock() + std::chrono::milliseconds(std::max(periodMs, 0));
    if (TimerEntry* entry = FindEntry(listener)) {
        entry->due = due;
        entry->sequence = nextSequence++;
        return;
    }
    auto entry = std::make_unique<TimerEntry>();
    entry->listener = listener;
    entry->due = due;
    entry->sequence = nextSequence++;
    entries.push_back(std::move(entry));
    if (entries.size() == 1 && tick) {
        tick->Start(kTickPeriodMs);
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

bool CDTimer::Due(const ITimerListener* listener) const {
    for (const auto& entry : entries) {
        if (entry->listener == listener) return entry->due <= ReadClock();
    }
    return false;
}

void CDTimer::OnTick() {
    // A listener that runs a nested event loop from OnTimer must not see a
    // second tick start inside the first; what is due then waits for the next.
    if (inTick) {
        return;
    }
    inTick = true;
    const platform::MonotonicTime now = ReadClock();
    std::vector<std::uint64_t> expired;
    for (const auto& entry : entries) {
        if (entry->due <= now) {
            expired.push_back(entry->sequence);
        }
    }
    for (const std::uint64_t noted : expired) {
        // An earlier listener of this tick may have stopped or re-armed this
        // one: call it only if the arming found due is still here.
        auto it =
            std::find_if(entries.begin(), entries.end(), [noted](const auto& held) { return held->sequence == noted; });
        if (it == entries.end()) {
            continue;
        }
        std::unique_ptr<TimerEntry> entry = std::move(*it);
        entries.erase(it);
        entry->listener->OnTimer(0);
    }
    inTick = false;
}

}  // namespace Timer
