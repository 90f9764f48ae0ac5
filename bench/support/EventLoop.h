#pragma once

// The event loop run as the program runs it, blocking between events.
#include <functional>

namespace benchsupport {

// Runs the event loop until `done` holds (checked every 20 ms, which itself
// wakes the loop) or `ms` pass; without `done`, for `ms`.
void RunEventLoop(int ms, const std::function<bool()>& done = {});

}  // namespace benchsupport
