#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// A reading of the clock that never jumps (CLOCK_MONOTONIC), for measuring
// spans such as a reply's round trip; never for time stamps.
using MonotonicTime = std::chrono::steady_clock::time_point;

MonotonicTime MonotonicNow();

// MonotonicNow in whole milliseconds (for spans, not for stamps).
std::int64_t MonotonicMilliseconds();

// Broken-down local wall-clock time, calendar fields as people write them
// (month 1-12, day 1-31).
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int microsecond = 0;  // within the second, 0-999999
};

// The current local time from CLOCK_REALTIME. All fields are 0 if the
// clock or the time-zone conversion fails.
LocalTime ReadLocalTime();

}  // namespace platform
