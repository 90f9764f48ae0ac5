#include "ui/OvelinWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <string_view>

#include "app/OvelinDlg.h"
#include "platform/MainWindow.h"
#include "ui/AboutDlg.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/IpAddressEdit.h"

namespace ui {

namespace {

enum class Kind {
    MultiEdit,
    ReadOnlyMultiEdit,
    Button,
    DefaultButton,
    Combo,
    Edit,
    DigitsEdit,
    Label,
    GroupBox,
    Radio,
    RadioGroupStart,
    CheckBox,
    IpAddress,
};

struct ControlRow {
    int id;  // 0: a control the logic never addresses
    Kind kind;
    const char* text;
    int x, y, width, height;
    bool hidden;
    const char* accessibleName;  // for edits and combo boxes: their label's caption
};

namespace c = app::ctl;

// Template 102, in creation (and Tab) order.
constexpr ControlRow kRows[] = {
    {c::Message, Kind::MultiEdit, "", 7, 57, 458, 73, false, "报文内容:"},
    {c::AppendCrc, Kind::Button, "CRC校验", 117, 7, 41, 15, false, nullptr},
    {c::Send, Kind::DefaultButton, "发送", 7, 7, 41, 34, false, nullptr},
    {c::PortBox, Kind::Combo, "", 515, 38, 43, 102, false, "串口"},
    {c::BaudBox, Kind::Combo, "", 515, 55, 43, 104, false, "波特率"},
    {c::ParityBox, Kind::Combo, "", 515, 73, 43, 104, false, "校验"},
    {c::DataBitsBox, Kind::Combo, "", 515, 90, 43, 104, false, "数据位"},
    {c::StopBitsBox, Kind::Combo, "", 515, 107, 43, 104, false, "停止位"},
    {c::ReplyTimeout, Kind::Edit, "", 326, 23, 32, 14, false, "超时时间"},
    {c::Cancel, Kind::Button, "退出", 524, 7, 41, 15, false, nullptr},
    {0, Kind::Label, "报文内容:", 7, 47, 41, 10, false, nullptr},
    {c::ParityLabel, Kind::Label, "校验", 482, 75, 32, 10, false, nullptr},
    {0, Kind::Label, "收到报文:", 7, 133, 49, 10, false, nullptr},
    {c::ReplyView, Kind::ReadOnlyMultiEdit, "", 7, 146, 558, 187, false, "收到报文:"},
    {c::Clear, Kind::Button, "清空收发报文", 53, 26, 56, 15, false, nullptr},
    {c::Tidy, Kind::Button, "整理发送报文", 53, 7, 56, 15, false, nullptr},
    {c::ViewHex, Kind::RadioGroupStart, "Hex", 65, 133, 25, 10, false, nullptr},
    {c::ViewAsc, Kind::Radio, "Asc", 93, 133, 34, 10, false, nullptr},
    {c::PortLabel, Kind::Label, "串口", 482, 41, 30, 10, false, nullptr},
    {0, Kind::Label, "波特率", 482, 57, 32, 10, false, nullptr},
    {c::DataBitsLabel, Kind::Label, "数据位", 482, 92, 32, 10, false, nullptr},
    {c::StopBitsLabel, Kind::Label, "停止位", 482, 109, 31, 10, false, nullptr},
    {0, Kind::GroupBox, "配置", 474, 25, 91, 105, false, nullptr},
    {0, Kind::Label, "ms", 361, 27, 12, 9, false, nullptr},
    {c::ModeSingle, Kind::RadioGroupStart, "发收", 184, 21, 28, 10, false, nullptr},
    {c::ModeLoop, Kind::Radio, "循环发收", 225, 21, 45, 10, false, nullptr},
    {c::Listen, Kind::CheckBox, "监听", 429, 38, 29, 10, false, nullptr},
    {c::RepeatCount, Kind::DigitsEdit, "", 184, 36, 39, 14, true, "次数"},
    {c::RepeatCaption, Kind::Label, "次数  延迟", 225, 40, 41, 10, true, nullptr},
    {c::RepeatDelay, Kind::DigitsEdit, "", 268, 36, 29, 14, true, "延迟"},
    {c::RepeatUnit, Kind::Label, "ms", 301, 40, 10, 10, true, nullptr},
    {c::ChannelSerial, Kind::RadioGroupStart, "串口", 429, 20, 28, 10, false, nullptr},
    {c::ChannelUdp, Kind::Radio, "UDP", 385, 20, 26, 10, false, nullptr},
    {c::DestIp, Kind::IpAddress, "", 482, 55, 76, 14, false, "目的IP"},
    {c::DestPort, Kind::Edit, "", 515, 73, 43, 14, false, "目的端口"},
    {c::WatchPort, Kind::Edit, "", 515, 90, 43, 14, false, "监听端口"},
    {0, Kind::GroupBox, "收发配置", 176, 7, 137, 48, false, nullptr},
    {0, Kind::GroupBox, "超时时间", 317, 7, 57, 48, false, nullptr},
    {0, Kind::GroupBox, "通信类型", 379, 7, 86, 48, false, nullptr},
    {c::About, Kind::Button, "关于", 473, 7, 41, 15, false, nullptr},
    {c::AppendBcc, Kind::Button, "BCC校验", 117, 26, 41, 15, false, nullptr},
    {c::ChannelTcp, Kind::Radio, "TCP", 385, 38, 26, 10, false, nullptr},
};

// A combo box's height in the template includes its drop-down list; on
// screen it is one edit line.
constexpr int kComboEditHeight = 14;

// Multi-line edits hold "\n"; the window's texts use "\r\n".
QString ToWidgetText(const std::string& text) {
    QString widgetText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    widgetText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return widgetText;
}

std::string FromWidgetText(QString widgetText) {
    widgetText.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return widgetText.toStdString();
}

// Shows an item's label in the list where one is set; the item's text, the
// path that goes into the box, stays what the box takes.
class LabelledItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant label = index.data(kItemLabelRole);
        if (label.isValid()) option->text = label.toString();
    }
};

