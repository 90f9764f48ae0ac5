#include "ui/OvelinWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileDialog>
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
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <string_view>

#include "app/OvelinDlg.h"
#include "comm/CommFrame.h"
#include "msgtext/ReplyEntry.h"
#include "ui/AboutDlg.h"
#include "ui/AppIcon.h"
#include "ui/ChecksumPicker.h"
#include "ui/DialogUnits.h"
#include "ui/IpAddressEdit.h"
#include "ui/LibraryPanel.h"
#include "ui/MessageBoxes.h"
#include "ui/PathLineEdit.h"
#include "ui/SerialSettingsBox.h"
#include "ui/SettingsFile.h"

namespace ui {

namespace {

enum class Kind {
    MultiEdit,
    ReadOnlyMultiEdit,
    Button,
    DefaultButton,
    Combo,
    Edit,
    ReadOnlyEdit,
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
    // Controls with a text of their own are named by it, never by a frozen
    // copy. Edits and combo boxes are named by their label (its buddy), or
    // by a fixed name where no single label captions them.
    const char* accessibleName;
    int captions;     // a label: the control it captions at start, or 0
    int sharedLabel;  // a control sharing its label with another: the label's id, or 0
};

namespace c = app::ctl;

// The window's controls, in creation order.
constexpr ControlRow kRows[] = {
    {c::Message, Kind::MultiEdit, "", 7, 57, 458, 73, false, nullptr, 0, 0},
    {c::AppendCrc, Kind::Button, "CRC校验", 117, 7, 41, 15, false, nullptr, 0, 0},
    {c::Send, Kind::DefaultButton, "发送", 7, 7, 41, 34, false, nullptr, 0, 0},
    {c::PortBox, Kind::Combo, "", 515, 38, 43, 102, false, nullptr, 0, c::PortLabel},
    {c::BaudBox, Kind::Combo, "", 515, 55, 43, 104, false, nullptr, 0, 0},
    {c::ParityBox, Kind::Combo, "", 515, 73, 43, 104, false, nullptr, 0, c::ParityLabel},
    {c::DataBitsBox, Kind::Combo, "", 515, 90, 43, 104, false, nullptr, 0, c::DataBitsLabel},
    {c::StopBitsBox, Kind::Combo, "", 515, 107, 43, 104, false, nullptr, 0, 0},
    {c::ReplyTimeout, Kind::Edit, "", 326, 23, 32, 14, false, "超时时间", 0, 0},
    {c::Cancel, Kind::Button, "退出", 524, 7, 41, 15, false, nullptr, 0, 0},
    {0, Kind::Label, "报文内容:", 7, 47, 41, 10, false, nullptr, c::Message, 0},
    {c::ParityLabel, Kind::Label, "校验", 482, 75, 32, 10, false, nullptr, c::ParityBox, 0},
    {0, Kind::Label, "收到报文:", 7, 133, 49, 10, false, nullptr, c::ReplyView, 0},
    {c::ReplyView, Kind::ReadOnlyMultiEdit, "", 7, 146, 558, 187, false, nullptr, 0, 0},
    {c::Clear, Kind::Button, "清空收发报文", 53, 26, 56, 15, false, nullptr, 0, 0},
    {c::Tidy, Kind::Button, "整理发送报文", 53, 7, 56, 15, false, nullptr, 0, 0},
    {c::ViewHex, Kind::RadioGroupStart, "Hex", 65, 133, 25, 10, false, nullptr, 0, 0},
    {c::ViewAsc, Kind::Radio, "Asc", 93, 133, 34, 10, false, nullptr, 0, 0},
    {c::PortLabel, Kind::Label, "串口", 482, 41, 30, 10, false, nullptr, c::PortBox, 0},
    {0, Kind::Label, "波特率", 482, 57, 32, 10, false, nullptr, c::BaudBox, 0},
    {c::DataBitsLabel, Kind::Label, "数据位", 482, 92, 32, 10, false, nullptr, c::DataBitsBox, 0},
    {c::StopBitsLabel, Kind::Label, "停止位", 482, 109, 31, 10, false, nullptr, c::StopBitsBox, 0},
    {0, Kind::GroupBox, "配置", 474, 25, 91, 105, false, nullptr, 0, 0},
    {0, Kind::Label, "ms", 361, 27, 12, 9, false, nullptr, 0, 0},
    {c::ModeSingle, Kind::RadioGroupStart, "发收", 184, 21, 28, 10, false, nullptr, 0, 0},
    {c::ModeLoop, Kind::Radio, "循环发收", 225, 21, 45, 10, false, nullptr, 0, 0},
    {c::Listen, Kind::CheckBox, "监听", 429, 38, 29, 10, false, nullptr, 0, 0},
    {c::RepeatCount, Kind::DigitsEdit, "", 184, 36, 39, 14, true, "次数", 0, 0},
    {c::RepeatCaption, Kind::Label, "次数  延迟", 225, 40, 41, 10, true, nullptr, 0, 0},
    {c::RepeatDelay, Kind::DigitsEdit, "", 268, 36, 29, 14, true, "延迟", 0, 0},
    {c::RepeatUnit, Kind::Label, "ms", 301, 40, 10, 10, true, nullptr, 0, 0},
    {c::ChannelSerial, Kind::RadioGroupStart, "串口", 429, 20, 28, 10, false, nullptr, 0, 0},
    {c::ChannelUdp, Kind::Radio, "UDP", 385, 20, 26, 10, false, nullptr, 0, 0},
    {c::DestIp, Kind::IpAddress, "", 482, 55, 76, 14, false, nullptr, 0, c::PortLabel},
    {c::DestPort, Kind::Edit, "", 515, 73, 43, 14, false, nullptr, 0, c::ParityLabel},
    {c::WatchPort, Kind::Edit, "", 515, 90, 43, 14, false, nullptr, 0, c::DataBitsLabel},
    {0, Kind::GroupBox, "收发配置", 176, 7, 137, 48, false, nullptr, 0, 0},
    {0, Kind::GroupBox, "超时时间", 317, 7, 57, 48, false, nullptr, 0, 0},
    {0, Kind::GroupBox, "通信类型", 379, 7, 86, 48, false, nullptr, 0, 0},
    {c::About, Kind::Button, "关于", 473, 7, 41, 15, false, nullptr, 0, 0},
    {c::AppendBcc, Kind::Button, "BCC校验", 117, 26, 41, 15, false, nullptr, 0, 0},
    {c::ChannelTcp, Kind::Radio, "TCP", 385, 38, 26, 10, false, nullptr, 0, 0},
    // The statistics line: a row of its own under the reply view.
    {c::StatsLabel, Kind::Label, "统计", 7, 339, 20, 10, false, nullptr, c::Stats, 0},
    {c::Stats, Kind::ReadOnlyEdit, "", 28, 337, 537, 14, false, "统计", 0, 0},
    // What the channel holds open, and the log file: a row under it.
    {c::Status, Kind::Label, "", 7, 355, 558, 10, false, nullptr, 0, 0},
};

// The Tab order: the window's rows left to right, top to bottom. The row
// of buttons and groups along the top first (a column of two buttons top to
// bottom), then the configuration panel under "关于" and "退出", then the
// message, the reply view and the statistics. A radio group is one stop,
// its checked button; the arrow keys move within it. Of the controls that
// take each other's place (serial or network), the one shown counts.
constexpr int kTabOrder[] = {
    c::Send,       c::Tidy,        c::Clear,       c::AppendCrc,    c::AppendBcc,  c::ModeSingle,
    c::ModeLoop,   c::RepeatCount, c::RepeatDelay, c::ReplyTimeout, c::ChannelUdp, c::ChannelSerial,
    c::ChannelTcp, c::Listen,      c::About,       c::Cancel,       c::PortBox,    c::BaudBox,
    c::DestIp,     c::ParityBox,   c::DestPort,    c::DataBitsBox,  c::WatchPort,  c::StopBitsBox,
    c::Message,    c::ViewHex,     c::ViewAsc,     c::ReplyView,    c::Stats,
};

// A combo box's height in the control table includes its drop-down list; on
// screen it is one edit line.
constexpr int kComboEditHeight = 14;

// The right-hand panel ("关于", "退出" and the configuration frame under
// them) starts here; it keeps its distance to the right edge of a larger
// window. The configuration frame and what it holds start at kPanelY and
// share the extra width with the message box beside them.
constexpr int kRightPanelX = 470;
constexpr int kPanelY = 25;

CStretchLayout::Anchor AnchorOf(const ControlRow& row) {
    using Anchor = CStretchLayout::Anchor;
    if (row.id == c::Message) return Anchor::GrowBesidePanel;
    if (row.id == c::ReplyView) return Anchor::GrowBoth;
    if (row.id == c::StatsLabel) return Anchor::BottomEdge;
    if (row.id == c::Stats || row.id == c::Status) return Anchor::BottomGrowWidth;
    if (row.x < kRightPanelX) return Anchor::Stay;
    if (row.y < kPanelY) return Anchor::RightEdge;
    // In the panel the captions keep their width; the fields and the frame grow.
    return row.kind == Kind::Label ? Anchor::PanelEdge : Anchor::PanelGrowWidth;
}

// Multi-line edits hold "\n"; the window's texts use "\r\n".
QString ToWidgetText(std::string_view text) {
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

// The drop-down is as wide as its longest item, however narrow the box.
void FitListWidth(QComboBox* combo) {
    QAbstractItemView* list = combo->view();
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + scrollBar);
}

QuestionPresenter& Questions() {
    static QuestionPresenter presenter;
    return presenter;
}

}  // namespace

void SetQuestionPresenter(QuestionPresenter presenter) { Questions() = std::move(presenter); }

QString ReplyViewText(std::string_view text) {
    const std::string shown = msgtext::ShownText(text);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

void InstallMessageBoxPresenter() {
    ui::SetMessageBoxPresenter([](const std::string& text, const std::string& caption, app::BoxIcon icon) {
        QMessageBox::Icon boxIcon = QMessageBox::Information;
        if (icon == app::BoxIcon::Warning) boxIcon = QMessageBox::Warning;
        if (icon == app::BoxIcon::Error) boxIcon = QMessageBox::Critical;
        QMessageBox box(boxIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    });
}

COvelinWindow::COvelinWindow(QWidget* parent, platform::SerialPortRoots portRoots)
    // A window of its own, like any application's (not a dialog that the
    // window manager keeps with a hidden owner): it can be maximized.
    : QDialog(parent, Qt::Window) {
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
    checksumPicker->OnChosen([this](const msgtext::Checksum& checksum) { logic->ChooseChecksum(checksum); });
    libraryPanel = new LibraryPanel(
        this, [this](const library::Entry& entry) { logic->SendEntry(entry); },
        [this] { return GetControlText(c::Message); });
    libraryPanel->hide();
    libraryWidth = DialogUnits(font()).X(170);
    // The context menu from the keyboard, wherever the focus is.
    for (const QKeySequence& keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &COvelinWindow::OpenContextMenuAtFocus);
    }
    logic->OnInitDialog();
    defaults = app::CaptureSettings(*this);
    app::CaptureSerialControl(logic->SerialControl(), defaults);
}

COvelinWindow::~COvelinWindow() {
    // The logic releases its channels while the widgets still exist.
    timer1.stop();
    replyFlush.stop();
    delete serialSettings.data();  // it reads the logic
    logic.reset();
}

void COvelinWindow::BuildControls() {
    const DialogUnits units(font());
    // Never smaller than designed; a larger window gives the message box and
    // the reply view the room.
    const QSize designed = units.Size(572, 368);
    setMinimumSize(designed);
    resize(designed);
    layout = std::make_unique<CStretchLayout>(designed);

    std::vector<QWidget*> groupBoxes;
    std::vector<std::pair<QLabel*, int>> buddies;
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
                // A long device path shows its name, its middle left out.
                if (row.id == c::PortBox) combo->setLineEdit(new PathLineEdit(combo));
                combo->setInsertPolicy(QComboBox::NoInsert);
                combo->setCompleter(nullptr);  // what is typed stays as typed
                // The box keeps its narrow size; a long text (a device path)
                // can be read whole in its tool tip.
                connect(combo->lineEdit(), &QLineEdit::textChanged, combo,
                        [combo](const QString& current) { combo->setToolTip(current); });
                combo->setItemDelegate(new LabelledItemDelegate(combo));
                widget = combo;
                break;
            }
            case Kind::Edit:
            case Kind::ReadOnlyEdit:
            case Kind::DigitsEdit: {
                auto* edit = new QLineEdit(this);
                // Read-only, yet its text can be selected and copied.
                edit->setReadOnly(row.kind == Kind::ReadOnlyEdit);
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
                if (row.kind == Kind::RadioGroupStart || group == nullptr) {
                    group = new QButtonGroup(this);
                    group->setExclusive(true);
                    // The group is one Tab stop: its checked button.
                    connect(group, &QButtonGroup::buttonToggled, this, [](QAbstractButton* button, bool checked) {
                        button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
                    });
                }
                radio->setFocusPolicy(Qt::ClickFocus);
                group->addButton(radio);
                radioGroups[row.id] = group;
                widget = radio;
                break;
            }
            case Kind::CheckBox: widget = new QCheckBox(text, this); break;
            case Kind::IpAddress: widget = new IpAddressEdit(this); break;
        }

