#pragma once

#include <QString>

#include <string>

#include "app/RememberedSettings.h"

namespace ui {

// The application object: starts the program and runs the main window
// modally; the program has no message loop of its own beyond that run.
class COvelinApp {
public:
    int Run(int argc, char** argv);

private:
    bool InitInstance(const QString& settingsPath, const app::SettingsMap& stored, const std::string& logPath);
};

// Runs the main window modally with the settings stored at `settingsPath`
// (already read into `stored`) and keeps its settings there when it ends.
// A `logPath` starts logging every exchange to that file.
void RunMainWindow(const QString& settingsPath, const app::SettingsMap& stored, const std::string& logPath = {});

}  // namespace ui