QuestionPresenter& Questions() {
    static QuestionPresenter presenter;
    return presenter;
}

}  // namespace

void SetQuestionPresenter(QuestionPresenter presenter) { Questions() = std::move(presenter); }

QString ReplyViewText(const std::string& text) {
    QString widgetText = ToWidgetText(text);
    // A carriage return of its own (a received 0D in the text view) would be
    // taken for a line break by the widget; it is shown as a visible mark.
    widgetText.replace(QLatin1Char('\r'), QChar(0x240D));
    return widgetText;
}

void InstallMessageBoxPresenter() {
    platform::SetMessageBoxPresenter([](const std::string& text, const std::string& caption, platform::BoxIcon icon) {
        QMessageBox::Icon boxIcon = QMessageBox::Information;
        if (icon == platform::BoxIcon::Warning) boxIcon = QMessageBox::Warning;
        if (icon == platform::BoxIcon::Error) boxIcon = QMessageBox::Critical;
        QMessageBox box(boxIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    });
}

COvelinWindow::COvelinWindow(QWidget* parent, platform::SerialPortRoots portRoots)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    platform::SetMainWindowExists(true);
    setWindowTitle(QStringLiteral("Ovelin"));
    setFont(DialogFont());
    BuildControls();

    timer1.setTimerType(Qt::PreciseTimer);
    replyFlush.setSingleShot(true);
    sinceReplyFlush.start();
    connect(&replyFlush, &QTimer::timeout, this, &COvelinWindow::FlushReplyView);

    logic = std::make_unique<app::COvelinDlg>(*this, app::ChannelFactory::Real(), std::move(portRoots));
    connect(&timer1, &QTimer::timeout, this, [this] { logic->OnRepeatTimer(1); });
    ConnectHandlers();
    logic->OnInitDialog();
}

COvelinWindow::~COvelinWindow() {
    // The logic releases its channels while the widgets still exist.
    timer1.stop();
    replyFlush.stop();
    logic.reset();
    platform::SetMainWindowExists(false);
}

