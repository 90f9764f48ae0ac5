/*
 * Builds the application object and returns its Run result as the exit status.
 */
#include "ui/OvelinApp.h"

int main(int argc, char** argv) {
    ui::COvelinApp app;
    return app.Run(argc, argv);
}
