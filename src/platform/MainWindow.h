#pragma once

namespace platform {

// Whether the application's main window exists. Channels and the timer
// service create their hidden window objects only once it does.
void SetMainWindowExists(bool exists);
bool MainWindowExists();

}  // namespace platform