        const int height = row.kind == Kind::Combo ? kComboEditHeight : row.height;
        widget->setGeometry(units.Rect(row.x, row.y, row.width, height));
        layout->Add(widget, widget->geometry(), AnchorOf(row), row.kind == Kind::GroupBox);
        if (*row.text != '\0') texts.SetCaption(widget, row.text);
        if (row.accessibleName) texts.SetAccessibleName(widget, row.accessibleName);
        if (row.captions != 0) buddies.emplace_back(static_cast<QLabel*>(widget), row.captions);
        if (row.id != 0) {
            widget->setObjectName(QStringLiteral("ctl%1").arg(row.id));
            controls[row.id] = widget;
        }
        if (row.hidden) widget->hide();
        if (!tabStop) widget->setFocusPolicy(Qt::NoFocus);
    }
    for (std::size_t i = 1; i < std::size(kTabOrder); ++i) {
        QWidget::setTabOrder(controls.at(kTabOrder[i - 1]), controls.at(kTabOrder[i]));
    }
    // Beside "CRC校验", in the room before the group boxes: the checksum it appends.
    checksumPicker = new ChecksumPicker(this);
    checksumPicker->setGeometry(units.Rect(159, 7, 13, 15));
    layout->Add(checksumPicker, checksumPicker->geometry(), CStretchLayout::Anchor::Stay);
    QWidget::setTabOrder(controls.at(c::AppendCrc), checksumPicker);
    for (const auto& [label, id] : buddies) label->setBuddy(controls.at(id));
    // Group boxes only frame: they stay beneath the controls they surround.
    for (QWidget* box : groupBoxes) box->lower();
    ShowTexts(false);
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

