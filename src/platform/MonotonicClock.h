#pragma once

#include <chrono>

namespace platform {

// A reading of the clock that never jumps (CLOCK_MONOTONIC), for measuring
// spans such as a reply's round trip; never for time stamps.
using MonotonicTime = std::chrono::steady_clock::time_point;

MonotonicTime MonotonicNow();

}  // namespace platform
