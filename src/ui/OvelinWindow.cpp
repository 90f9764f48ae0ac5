/*
 * The main window of the program: it builds the designed controls on a stretch layout, creates the
 * window logic with real channels, and routes button clicks, the repeat timer, the keyboard and
 * the context menu's items to that logic. The secondary boxes (serial settings, rule table, Modbus
 * request, sequence panel) are made on demand and depend on the logic, so they are destroyed
 * before it. Settings pass through CaptureSettings and RestoreSettings as one map, and the
 * defaults are captured once, right after the logic's initialisation, for AskToRestoreDefaults to
 * compare against. The library panel sits at the right and widens the window by its own width when
 * shown.
 */
#include "ui/OvelinWindow.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextCursor>

#include "app/OvelinDlg.h"
#include "app/WindowResponder.h"
#include "ui/ChecksumPicker.h"
#include "ui/DialogUnits.h"
#include "ui/LibraryPanel.h"
#include "ui/ModbusRequestForm.h"
#include "ui/RuleTableBox.h"
#include "ui/SequencePanel.h"
#include "ui/SerialSettingsBox.h"
#include "ui/SettingsFile.h"

namespace ui {

namespace c = app::ctl;

namespace {

// A box the window opens shows on top, with the keyboard's focus.
void ShowInFront(QWidget& box) {
    box.show();
    box.raise();
    box.activateWindow();
}

}  // namespace

COvelinWindow::COvelinWindow(QWidget* parent, platform::SerialPortRoots portRoots)
    // A window of its own, like any application's (not a dialog that the
    // window manager keeps with a hidden owner): it can be maximized.
    : QDialog(parent, Qt::Window), WindowHost(static_cast<QDialog&>(*this)) {
    setWindowTitle(QStringLiteral("Ovelin"));
    setFont(DialogFont());
    BuildControls();

    // Made after BuildControls because the logic reaches its controls through this window as host;
    // everything below that dereferences `logic` must come after this line.
    logic = std::make_unique<app::COvelinDlg>(*this, app::ChannelFactory::Real(), std::move(portRoots));
    // Each tick of timer1 goes to the logic's repeat handler, which is given 1 as the timer's
    // number.
    connect(&timer1, &QTimer::timeout, this, [this] { logic->OnRepeatTimer(1); });
    ConnectHandlers();
    checksumPicker->OnChosen([this](const msgtext::Checksum& checksum) { logic->ChooseChecksum(checksum); });
    // The panel sends an entry through the logic, and the second callback gives it the message
    // box's current text whenever it asks.
    libraryPanel = new LibraryPanel(
        this, [this](const library::Entry& entry) { logic->SendEntry(entry); },
        [this] { return GetControlText(c::Message); });
    // Hidden at first so that LibraryShown is false; a later ShowLibrary(true) then widens the
    // window by `libraryWidth`.
    libraryPanel->hide();
    libraryWidth = DialogUnits(font()).X(170);
    // The library is read through a callback, so the sequence panel always sees whichever library
    // the panel has open at that moment.
    sequencePanel =
        new SequencePanel(this, *logic, [this]() -> const library::Library& { return libraryPanel->Library(); });
    // The same keys the menu's "运行序列..." item displays; that item exists only while a menu is
    // open, so the window needs its own shortcut.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this), &QShortcut::activated, this,
            &COvelinWindow::AskToRunSequence);
    // The context menu from the keyboard, wherever the focus is.
    for (const QKeySequence& keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &COvelinWindow::OpenContextMenuAtFocus);
    }
    // Initialisation runs only once controls, handlers and panels all exist.
    logic->OnInitDialog();
    // Taken before any stored settings are restored, so these are a fresh start's values;
    // AskToRestoreDefaults captures the same three parts to compare with them.
    defaults = app::CaptureSettings(*this);
    app::CaptureSerialControl(logic->SerialControl(), defaults);
    app::CaptureAnswerPort(logic->Answering().ChosenPort(), defaults);
}

