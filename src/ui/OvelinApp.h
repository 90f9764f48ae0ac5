#pragma once

#include <string>

namespace ui {

// The application object: starts the program and runs the main window
// modally; the program has no message loop of its own beyond that run.
class COvelinApp {
public:
    int Run(int argc, char** argv);

private:
    bool InitInstance();

    std::string logPath;  // --log FILE
};

}  // namespace ui