void COvelinWindow::BuildControls() {
    const DialogUnits units(font());
    setFixedSize(units.Size(572, 340));

    QWidget* previousTabStop = nullptr;
    std::vector<QWidget*> groupBoxes;
    QButtonGroup* group = nullptr;
    for (const ControlRow& row : kRows) {
        const QString text = QString::fromUtf8(row.text);
        QWidget* widget = nullptr;
        bool tabStop = true;
        switch (row.kind) {
            case Kind::MultiEdit:
            case Kind::ReadOnlyMultiEdit: {
                auto* edit = new QPlainTextEdit(this);
                edit->setTabChangesFocus(true);
                edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                if (row.kind == Kind::ReadOnlyMultiEdit) {
                    edit->setReadOnly(true);
                    edit->setUndoRedoEnabled(false);
                    replyEdit = edit;
                } else {
                    edit->installEventFilter(this);
                    messageEdit = edit;
                }
                widget = edit;
                break;
            }
            case Kind::Button:
            case Kind::DefaultButton: {
                auto* button = new QPushButton(text, this);
                button->setDefault(row.kind == Kind::DefaultButton);
                widget = button;
                break;
            }
            case Kind::Combo: {
                auto* combo = new QComboBox(this);
                combo->setEditable(true);
                combo->setInsertPolicy(QComboBox::NoInsert);
                combo->setCompleter(nullptr);  // what is typed stays as typed
                combo->setItemDelegate(new LabelledItemDelegate(combo));
                widget = combo;
                break;
            }
            case Kind::Edit:
            case Kind::DigitsEdit: {
                auto* edit = new QLineEdit(this);
                if (row.kind == Kind::DigitsEdit) {
                    edit->setValidator(
                        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
                }
                widget = edit;
                break;
            }
            case Kind::Label:
                widget = new QLabel(text, this);
                tabStop = false;
                break;
            case Kind::GroupBox:
                widget = new QGroupBox(text, this);
                groupBoxes.push_back(widget);
                tabStop = false;
                break;
            case Kind::Radio:
            case Kind::RadioGroupStart: {
                auto* radio = new QRadioButton(text, this);
                // Radios are never Tab stops. A radio of a group that takes the
                // focus on a click is made one by the toolkit, so they take none.
                radio->setFocusPolicy(Qt::NoFocus);
                if (row.kind == Kind::RadioGroupStart || group == nullptr) {
                    group = new QButtonGroup(this);
                    group->setExclusive(true);
                }
                group->addButton(radio);
                radioGroups[row.id] = group;
                widget = radio;
                tabStop = false;
                break;
            }
            case Kind::CheckBox: widget = new QCheckBox(text, this); break;
            case Kind::IpAddress: widget = new IpAddressEdit(this); break;
        }

        const int height = row.kind == Kind::Combo ? kComboEditHeight : row.height;
        widget->setGeometry(units.Rect(row.x, row.y, row.width, height));
        widget->setAccessibleName(QString::fromUtf8(row.accessibleName ? row.accessibleName : row.text));
        if (row.id != 0) {
            widget->setObjectName(QStringLiteral("ctl%1").arg(row.id));
            controls[row.id] = widget;
        }
        if (row.hidden) widget->hide();
        if (tabStop) {
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else if (row.kind != Kind::Radio && row.kind != Kind::RadioGroupStart) {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }
    // Group boxes only frame: they stay beneath the controls they surround.
    for (QWidget* box : groupBoxes) box->lower();
}

void COvelinWindow::ConnectHandlers() {
    auto onClick = [this](int id, void (app::COvelinDlg::*handler)()) {
        auto* button = qobject_cast<QAbstractButton*>(controls.at(id));
        connect(button, &QAbstractButton::clicked, this, [this, handler] { ((*logic).*handler)(); });
    };
    onClick(c::Send, &app::COvelinDlg::OnSendClicked);
    onClick(c::AppendCrc, &app::COvelinDlg::AppendCrc16);
    onClick(c::AppendBcc, &app::COvelinDlg::AppendBcc);
    onClick(c::Tidy, &app::COvelinDlg::TidyMessage);
    onClick(c::Clear, &app::COvelinDlg::OnClearClicked);
    onClick(c::Cancel, &app::COvelinDlg::OnExitClicked);
    onClick(c::About, &app::COvelinDlg::OnAboutClicked);
    onClick(c::ModeSingle, &app::COvelinDlg::OnModeClicked);
    onClick(c::ModeLoop, &app::COvelinDlg::OnModeClicked);
    onClick(c::ChannelSerial, &app::COvelinDlg::OnChannelClicked);
    onClick(c::ChannelUdp, &app::COvelinDlg::OnChannelClicked);
    onClick(c::ChannelTcp, &app::COvelinDlg::OnChannelClicked);
    onClick(c::Listen, &app::COvelinDlg::OnListenClicked);
}

QWidget* COvelinWindow::Control(int id) const {
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : found->second;
}

int COvelinWindow::DoModal() { return exec(); }

QString COvelinWindow::ReplyViewWidgetText() const { return replyEdit->toPlainText(); }

void COvelinWindow::ShowControl(int id, bool show) {
    if (QWidget* widget = Control(id)) widget->setVisible(show);
}

void COvelinWindow::EnableControl(int id, bool enable) {
    if (QWidget* widget = Control(id)) widget->setEnabled(enable);
}

void COvelinWindow::SetControlText(int id, const std::string& text) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    if (widget == replyEdit) {
        if (text == replyCache) return;
        replyCache = text;
        if (!replyFlush.isActive()) {
            // At most one repaint a frame; the first after a pause goes at once.
            const qint64 since = sinceReplyFlush.elapsed();
            replyFlush.start(since >= 16 ? 0 : static_cast<int>(16 - since));
        }
        return;
    }
    if (widget == messageEdit) {
        const QString widgetText = ToWidgetText(text);
        if (messageEdit->toPlainText() != widgetText) messageEdit->setPlainText(widgetText);
        return;
    }
    const QString qtext = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->text() != qtext) edit->setText(qtext);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->currentText() != qtext) combo->setEditText(qtext);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(qtext);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(qtext);
    }
}