COvelinWindow::~COvelinWindow() {
    // The logic releases its channels while the widgets still exist.
    timer1.stop();
    // Stopped first so that no tick reaches a logic being torn down.
    controls.replyView->CancelRepaint();
    // A QPointer is null once its box has closed and deleted itself, and deleting null does
    // nothing.
    delete serialSettings.data();  // it reads the logic
    delete ruleTable.data();
    delete sequencePanel;
    logic.reset();
}

void COvelinWindow::BuildControls() {
    const DialogUnits units(font());
    // Never smaller than designed; a larger window gives the message box and
    // the reply view the room.
    const QSize designed = units.Size(572, 368);
    setMinimumSize(designed);
    resize(designed);
    // The layout stretches the controls from the designed size to whatever size the window takes.
    layout = std::make_unique<CStretchLayout>(designed);

    TakeControls(BuildControlTable(*this, *layout, texts, this));
    // Beside "CRC校验", in the room before the group boxes: the checksum it appends.
    checksumPicker = new ChecksumPicker(this);
    // In dialog units, so it scales with the font; Stay keeps it where it is on resizing.
    checksumPicker->setGeometry(units.Rect(159, 7, 13, 15));
    layout->Add(checksumPicker, checksumPicker->geometry(), CStretchLayout::Anchor::Stay);
    QWidget::setTabOrder(Control(c::AppendCrc), checksumPicker);
    // Captions are fitted without retranslating, as they were just built in the current language.
    ShowTexts(false);
}

void COvelinWindow::ConnectHandlers() {
    // Binds a control's click to a member function of the logic; the lambda keeps the member
    // pointer and calls it on `logic` at click time.
    auto onClick = [this](int id, void (app::COvelinDlg::*handler)()) {
        auto* button = qobject_cast<QAbstractButton*>(Control(id));
        connect(button, &QAbstractButton::clicked, this, [this, handler] { ((*logic).*handler)(); });
    };
    onClick(c::Send, &app::COvelinDlg::OnSendClicked);
    onClick(c::AppendCrc, &app::COvelinDlg::AppendCrc16);
    onClick(c::AppendBcc, &app::COvelinDlg::AppendBcc);
    onClick(c::Tidy, &app::COvelinDlg::TidyMessage);
    onClick(c::Clear, &app::COvelinDlg::OnClearClicked);
    onClick(c::Cancel, &app::COvelinDlg::OnExitClicked);
    onClick(c::About, &app::COvelinDlg::OnAboutClicked);
    // Both mode buttons, and below all three channel buttons, share one handler each.
    onClick(c::ModeSingle, &app::COvelinDlg::OnModeClicked);
    onClick(c::ModeLoop, &app::COvelinDlg::OnModeClicked);
    onClick(c::ChannelSerial, &app::COvelinDlg::OnChannelClicked);
    onClick(c::ChannelUdp, &app::COvelinDlg::OnChannelClicked);
    onClick(c::ChannelTcp, &app::COvelinDlg::OnChannelClicked);
    onClick(c::Listen, &app::COvelinDlg::OnListenClicked);
    onClick(c::ModbusTcp, &app::COvelinDlg::OnModbusTcpClicked);
    onClick(c::ModbusWords, &app::COvelinDlg::OnModbusWordsClicked);
}

int COvelinWindow::DoModal() {
    // Runs until the window ends (EndDialog, a close), without being modal
    // to anything: it is the application's own window.
    QEventLoop loop;
    // Closing, accepting or rejecting emits finished, which ends this loop; result() is then what
    // that ending set.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    return result();
}

void COvelinWindow::reject() {
    // Esc and the close box take the same path as "退出".
    if (logic) {
        logic->OnExitClicked();
    } else {
        QDialog::reject();
    }
}

