#pragma once

#include <string>

#include "platform/time/Clock.h"

namespace msgtext {

// "%.4d/%.2d/%.2d %.2d:%.2d:%.2d (%.3d)", e.g. 2010/05/01 09:03:07 (045).
std::string TimeStampText(const platform::LocalTime& time);
std::string TimeStampText();  // of the current local time

}  // namespace msgtext
