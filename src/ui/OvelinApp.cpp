#include "ui/OvelinApp.h"

#include <QApplication>

#include <string_view>

#include "app/OvelinDlg.h"

#include "platform/MessageBox.h"
#include "platform/SocketProbe.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/OvelinWindow.h"

namespace ui {

int COvelinApp::Run(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setFont(DialogFont());
    QApplication::setWindowIcon(AppIcon());
    // --log FILE: every exchange appended to FILE from the start.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--log") logPath = argv[i + 1];
    }
    InitInstance();
    return 0;
}

bool COvelinApp::InitInstance() {
    InstallMessageBoxPresenter();
    if (!platform::SocketLayerWorks()) {
        platform::ShowMessageBox("Windows 套接字初始化失败。", "Ovelin", platform::BoxIcon::Warning);
        return false;
    }
    {
        COvelinWindow window;
        if (!logPath.empty()) window.Logic().StartLog(logPath);
        window.DoModal();
    }
    return false;
}

}  // namespace ui
