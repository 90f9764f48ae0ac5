/*
 * Reads the wall clock and breaks it into local calendar fields, taking the sub-second parts from
 * the nanoseconds.
 */
#include "platform/LocalTime.h"

#include <ctime>

namespace platform {

LocalTime ReadLocalTime() {
    LocalTime result;
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return result;
    std::tm parts{};
    // localtime_r fills the caller's struct instead of a shared one.
    if (localtime_r(&now.tv_sec, &parts) == nullptr) return result;
    // std::tm counts years from 1900 and months from 0.
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    // For example, 45,678,900 ns gives 45 ms and 45678 µs.
    result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    result.microsecond = static_cast<int>(now.tv_nsec / 1000);
    return result;
}

}  // namespace platform
