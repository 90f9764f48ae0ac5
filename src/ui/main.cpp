#include "ui/OvelinApp.h"

namespace {
ui::COvelinApp theApp;
}

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
