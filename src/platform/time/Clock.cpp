#include "platform/time/Clock.h"

#include <ctime>

namespace platform {

MonotonicTime MonotonicNow() {
    // steady_clock is CLOCK_MONOTONIC on Linux; read it here so that every
    // span in the program comes from the same clock.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonotonicTime(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

std::int64_t MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(MonotonicNow().time_since_epoch()).count();
}

LocalTime ReadLocalTime() {
    LocalTime result;
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return result;
    std::tm parts{};
    if (localtime_r(&now.tv_sec, &parts) == nullptr) return result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    result.microsecond = static_cast<int>(now.tv_nsec / 1000);
    return result;
}

}  // namespace platform