int COvelinWindow::DoModal() {
    // Runs until the window ends (EndDialog, a close), without being modal
    // to anything: it is the application's own window.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    return result();
}

QString COvelinWindow::ReplyViewWidgetText() const { return replyEdit->toPlainText(); }

void COvelinWindow::ShowControl(int id, bool show) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    widget->setVisible(show);
    // A label shared by a serial and a network control captions the one shown.
    if (!show) return;
    for (const ControlRow& row : kRows) {
        if (row.id == id && row.sharedLabel != 0) {
            if (auto* label = qobject_cast<QLabel*>(Control(row.sharedLabel))) label->setBuddy(widget);
        }
    }
}

void COvelinWindow::EnableControl(int id, bool enable) {
    if (QWidget* widget = Control(id)) widget->setEnabled(enable);
}

void COvelinWindow::SetControlText(int id, const std::string& text) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    if (widget == replyEdit) {
        if (text == ReplyText()) return;
        replyShown = text;
        replyFronts.clear();
        replyFrontBytes = 0;
        replyLength = text.size();
        replyReplaced = true;
        ScheduleReplyFlush();
        return;
    }
    if (widget == messageEdit) {
        const QString widgetText = ToWidgetText(text);
        if (messageEdit->toPlainText() != widgetText) messageEdit->setPlainText(widgetText);
        return;
    }
    if (id == c::Status) {
        // Worded by the logic in the language in use. A label named by a
        // frozen copy would go unread as it changes: it is named by its text.
        auto* status = static_cast<QLabel*>(widget);
        status->setTextFormat(Qt::PlainText);  // a path is never markup
        const QString shown = QString::fromStdString(text);
        status->setText(shown);
        status->setToolTip(shown);
        status->setAccessibleName(shown);
        return;
    }
    if (id == c::Stats) {
        statsRow.Set(text);
        return;
    }
    // A loop starts or ends: the row shows its last count.
    if (id == c::Send) statsRow.ShowPending();
    const QString qtext = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->text() != qtext) edit->setText(qtext);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        texts.SetComboText(combo, text);
    } else if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
        // The logic's texts are Chinese; they show in the chosen language,
        // and a longer one gets the room it needs.
        texts.SetCaption(widget, text);
        ShowTexts(false);
    }
}

