#include "ui/OvelinApp.h"

#include <QApplication>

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
        window.DoModal();
    }
    return false;
}

}  // namespace ui