QMenu* COvelinWindow::BuildContextMenu() {
    // A new menu for every popup, deleted when it closes, so check marks and texts are always
    // current.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [command, text] : menuItems) {
        menu->addSeparator();
        const unsigned id = command;
        QAction* action = menu->addAction(l10n::Translate(text));
        // Commands the logic lists in `checkedItems` show with a tick.
        if (checkedItems.count(id) != 0) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // The command's id is copied into the lambda, so each item sends its own id to the logic.
        connect(action, &QAction::triggered, this, [this, id] { logic->OnSysCommand(id); });
    }
    menu->addSeparator();
    connect(menu->addAction(l10n::Translate("串口设置...")), &QAction::triggered, this,
            &COvelinWindow::OpenSerialSettings);
    connect(menu->addAction(l10n::Translate("应答...")), &QAction::triggered, this, &COvelinWindow::OpenRuleTable);
    connect(menu->addAction(l10n::Translate("Modbus请求...")), &QAction::triggered, this,
            &COvelinWindow::OpenModbusRequest);
    connect(menu->addAction(l10n::Translate("恢复默认设置")), &QAction::triggered, this,
            &COvelinWindow::AskToRestoreDefaults);
    QAction* library = menu->addAction(l10n::Translate("报文库"));
    library->setCheckable(true);
    // Ticked when the panel shows; `triggered` passes the new tick state straight to ShowLibrary.
    library->setChecked(LibraryShown());
    connect(library, &QAction::triggered, this, [this](bool show) { ShowLibrary(show); });
    QAction* runSequence = menu->addAction(l10n::Translate("运行序列..."));
    runSequence->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(runSequence, &QAction::triggered, this, &COvelinWindow::AskToRunSequence);
    // Named in both languages, so that either reader finds it.
    connect(menu->addAction(QStringLiteral("English / 中文")), &QAction::triggered, this,
            &COvelinWindow::SwitchLanguage);
    return menu;
}

QDialog* COvelinWindow::OpenSerialSettings() {
    // Made again after the box closed and deleted itself, so it reads the logic's current values.
    if (serialSettings == nullptr) {
        serialSettings = new SerialSettingsBox(*logic, this);
        serialSettings->setAttribute(Qt::WA_DeleteOnClose);
    }
    ShowInFront(*serialSettings);
    return serialSettings;
}

RuleTableBox* COvelinWindow::OpenRuleTable() {
    // The rule table is kept after it closes and shown again; it is given the three channel
    // buttons.
    if (ruleTable == nullptr) {
        std::vector<QAbstractButton*> channels;
        for (int id : {c::ChannelSerial, c::ChannelUdp, c::ChannelTcp}) {
            channels.push_back(qobject_cast<QAbstractButton*>(Control(id)));
        }
        ruleTable = new RuleTableBox(*logic, std::move(channels), this);
        ruleTable->setWindowFlag(Qt::Window);
    }
    ShowInFront(*ruleTable);
    return ruleTable;
}

ModbusRequestForm* COvelinWindow::OpenModbusRequest() {
    if (modbusRequest == nullptr) {
        // Taken only when the form is first made; the form and its framing are kept until the
        // language changes.
        const modbus::Framing framing = IsChecked(c::ChannelTcp) ? modbus::Framing::Tcp : modbus::Framing::Rtu;
        modbusRequest = new ModbusRequestForm(
            framing,
            [this](const ModbusRequestForm::Request& request) {
                // As typing it would: one step that Ctrl+Z takes back.
                QTextCursor cursor(controls.messageEdit->document());
                // Selecting the whole document and inserting over it makes the replacement a
                // single undo step.
                cursor.select(QTextCursor::Document);
                cursor.insertText(QString::fromStdString(request.text));
                // RTU replies are checked by CRC-16/MODBUS; for TCP, "Modbus TCP" is ticked and
                // the logic's handler is called as a click on it would call it.
                if (request.framing == modbus::Framing::Rtu) {
                    ChooseChecksum(msgtext::ModbusCrc());
                } else if (!IsChecked(c::ModbusTcp)) {
                    SetChecked(c::ModbusTcp, true);
                    logic->OnModbusTcpClicked();
                }
            },
            this);
    }
    // open() shows the form window-modal to this window.
    modbusRequest->open();
    modbusRequest->raise();
    modbusRequest->activateWindow();
    return modbusRequest;
}