std::string COvelinWindow::GetControlText(int id) const {
    QWidget* widget = Control(id);
    if (widget == nullptr) return {};
    if (widget == replyEdit) return ReplyText();
    if (widget == messageEdit) return FromWidgetText(messageEdit->toPlainText());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return texts.ComboText(combo);
    if (auto caption = texts.Caption(widget)) return *caption;
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
    return {};
}

void COvelinWindow::PrependControlText(int id, const std::string& front, std::size_t limit, app::EntryMark mark) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    if (widget != replyEdit) {
        std::string text = front + GetControlText(id);
        if (text.size() > limit) text.resize(limit);
        SetControlText(id, text);
        return;
    }
    replyFronts.push_back({front, mark});
    replyFrontBytes += front.size();
    replyLength = std::min(limit, front.size() + replyLength);
    // Fronts that the cut has wholly passed are gone from the text.
    while (replyFronts.size() > 1 && replyFrontBytes - replyFronts.front().text.size() >= replyLength) {
        replyFrontBytes -= replyFronts.front().text.size();
        replyFronts.pop_front();
    }
    ScheduleReplyFlush();
}

std::string COvelinWindow::ReplyText() const {
    std::string text;
    text.reserve(replyLength);
    for (auto front = replyFronts.rbegin(); front != replyFronts.rend() && text.size() < replyLength; ++front) {
        text.append(front->text);
    }
    if (text.size() < replyLength) text.append(replyShown, 0, replyLength - text.size());
    text.resize(replyLength);
    return text;
}

