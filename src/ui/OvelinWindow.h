#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/DialogHost.h"
#include "app/RememberedSettings.h"
#include "l10n/Language.h"
#include "platform/serial/SerialDevices.h"
#include "ui/HostTexts.h"
#include "ui/PacedText.h"
#include "ui/StretchLayout.h"

class QAbstractButton;
class QButtonGroup;
class QMenu;
class QPlainTextEdit;

namespace msgtext {
class Checksum;
}

namespace app {
class COvelinDlg;
}

namespace ui {

class ChecksumPicker;
class LibraryPanel;

// The main window hosting the window logic: a top-level window run modally
// as a dialog would be. Creating it builds the controls and runs the logic's
// initialisation.
class COvelinWindow : public QDialog, public app::IDialogHost {
    Q_OBJECT
public:
    // `portRoots`: where the port list is read from (tests give a tree of their own).
    explicit COvelinWindow(QWidget* parent = nullptr, platform::SerialPortRoots portRoots = {});
    ~COvelinWindow() override;

    app::COvelinDlg& Logic() { return *logic; }
    QWidget* Control(int id) const;
    // Shows the window and runs it until it ends; the result of the cancel
    // command.
    int DoModal();
    // The reply view's widget text; equal to the logic's text once the
    // pending repaint has run.
    QString ReplyViewWidgetText() const;
    bool ReplyViewRepaintPending() const { return replyFlush.isActive(); }
    // How often the reply view's whole document has been laid out afresh.
    long long ReplyViewFullRebuilds() const { return replyRebuilds; }
    QMenu* BuildContextMenu();
    // The "串口设置" box, shown (one at a time); the menu's "串口设置...".
    QDialog* OpenSerialSettings();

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
    // Chinese to English and back at once, as the menu's "English / 中文".
    void SwitchLanguage();

    // IDialogHost
    void ShowControl(int id, bool show) override;
    void EnableControl(int id, bool enable) override;
    void SetControlText(int id, const std::string& text) override;
    std::string GetControlText(int id) const override;
    void PrependControlText(int id, const std::string& front, std::size_t limit,
                            app::EntryMark mark = app::EntryMark::None) override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void ComboAppend(int id, const std::string& item) override;
    void ComboSelect(int id, int index) override;
    void ComboSetItems(int id, const std::vector<app::ComboItem>& items) override;
    void SetIpAddress(int id, std::uint32_t address) override;
    std::uint32_t GetIpAddress(int id) const override;
    void StartTimer1(std::uint32_t periodMs) override;
    void StopTimer1() override;
    void MessageBox(const std::string& text, const std::string& caption, app::BoxIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void FocusControl(int id) override;
    void SetTitle(const std::string& title) override;
    void AppendMenuItem(unsigned command, const std::string& text) override;
    void SetMenuItemChecked(unsigned command, bool checked) override;
    std::string AskLogFilePath() override;
    void SetAppIcon() override;
    void RunAboutBox() override;
    void EndDialog(int result) override;

public slots:
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void ScheduleReplyFlush();
    void ShowStatsRow(const std::string& text);
    void FlushReplyView();
    bool UpdateReplyViewInPlace(const std::string& front);
    // Shows the marked heads of the fronts just flushed, which lead the view.
    void MarkReplyFronts();
    std::string ReplyText() const;
    // Shows every caption (again in the current language, when asked) and
    // gives each the room it needs.
    void ShowTexts(bool retranslate);
    // Places the designed controls in the window less the library panel,
    // and the panel at its right.
    void ApplyLayout();

    std::map<int, QWidget*> controls;
    std::map<int, QButtonGroup*> radioGroups;  // by radio id
    QPlainTextEdit* messageEdit = nullptr;
    QPlainTextEdit* replyEdit = nullptr;
    std::vector<std::pair<unsigned, std::string>> menuItems;  // source texts
    CHostTexts texts;
    std::unique_ptr<CStretchLayout> layout;
    app::SettingsMap defaults;                     // as the window started
    std::optional<l10n::Language> chosenLanguage;  // in the menu, remembered
    std::set<unsigned> checkedItems;               // menu items shown with a check mark
    QTimer timer1;
    // The reply view changes by entries in front and the limit's cut at its
    // end. The widget takes them at most once a frame, as edits at those two
    // places, so that a repaint lays out what changed and not 50000 bytes.
    // Its text: the fronts taken since, newest first, then replyShown, cut
    // to replyLength bytes.
    std::string replyShown;  // what the widget shows
    struct ReplyFront {
        std::string text;
        app::EntryMark mark = app::EntryMark::None;
    };
    std::deque<ReplyFront> replyFronts;  // oldest first
    std::size_t replyFrontBytes = 0;
    std::size_t replyLength = 0;
    bool replyReplaced = false;  // replyShown was set whole and is not shown yet
    QTimer replyFlush;
    // The statistics row, in the chosen language with its figures kept.
    PacedText statsRow{[this](const std::string& text) { ShowStatsRow(text); }};
    QElapsedTimer sinceReplyFlush;
    long long replyRebuilds = 0;
    ChecksumPicker* checksumPicker = nullptr;
    LibraryPanel* libraryPanel = nullptr;
    int libraryWidth = 0;
    std::unique_ptr<app::COvelinDlg> logic;
    QPointer<QDialog> serialSettings;  // uses `logic`: gone before it
};

// What the reply view's widget shows for the window's reply text: line
// breaks as the widget's own, a lone carriage return as a visible mark.
QString ReplyViewText(std::string_view text);

// Shows the window's message boxes as modal QMessageBoxes.
void InstallMessageBoxPresenter();

// The role of a combo box item's list label (ComboItem::label); the item's
// own text is what choosing it puts in the box.
inline constexpr int kItemLabelRole = Qt::UserRole + 1;

// Answers the window's yes/no questions; tests install their own. Without
// one a modal QMessageBox asks.
using QuestionPresenter = std::function<bool(const std::string& text, const std::string& caption)>;
void SetQuestionPresenter(QuestionPresenter presenter);

}  // namespace ui
