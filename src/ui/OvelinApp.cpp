#include "ui/OvelinApp.h"

#include <QApplication>

#include "app/OvelinDlg.h"
#include "app/RememberedSettings.h"
#include "l10n/Language.h"
#include "library/LibraryFile.h"
#include "platform/net/SocketProbe.h"
#include "ui/AppIcon.h"
#include "ui/CommandLine.h"
#include "ui/DialogUnits.h"
#include "ui/LibraryPanel.h"
#include "ui/MessageBoxes.h"
#include "ui/OvelinWindow.h"
#include "ui/SettingsFile.h"

namespace ui {

int COvelinApp::Run(int argc, char** argv) {
    QApplication application(argc, argv);
    // The window's X11 class (the menu entry's StartupWMClass) and the
    // menu entry it belongs to, whatever the program file is called.
    QApplication::setApplicationName(QStringLiteral("ovelin"));
    QApplication::setDesktopFileName(QStringLiteral(OVELIN_APP_ID));
    QApplication::setFont(DialogFont());
    QApplication::setWindowIcon(AppIcon());

    // Chinese unless --lang or the language chosen last time says otherwise;
    // chosen before anything is shown, the command line's help included.
    const StoredSettings stored = ReadSettingsFile(DefaultSettingsPath());
    const QStringList arguments = QApplication::arguments();
    std::optional<l10n::Language> language = CommandLineLanguage(arguments);
    if (!language) {
        const auto remembered = stored.values.find(kLanguageKey);
        if (remembered != stored.values.end()) language = l10n::LanguageFromCode(remembered->second);
    }
    l10n::UseLanguage(language.value_or(l10n::Language::Chinese));
    if (const auto exitCode = ProcessCommandLine(arguments)) return *exitCode;

    InstallMessageBoxPresenter();
    if (!platform::SocketLayerWorks()) {
        ui::ShowMessageBox(QCoreApplication::translate("Ovelin", "Windows 套接字初始化失败。").toStdString(), "Ovelin",
                           app::BoxIcon::Warning);
        return 0;
    }
    RunMainWindow(stored, CommandLineLogFile(arguments));
    return 0;
}

void RunMainWindow(const StoredSettings& stored, const std::string& logPath) {
    COvelinWindow window;
    // The library beside the reply view unless it was hidden last time.
    window.ShowLibrary(true);
    window.RestoreSettings(stored.values);
    if (!logPath.empty()) window.Logic().StartLog(logPath);
    if (!stored.Writable()) {
        // Said once, over the window.
        window.show();
        ui::ShowMessageBox(stored.TroubleText().toStdString(), l10n::Translate("提示").toStdString(),
                           app::BoxIcon::Warning);
    }
    // The library the window used last, or the one in the settings' folder;
    // a damaged one is set aside (with one message, over the window) and the
    // panel starts empty.
    const auto libraryFile = stored.values.find(app::key::LibraryFile);
    const std::string libraryPath =
        libraryFile != stored.values.end() ? libraryFile->second : library::DefaultLibraryPath();
    if (!libraryPath.empty()) {
        window.show();
        window.Library().OpenLibrary(libraryPath, library::DamagedFile::SetAside);
    }
    window.DoModal();
    // Kept for the next run; a file that cannot be written costs only that.
    if (stored.Writable()) WriteSettingsFile(stored.path, window.CaptureSettings());
}

}  // namespace ui