void COvelinWindow::ScheduleReplyFlush() {
    if (replyFlush.isActive()) return;
    // Under a stream of reports the view is repainted 20 times a second:
    // painting the shifted view costs the same for one entry or fifty, and
    // nobody reads faster. The first report after a pause shows at once.
    constexpr qint64 kRepaintMs = 50;
    const qint64 since = sinceReplyFlush.elapsed();
    replyFlush.start(since >= kRepaintMs ? 0 : static_cast<int>(kRepaintMs - since));
}

void COvelinWindow::ShowStatsRow(const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(c::Stats));
    // The statistics line shows in the chosen language, its figures kept.
    const QString shown = l10n::Translate(text);
    if (edit != nullptr && edit->text() != shown) edit->setText(shown);
}

void COvelinWindow::FlushReplyView() {
    sinceReplyFlush.restart();
    std::string front;
    front.reserve(replyFrontBytes);
    for (auto piece = replyFronts.rbegin(); piece != replyFronts.rend(); ++piece) front.append(piece->text);
    if (replyReplaced || !UpdateReplyViewInPlace(front)) {
        replyShown = ReplyText();
        replyEdit->setPlainText(ReplyViewText(replyShown));
        ++replyRebuilds;
    }
    MarkReplyFronts();
    replyFronts.clear();
    replyFrontBytes = 0;
    replyLength = replyShown.size();
    replyReplaced = false;
    statsRow.ShowPending();
}

namespace {

// Texts split after an ASCII byte other than "\r" show as the two parts'
// widget texts one after the other: no character and no line break spans
// the split.
bool SplitsCleanly(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const auto before = static_cast<unsigned char>(text[at - 1]);
    return before < 0x80 && before != '\r';
}

}  // namespace

