#include "platform/MonotonicClock.h"

#include <ctime>

namespace platform {

MonotonicTime MonotonicNow() {
    // steady_clock is CLOCK_MONOTONIC on Linux; read it here so that every
    // span in the program comes from the same clock.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MonotonicTime(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace platform
