/*
 * Formats a local time as fixed-width text, either one passed in or the clock's current reading.
 */
#include "msgtext/TimeStamp.h"

#include <cstdio>

namespace msgtext {

std::string TimeStampText(const platform::LocalTime& time) {
    char text[128];
    // An integer precision pads with zeros, so 9:03 prints as "09:03".
    std::snprintf(text, sizeof text, "%.4d/%.2d/%.2d %.2d:%.2d:%.2d (%.3d)", time.year, time.month, time.day, time.hour,
                  time.minute, time.second, time.millisecond);
    return text;
}

std::string TimeStampText() { return TimeStampText(platform::ReadLocalTime()); }

}  // namespace msgtext
