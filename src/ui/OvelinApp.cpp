#include "ui/OvelinApp.h"

#include <QApplication>

#include "app/OvelinDlg.h"
#include "l10n/Language.h"
#include "platform/MessageBox.h"
#include "platform/SocketProbe.h"
#include "ui/AppIcon.h"
#include "ui/CommandLine.h"
#include "ui/DialogUnits.h"
#include "ui/OvelinWindow.h"
#include "ui/SettingsFile.h"

namespace ui {

int COvelinApp::Run(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setFont(DialogFont());
    QApplication::setWindowIcon(AppIcon());

    // Chinese unless --lang or the language chosen last time says otherwise;
    // chosen before anything is shown, the command line's help included.
    const QString settingsPath = DefaultSettingsPath();
    const app::SettingsMap stored = ReadSettingsFile(settingsPath);
    const QStringList arguments = QApplication::arguments();
    std::optional<l10n::Language> language = CommandLineLanguage(arguments);
    if (!language) {
        const auto remembered = stored.find(kLanguageKey);
        if (remembered != stored.end()) language = l10n::LanguageFromCode(remembered->second);
    }
    l10n::UseLanguage(language.value_or(l10n::Language::Chinese));
    if (const auto exitCode = ProcessCommandLine(arguments)) return *exitCode;

    InitInstance(settingsPath, stored, CommandLineLogFile(arguments));
    return 0;
}

bool COvelinApp::InitInstance(const QString& settingsPath, const app::SettingsMap& stored, const std::string& logPath) {
    InstallMessageBoxPresenter();
    if (!platform::SocketLayerWorks()) {
        platform::ShowMessageBox(QCoreApplication::translate("Ovelin", "Windows 套接字初始化失败。").toStdString(),
                                 "Ovelin", platform::BoxIcon::Warning);
        return false;
    }
    RunMainWindow(settingsPath, stored, logPath);
    return false;
}

void RunMainWindow(const QString& settingsPath, const app::SettingsMap& stored, const std::string& logPath) {
    COvelinWindow window;
    window.RestoreSettings(stored);
    if (!logPath.empty()) window.Logic().StartLog(logPath);
    window.DoModal();
    // Kept for the next run; a file that cannot be written costs only that.
    WriteSettingsFile(settingsPath, window.CaptureSettings());
}

}  // namespace ui
