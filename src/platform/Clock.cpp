#include "platform/Clock.h"

#include <chrono>
#include <ctime>

#include "platform/MonotonicClock.h"

namespace platform {

std::int32_t UtcMillisecondsOfHour() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // UTC hours are whole multiples of 3600 s of the epoch count (POSIX time
    // has no leap seconds), so minute × 60000 + second × 1000 + ms is simply
    // the count within the hour: no calendar conversion on every frame.
    return static_cast<std::int32_t>((now.tv_sec % 3600) * 1000 + now.tv_nsec / 1000000);
}

std::int64_t MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(MonotonicNow().time_since_epoch()).count();
}

}  // namespace platform
