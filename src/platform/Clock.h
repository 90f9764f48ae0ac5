#pragma once

#include <cstdint>

namespace platform {

// MonotonicNow in whole milliseconds (for spans, not for stamps).
std::int64_t MonotonicMilliseconds();

}  // namespace platform