// The fronts go in at the start; of the text shown, its first bytes up to the
// length stay and the rest goes at the end. The cut may fall inside a
// character or between "\r" and "\n": the widget's text from the last clean
// split before it is replaced by the widget text of the bytes kept from there.
bool COvelinWindow::UpdateReplyViewInPlace(const std::string& front) {
    if (replyFrontBytes > replyLength || !SplitsCleanly(front, front.size())) return false;
    const std::size_t kept = replyLength - replyFrontBytes;
    // Nothing shown is kept: the whole document is new.
    if (kept == 0 && !replyShown.empty()) return false;

    const std::string_view shown(replyShown);
    QTextCursor cursor(replyEdit->document());
    cursor.beginEditBlock();
    if (kept < shown.size()) {
        std::size_t split = kept;
        while (!SplitsCleanly(shown, split)) --split;
        const auto dropped = ReplyViewText(shown.substr(split)).size();
        const int end = replyEdit->document()->characterCount() - 1;
        cursor.setPosition(end - static_cast<int>(dropped));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (kept > split) cursor.insertText(ReplyViewText(shown.substr(split, kept - split)), QTextCharFormat());
    }
    if (!front.empty()) {
        cursor.setPosition(0);
        // Not in the format of the mark it goes in front of.
        cursor.insertText(ReplyViewText(front), QTextCharFormat());
    }
    cursor.endEditBlock();
    replyShown.resize(kept);
    replyShown.insert(0, front);
    return true;
}

