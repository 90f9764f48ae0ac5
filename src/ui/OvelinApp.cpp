#include "ui/OvelinApp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>

#include "platform/MessageBox.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/OvelinWindow.h"

namespace ui {

bool SocketLayerWorks() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

int COvelinApp::Run(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setFont(DialogFont());
    QApplication::setWindowIcon(AppIcon());
    InitInstance();
    return 0;
}

bool COvelinApp::InitInstance() {
    InstallMessageBoxPresenter();
    if (!SocketLayerWorks()) {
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
