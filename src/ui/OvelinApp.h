#pragma once

#include <QString>

#include <string>

#include "ui/SettingsFile.h"

namespace ui {

// The application object: starts the program and runs the main window
// modally; the program has no message loop of its own beyond that run.
class COvelinApp {
public:
    int Run(int argc, char** argv);
};

// Runs the main window modally with the settings `stored` holds and keeps
// its settings in their file when it ends. Settings that cannot be kept
// there are kept in memory for the run, and the window says why once.
// A `logPath` starts logging every exchange to that file.
void RunMainWindow(const StoredSettings& stored, const std::string& logPath = {});

}  // namespace ui
