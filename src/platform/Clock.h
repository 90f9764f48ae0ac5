#pragma once

#include <cstdint>

namespace platform {

// Milliseconds within the current UTC hour: minute × 60000 + second × 1000 + ms.
std::int32_t UtcMillisecondsOfHour();

// MonotonicNow in whole milliseconds (for spans, not for stamps).
std::int64_t MonotonicMilliseconds();

}  // namespace platform
