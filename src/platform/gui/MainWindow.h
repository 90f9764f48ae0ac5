#pragma once

namespace platform {

// Whether the application's main window exists. Channels and the timer
// service create their hidden window objects only once it does.
void SetMainWindowExists(bool exists);
bool MainWindowExists();

// Whether window-thread objects can be made now: the main window exists and
// so does the application object whose event loop serves them.
bool WindowObjectsPossible();

// Runs `routine` when the application object goes, before it has gone:
// window-thread objects that outlive it must be released then.
void RunAtApplicationEnd(void (*routine)());

}  // namespace platform