void COvelinWindow::MarkReplyFronts() {
    const bool anyMarked = std::any_of(replyFronts.begin(), replyFronts.end(),
                                       [](const ReplyFront& front) { return front.mark != app::EntryMark::None; });
    if (!anyMarked) return;
    QTextCharFormat alert;
    alert.setForeground(QColor(Qt::red));
    QTextDocument* document = replyEdit->document();
    const int end = document->characterCount() - 1;
    int at = 0;  // where the front starts in the document, newest first
    for (auto front = replyFronts.rbegin(); front != replyFronts.rend() && at < end; ++front) {
        if (front->mark == app::EntryMark::Alert) {
            const std::string_view text(front->text);
            const int head = static_cast<int>(ReplyViewText(text.substr(0, text.find("\r\n"))).size());
            QTextCursor cursor(document);
            cursor.setPosition(at);
            cursor.setPosition(std::min(at + head, end), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(alert);
        }
        at += static_cast<int>(ReplyViewText(front->text).size());
    }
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
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return;
    texts.AppendItem(combo, item);
    FitListWidth(combo);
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
    FitListWidth(combo);
}

void COvelinWindow::SetIpAddress(int id, std::uint32_t address) {
    if (auto* edit = qobject_cast<IpAddressEdit*>(Control(id))) edit->SetValue(address);
}

std::uint32_t COvelinWindow::GetIpAddress(int id) const {
    auto* edit = qobject_cast<IpAddressEdit*>(Control(id));
    return edit ? edit->Value() : 0;
}

void COvelinWindow::StartTimer1(std::uint32_t periodMs) {
    // A window timer's shortest period is that of a loop.
    const auto period =
        std::clamp<std::uint32_t>(periodMs, Comm::kShortestLoopPeriodMs, static_cast<std::uint32_t>(INT32_MAX));
    timer1.start(static_cast<int>(period));
}

void COvelinWindow::StopTimer1() { timer1.stop(); }

void COvelinWindow::MessageBox(const std::string& text, const std::string& caption, app::BoxIcon icon) {
    ui::ShowMessageBox(l10n::Translate(text).toStdString(), l10n::Translate(caption).toStdString(), icon);
}

bool COvelinWindow::AskYesNo(const std::string& text, const std::string& caption) {
    if (Questions()) return Questions()(text, caption);
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(l10n::Translate("是"));
    box.button(QMessageBox::No)->setText(l10n::Translate("否"));
    return box.exec() == QMessageBox::Yes;
}

void COvelinWindow::FocusControl(int id) {
    if (QWidget* widget = Control(id)) widget->setFocus(Qt::OtherFocusReason);
}

void COvelinWindow::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void COvelinWindow::AppendMenuItem(unsigned command, const std::string& text) { menuItems.emplace_back(command, text); }

void COvelinWindow::SetMenuItemChecked(unsigned command, bool checked) {
    if (checked) {
        checkedItems.insert(command);
    } else {
        checkedItems.erase(command);
    }
}

std::string COvelinWindow::AskLogFilePath() {
    // Lines are appended to a file that exists: nothing to confirm.
    const QString path = QFileDialog::getSaveFileName(this, l10n::Translate("记录到文件"), QString(), QString(),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    return path.toStdString();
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
        QAction* action = menu->addAction(l10n::Translate(text));
        if (checkedItems.count(id) != 0) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        connect(action, &QAction::triggered, this, [this, id] { logic->OnSysCommand(id); });
    }
    menu->addSeparator();
    connect(menu->addAction(l10n::Translate("串口设置...")), &QAction::triggered, this,
            &COvelinWindow::OpenSerialSettings);
    connect(menu->addAction(l10n::Translate("恢复默认设置")), &QAction::triggered, this,
            &COvelinWindow::AskToRestoreDefaults);
    QAction* library = menu->addAction(l10n::Translate("报文库"));
    library->setCheckable(true);
    library->setChecked(LibraryShown());
    connect(library, &QAction::triggered, this, [this](bool show) { ShowLibrary(show); });
    // Named in both languages, so that either reader finds it.
    connect(menu->addAction(QStringLiteral("English / 中文")), &QAction::triggered, this,
            &COvelinWindow::SwitchLanguage);
    return menu;
}

QDialog* COvelinWindow::OpenSerialSettings() {
    if (serialSettings == nullptr) {
        serialSettings = new SerialSettingsBox(*logic, this);
        serialSettings->setAttribute(Qt::WA_DeleteOnClose);
    }
    serialSettings->show();
    serialSettings->raise();
    serialSettings->activateWindow();
    return serialSettings;
}

app::SettingsMap COvelinWindow::CaptureSettings() const {
    app::SettingsMap settings = app::CaptureSettings(*this);
    app::CaptureSerialControl(logic->SerialControl(), settings);
    if (chosenLanguage) settings[kLanguageKey] = l10n::LanguageCode(*chosenLanguage);
    settings[app::key::Checksum] = logic->ChosenChecksum().Name();
    settings[app::key::LibraryShown] = LibraryShown() ? "1" : "0";
    if (!libraryPanel->LibraryPath().empty()) settings[app::key::LibraryFile] = libraryPanel->LibraryPath();
    return settings;
}

void COvelinWindow::RestoreSettings(const app::SettingsMap& settings) {
    app::RestoreSettings(*logic, *this, settings);
    RestoreSerialControl(settings);
    if (const auto found = settings.find(app::key::Checksum); found != settings.end()) {
        if (const msgtext::Checksum* checksum = msgtext::FindChecksum(found->second)) ChooseChecksum(*checksum);
    }
    if (const auto found = settings.find(app::key::LibraryShown); found != settings.end()) {
        if (found->second == "0" || found->second == "1") ShowLibrary(found->second == "1");
    }
    // The language itself is taken before the window is made (--lang wins).
    if (const auto found = settings.find(kLanguageKey); found != settings.end()) {
        if (const auto language = l10n::LanguageFromCode(found->second)) chosenLanguage = language;
    }
}

void COvelinWindow::AskToRestoreDefaults() {
    app::SettingsMap now = app::CaptureSettings(*this);
    app::CaptureSerialControl(logic->SerialControl(), now);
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
    ChooseChecksum(msgtext::ModbusCrc());
}

void COvelinWindow::ShowLibrary(bool show) {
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
    layout->Apply(QSize(width() - panel, height()));
    if (panel == 0) return;
    const DialogUnits units(font());
    const int margin = units.X(7);
    libraryPanel->setGeometry(width() - panel, units.Y(7), panel - margin, height() - units.Y(14));
}

void COvelinWindow::ChooseChecksum(const msgtext::Checksum& checksum) {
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
    if (l10n::UseLanguage(next)) chosenLanguage = next;
    logic->OnLanguageChanged();
    // The box shows its texts as it was made: it opens again in the new language.
    if (serialSettings != nullptr) serialSettings->close();
    // At once; the toolkit's own notice follows a turn of the event loop.
    ShowTexts(true);
}

void COvelinWindow::ShowTexts(bool retranslate) {
    if (retranslate) texts.Retranslate();
    if (retranslate && checksumPicker != nullptr) checksumPicker->Retranslate();
    if (retranslate && libraryPanel != nullptr) libraryPanel->Retranslate();
    layout->FitCaptions();
    ApplyLayout();
}

void COvelinWindow::changeEvent(QEvent* event) {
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
    if (watched == messageEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (modifiers == Qt::NoModifier) {
                if (auto* send = qobject_cast<QPushButton*>(Control(c::Send)); send && send->isEnabled()) send->click();
                return true;
            }
            if (modifiers == Qt::ControlModifier || modifiers == Qt::ShiftModifier) {
                messageEdit->insertPlainText(QStringLiteral("\n"));
                messageEdit->ensureCursorVisible();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace ui
