#include "platform/Clock.h"

#include <ctime>

namespace platform {

std::int32_t UtcMillisecondsOfHour()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    // A leap second (tm_sec 60) still stays below one hour's worth.
    const int ms = static_cast<int>(now.tv_nsec / 1000000);
    const std::int32_t reading = utc.tm_min * 60000 + utc.tm_sec * 1000 + ms;
    return reading < 3600000 ? reading : 3599999;
}

}  // namespace platform
