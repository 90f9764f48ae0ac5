#include "platform/MainWindow.h"

namespace platform {

namespace {
bool mainWindowExists = false;  // window thread only
}

void SetMainWindowExists(bool exists) { mainWindowExists = exists; }
bool MainWindowExists() { return mainWindowExists; }

}  // namespace platform
