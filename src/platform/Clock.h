#pragma once

#include <cstdint>

namespace platform {

// Milliseconds within the current UTC hour: minute × 60000 + second × 1000 + ms.
std::int32_t UtcMillisecondsOfHour();

// Milliseconds of a clock that never jumps (for spans, not for stamps).
std::int64_t MonotonicMilliseconds();

}  // namespace platform
