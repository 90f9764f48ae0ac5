#pragma once

namespace platform {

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