std::string COvelinWindow::GetControlText(int id) const {
    QWidget* widget = Control(id);
    if (widget == nullptr) return {};
    if (widget == replyEdit) return replyCache;
    if (widget == messageEdit) return FromWidgetText(messageEdit->toPlainText());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
    return {};
}

void COvelinWindow::FlushReplyView() {
    sinceReplyFlush.restart();
    if (!UpdateReplyViewInPlace()) {
        replyEdit->setPlainText(ReplyViewText(replyCache));
    }
    replyShown = replyCache;
}

// The view changes by new entries in front and, at its limit, a cut at the
// end. Editing just those two places lays out only the changed lines, where
// replacing the whole text lays out up to 50000 bytes on every repaint.
// Anything else (a clear, a message replacing the view) is not handled here.
bool COvelinWindow::UpdateReplyViewInPlace() {
    if (replyShown.empty() || replyCache.empty()) return false;
    // Where the text shown before now starts: its head is found behind the
    // new entries, and everything from there on must be what was shown.
    const std::size_t probe = std::min<std::size_t>(replyShown.size(), 64);
    const std::size_t front = replyCache.find(std::string_view(replyShown).substr(0, probe));
    if (front == std::string::npos) return false;
    const std::size_t kept = replyCache.size() - front;
    if (kept > replyShown.size() || replyCache.compare(front, kept, replyShown, 0, kept) != 0) return false;
    // The cut may fall inside a character or between "\r" and "\n"; the widget
    // text of the kept part then differs from a prefix of what is shown.
    const QString keptText = ReplyViewText(replyShown.substr(0, kept));
    QTextDocument* document = replyEdit->document();
    if (kept < replyShown.size()) {
        const QString shownText = ReplyViewText(replyShown);
        if (!shownText.startsWith(keptText)) return false;
    }
    const QString frontText = ReplyViewText(replyCache.substr(0, front));
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    if (kept < replyShown.size()) {
        cursor.setPosition(static_cast<int>(keptText.size()));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (front > 0) {
        cursor.setPosition(0);
        cursor.insertText(frontText);
    }
    cursor.endEditBlock();
    return true;
}

void COvelinWindow::SetChecked(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (button == nullptr || button->isChecked() == checked) return;
    const auto group = radioGroups.find(id);
    if (!checked && group != radioGroups.end()) {
        // An exclusive group refuses to leave every button unchecked.
        group->second->setExclusive(false);
        button->setChecked(false);
        group->second->setExclusive(true);
        return;
    }
    button->setChecked(checked);
}

bool COvelinWindow::IsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked();
}

