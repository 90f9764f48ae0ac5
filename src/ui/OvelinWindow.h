#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

#include "app/RememberedSettings.h"
#include "l10n/Language.h"
#include "platform/serial/SerialDevices.h"
#include "ui/ReplyView.h"
#include "ui/StretchLayout.h"
#include "ui/WindowHost.h"

class QMenu;

namespace msgtext {
class Checksum;
}

namespace app {
class COvelinDlg;
}

namespace ui {

class ChecksumPicker;
class LibraryPanel;
class ModbusRequestForm;
class RuleTableBox;
class SequencePanel;

// The main window hosting the window logic: a top-level window run modally
// as a dialog would be. Creating it builds the controls and runs the logic's
// initialisation. The logic reaches its controls through the host it is.
class COvelinWindow : public QDialog, public WindowHost {
    Q_OBJECT
public:
    // `portRoots`: where the port list is read from (tests give a tree of their own).
    explicit COvelinWindow(QWidget* parent = nullptr, platform::SerialPortRoots portRoots = {});
    ~COvelinWindow() override;

    app::COvelinDlg& Logic() { return *logic; }
    // Shows the window and runs it until it ends; the result of the cancel
    // command.
    int DoModal();
    QMenu* BuildContextMenu();
    // The "串口设置" box, shown (one at a time); the menu's "串口设置...".
    QDialog* OpenSerialSettings();
    // The responder's rule table, shown; the menu's "应答...".
    RuleTableBox* OpenRuleTable();
    // The "Modbus请求..." form, shown; its OK replaces the message box's
    // text with the request (Ctrl+Z there brings the old text back) and
    // readies the window for it: CRC-16/MODBUS as the checksum replies are
    // checked by (RTU), or "Modbus TCP" ticked (TCP).
    ModbusRequestForm* OpenModbusRequest();

    // What the window remembers between runs: the settings its controls
    // show and the language chosen in its menu (kept apart from --lang).
    app::SettingsMap CaptureSettings() const;
    void RestoreSettings(const app::SettingsMap& settings);
    // The settings of a fresh start.
    void RestoreDefaults();
    // The menu's "恢复默认设置": asks first when any setting would change.
    void AskToRestoreDefaults();
    // The context menu at the control that has the focus: Shift+F10, the Menu key.
    void OpenContextMenuAtFocus();
    // The "串口设置" box's values out of `settings`.
    void RestoreSerialControl(const app::SettingsMap& settings);
    // The checksum "CRC校验" appends and replies are checked by, as its drop-down picks it.
    void ChooseChecksum(const msgtext::Checksum& checksum);
    // The message library beside the reply view. Shown, it widens the
    // window by its own width; hidden, the window is as designed.
    LibraryPanel& Library() const { return *libraryPanel; }
    void ShowLibrary(bool show);
    bool LibraryShown() const;
    // The sequence panel, a window of its own; "运行序列..." (Ctrl+R) asks
    // for a file and shows it there.
    SequencePanel& Sequences() const { return *sequencePanel; }
    void AskToRunSequence();
    // Chinese to English and back at once, as the menu's "English / 中文".
    void SwitchLanguage();

public slots:
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void CaptionsChanged() override { ShowTexts(false); }

private:
    void BuildControls();
    void ConnectHandlers();
    // Shows every caption (again in the current language, when asked) and
    // gives each the room it needs.
    void ShowTexts(bool retranslate);
    // Places the designed controls in the window less the library panel,
    // and the panel at its right.
    void ApplyLayout();

    std::unique_ptr<CStretchLayout> layout;
    app::SettingsMap defaults;                     // as the window started
    std::optional<l10n::Language> chosenLanguage;  // in the menu, remembered
    ChecksumPicker* checksumPicker = nullptr;
    LibraryPanel* libraryPanel = nullptr;
    int libraryWidth = 0;
    SequencePanel* sequencePanel = nullptr;  // uses `logic`: gone before it
    std::unique_ptr<app::COvelinDlg> logic;
    QPointer<QDialog> serialSettings;           // uses `logic`: gone before it
    QPointer<RuleTableBox> ruleTable;           // the same
    QPointer<ModbusRequestForm> modbusRequest;  // kept with its fields until the language changes
};

}  // namespace ui
