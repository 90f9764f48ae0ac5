#pragma once

namespace platform {

// Whether GUI-thread objects (hand-overs, the tick) can be made now: the
// application object whose event loop serves them exists.
bool GuiObjectsPossible();

// Runs `routine` when the application object goes, before it has gone:
// GUI-thread objects that outlive it must be released then.
void RunAtApplicationEnd(void (*routine)());

}  // namespace platform
