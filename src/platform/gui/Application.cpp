/*
 * Asks Qt whether its application object exists and registers routines for its teardown.
 */
#include "platform/gui/Application.h"

#include <QCoreApplication>

namespace platform {

bool GuiObjectsPossible() { return QCoreApplication::instance() != nullptr; }

void RunAtApplicationEnd(void (*routine)()) { qAddPostRoutine(routine); }

}  // namespace platform
