/*
 * Exposes the monotonic clock as a millisecond count for measuring intervals.
 */
#include "platform/Clock.h"

#include <chrono>

#include "platform/MonotonicClock.h"

namespace platform {

std::int64_t MonotonicMilliseconds() {
    // duration_cast truncates, so 1.9 ms counts as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(MonotonicNow().time_since_epoch()).count();
}

}  // namespace platform