void COvelinWindow::ComboAppend(int id, const std::string& item) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) combo->addItem(QString::fromStdString(item));
}

void COvelinWindow::ComboSelect(int id, int index) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return;
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void COvelinWindow::ComboSetItems(int id, const std::vector<app::ComboItem>& items) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return;
    // The list changes under the user's hands: what the box holds, and where
    // the cursor stands in it, stay as they are.
    const QString text = combo->currentText();
    QLineEdit* edit = combo->lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const bool wasBlocked = combo->blockSignals(true);
    combo->clear();
    for (const app::ComboItem& item : items) {
        combo->addItem(QString::fromStdString(item.text));
        const int row = combo->count() - 1;
        const QString label = QString::fromStdString(item.label);
        combo->setItemData(row, label, kItemLabelRole);
        // A screen reader reads what the list shows.
        combo->setItemData(row, label, Qt::AccessibleTextRole);
    }
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    combo->setEditText(text);
    if (edit) edit->setCursorPosition(cursor);
    combo->blockSignals(wasBlocked);
    // The list is as wide as its longest label, however narrow the box.
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
}

void COvelinWindow::SetIpAddress(int id, std::uint32_t address) {
    if (auto* edit = qobject_cast<IpAddressEdit*>(Control(id))) edit->SetValue(address);
}

std::uint32_t COvelinWindow::GetIpAddress(int id) const {
    auto* edit = qobject_cast<IpAddressEdit*>(Control(id));
    return edit ? edit->Value() : 0;
}

void COvelinWindow::StartTimer1(std::uint32_t periodMs) {
    // A window timer's shortest period is 10 ms. A 0 ms timer would fire on
    // every pass of the event loop and queue tens of thousands of frames a
    // second, far more than "停止" could ever take back.
    constexpr std::uint32_t kShortestPeriodMs = 10;
    const auto period = std::clamp<std::uint32_t>(periodMs, kShortestPeriodMs, static_cast<std::uint32_t>(INT32_MAX));
    timer1.start(static_cast<int>(period));
}

void COvelinWindow::StopTimer1() { timer1.stop(); }

void COvelinWindow::MessageBox(const std::string& text, const std::string& caption, platform::BoxIcon icon) {
    platform::ShowMessageBox(text, caption, icon);
}

bool COvelinWindow::AskYesNo(const std::string& text, const std::string& caption) {
    if (Questions()) return Questions()(text, caption);
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    return box.exec() == QMessageBox::Yes;
}

void COvelinWindow::FocusControl(int id) {
    if (QWidget* widget = Control(id)) widget->setFocus(Qt::OtherFocusReason);
}

void COvelinWindow::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void COvelinWindow::AppendMenuItem(unsigned command, const std::string& text) {
    menuItems.emplace_back(command, QString::fromStdString(text));
}

void COvelinWindow::SetAppIcon() { setWindowIcon(AppIcon()); }

void COvelinWindow::RunAboutBox() {
    CAboutDlg about(this);
    about.exec();
}

void COvelinWindow::EndDialog(int result) { done(result); }

void COvelinWindow::reject() {
    // Esc and the close box take the same path as "退出".
    if (logic) {
        logic->OnExitClicked();
    } else {
        QDialog::reject();
    }
}

QMenu* COvelinWindow::BuildContextMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [command, text] : menuItems) {
        menu->addSeparator();
        const unsigned id = command;
        connect(menu->addAction(text), &QAction::triggered, this, [this, id] { logic->OnSysCommand(id); });
    }
    return menu;
}

void COvelinWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = BuildContextMenu();
    menu->popup(event->globalPos());
}

bool COvelinWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the message box presses the default button; Ctrl+Enter
    // starts a new line.
    if (watched == messageEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ControlModifier)) {
            if (auto* send = qobject_cast<QPushButton*>(Control(c::Send)); send && send->isEnabled()) send->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace ui