app::SettingsMap COvelinWindow::CaptureSettings() const {
    app::SettingsMap settings = app::CaptureSettings(*this);
    app::CaptureSerialControl(logic->SerialControl(), settings);
    app::CaptureAnswerPort(logic->Answering().ChosenPort(), settings);
    // The language goes into the map only when chosen in the menu or restored, never from --lang.
    if (chosenLanguage) settings[kLanguageKey] = l10n::LanguageCode(*chosenLanguage);
    settings[app::key::Checksum] = logic->ChosenChecksum().Name();
    settings[app::key::LibraryShown] = LibraryShown() ? "1" : "0";
    // Left out when empty, so a run with no library file does not write an empty path.
    if (!libraryPanel->LibraryPath().empty()) settings[app::key::LibraryFile] = libraryPanel->LibraryPath();
    return settings;
}

void COvelinWindow::RestoreSettings(const app::SettingsMap& settings) {
    // Controls and logic first; the serial control and answer port are then derived from their
    // current values and the map.
    app::RestoreSettings(*logic, *this, settings);
    RestoreSerialControl(settings);
    logic->Answering().ChoosePort(app::RestoreAnswerPort(logic->Answering().ChosenPort(), settings));
    if (const auto found = settings.find(app::key::Checksum); found != settings.end()) {
        // A checksum name that FindChecksum does not know leaves the current choice.
        if (const msgtext::Checksum* checksum = msgtext::FindChecksum(found->second)) ChooseChecksum(*checksum);
    }
    if (const auto found = settings.find(app::key::LibraryShown); found != settings.end()) {
        // Any value other than "0" or "1" leaves the panel as it is.
        if (found->second == "0" || found->second == "1") ShowLibrary(found->second == "1");
    }
    // The language itself is taken before the window is made (--lang wins).
    if (const auto found = settings.find(kLanguageKey); found != settings.end()) {
        // Only recorded here, to be written back; the language in use was chosen before the window
        // existed.
        if (const auto language = l10n::LanguageFromCode(found->second)) chosenLanguage = language;
    }
}

void COvelinWindow::AskToRestoreDefaults() {
    app::SettingsMap now = app::CaptureSettings(*this);
    app::CaptureSerialControl(logic->SerialControl(), now);
    app::CaptureAnswerPort(logic->Answering().ChosenPort(), now);
    // What would be lost is asked about; nothing to lose, nothing to ask.
    if (now != defaults &&
        !AskYesNo(
            l10n::Translate("报文内容、串口和其他全部设置都将回到初次启动时的样子。要恢复默认设置吗？").toStdString(),
            l10n::Translate("恢复默认设置").toStdString())) {
        return;
    }
    RestoreDefaults();
}

void COvelinWindow::RestoreDefaults() {
    app::RestoreSettings(*logic, *this, defaults);
    RestoreSerialControl(defaults);
    logic->Answering().ChoosePort(app::RestoreAnswerPort(logic->Answering().ChosenPort(), defaults));
    // The checksum goes back to CRC-16/MODBUS; the library's visibility and file are left as they
    // are.
    ChooseChecksum(msgtext::ModbusCrc());
}

void COvelinWindow::ShowLibrary(bool show) {
    // Without this a repeated call would widen or narrow the window a second time.
    if (show == LibraryShown()) return;
    const int change = show ? libraryWidth : -libraryWidth;
    const QSize smallest = minimumSize();
    // Taken before the new smallest size widens a window narrower than it.
    const QSize target(width() + change, height());
    // The designed window keeps its size; the panel comes beside it.
    setMinimumSize(smallest.width() + change, smallest.height());
    libraryPanel->setVisible(show);
    resize(target);
    ApplyLayout();
}

bool COvelinWindow::LibraryShown() const { return libraryPanel != nullptr && !libraryPanel->isHidden(); }

void COvelinWindow::ApplyLayout() {
    if (!layout) return;
    const int panel = LibraryShown() ? libraryWidth : 0;
    // The designed controls get the window less the panel's width, so they keep their place when
    // the panel shows.
    layout->Apply(QSize(width() - panel, height()));
    if (panel == 0) return;
    const DialogUnits units(font());
    const int margin = units.X(7);
    // The panel fills the right-hand strip, 7 dialog units from the top and bottom and from the
    // right edge.
    libraryPanel->setGeometry(width() - panel, units.Y(7), panel - margin, height() - units.Y(14));
}

