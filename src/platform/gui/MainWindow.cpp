/*
 * Tracks in a window-thread flag whether the main window exists, and combines that flag with Qt's
 * application object to decide when window objects may be made.
 */
#include "platform/gui/MainWindow.h"

#include <QCoreApplication>

namespace platform {

namespace {
bool mainWindowExists = false;  // window thread only
}

void SetMainWindowExists(bool exists) { mainWindowExists = exists; }
bool MainWindowExists() { return mainWindowExists; }

bool WindowObjectsPossible() { return mainWindowExists && QCoreApplication::instance() != nullptr; }

void RunAtApplicationEnd(void (*routine)()) { qAddPostRoutine(routine); }

}  // namespace platform
