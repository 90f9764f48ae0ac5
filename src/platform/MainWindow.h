#pragma once

namespace platform {

// Whether the application's main window exists. Channels and the timer
// service create their hidden window objects only once it does.
void SetMainWindowExists(bool exists);
bool MainWindowExists();

// Whether window-thread objects can be made now: the main window exists and
// so does the application object whose event loop serves them.
bool WindowObjectsPossible();

}  // namespace platform