void COvelinWindow::AskToRunSequence() {
    // The dialog starts at the sequence file used last.
    const QString path = QFileDialog::getOpenFileName(this, l10n::Translate("打开序列文件"),
                                                      QString::fromStdString(sequencePanel->Path()),
                                                      l10n::Translate("序列文件 (*.toml)"));
    // A cancelled dialog returns an empty path and changes nothing.
    if (path.isEmpty()) return;
    sequencePanel->Open(path.toStdString());
    ShowInFront(*sequencePanel);
}

void COvelinWindow::ChooseChecksum(const msgtext::Checksum& checksum) {
    // Logic and picker are kept in step; the picker only shows the choice.
    logic->ChooseChecksum(checksum);
    checksumPicker->Show(checksum);
}

void COvelinWindow::RestoreSerialControl(const app::SettingsMap& settings) {
    // An open box would show the values it was made with.
    if (serialSettings != nullptr) serialSettings->close();
    logic->SetSerialControl(app::RestoreSerialControl(logic->SerialControl(), settings));
}

void COvelinWindow::SwitchLanguage() {
    const auto next =
        l10n::CurrentLanguage() == l10n::Language::Chinese ? l10n::Language::English : l10n::Language::Chinese;
    // The choice is recorded only when UseLanguage reports it took effect; the logic is told in
    // either case.
    if (l10n::UseLanguage(next)) chosenLanguage = next;
    logic->OnLanguageChanged();
    // The boxes show their texts as they were made: they open again in the new language.
    if (serialSettings != nullptr) serialSettings->close();
    // The form's fields are lost; the QPointer becomes null, so the next OpenModbusRequest builds
    // it anew in the new language.
    delete modbusRequest.data();
    // At once; the toolkit's own notice follows a turn of the event loop.
    ShowTexts(true);
}

void COvelinWindow::ShowTexts(bool retranslate) {
    if (retranslate) texts.Retranslate();
    if (retranslate && checksumPicker != nullptr) checksumPicker->Retranslate();
    if (retranslate && libraryPanel != nullptr) libraryPanel->Retranslate();
    if (retranslate && sequencePanel != nullptr) sequencePanel->Retranslate();
    // Captions are fitted first, since their new widths decide where ApplyLayout places the
    // controls.
    layout->FitCaptions();
    ApplyLayout();
}

void COvelinWindow::changeEvent(QEvent* event) {
    // Language changes from elsewhere retranslate the window the same way SwitchLanguage does.
    if (event->type() == QEvent::LanguageChange) ShowTexts(true);
    QDialog::changeEvent(event);
}

void COvelinWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ApplyLayout();
}

void COvelinWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = BuildContextMenu();
    menu->popup(event->globalPos());
}

void COvelinWindow::OpenContextMenuAtFocus() {
    QWidget* focus = focusWidget();
    // With nothing focused, the menu opens at the window's centre.
    if (focus == nullptr) focus = this;
    QMenu* menu = BuildContextMenu();
    menu->popup(focus->mapToGlobal(focus->rect().center()));
    // Its first item, so that the arrow keys start there.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            menu->setActiveAction(action);
            break;
        }
    }
}

bool COvelinWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter alone in the message box presses the default button; Ctrl+Enter
    // and Shift+Enter start a new line. Other modifiers leave the key to the
    // edit, which ignores it.
    if (watched == controls.messageEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The keypad flag is dropped so the keypad's Enter behaves like Return.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (modifiers == Qt::NoModifier) {
                // Enter is consumed even when Send is disabled, so it never adds a line.
                if (auto* send = qobject_cast<QPushButton*>(Control(c::Send)); send && send->isEnabled()) send->click();
                return true;
            }
            if (modifiers == Qt::ControlModifier || modifiers == Qt::ShiftModifier) {
                controls.messageEdit->insertPlainText(QStringLiteral("\n"));
                controls.messageEdit->ensureCursorVisible();
                return true;
            }
        }
    }
    // Every other event takes the usual path.
    return QDialog::eventFilter(watched, event);
}

}  // namespace ui
