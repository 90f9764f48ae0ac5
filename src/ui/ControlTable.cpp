#include "ui/ControlTable.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

#include <iterator>
#include <utility>
#include <vector>

#include "app/DialogHost.h"
#include "ui/DialogUnits.h"
#include "ui/HostTexts.h"
#include "ui/IpAddressEdit.h"
#include "ui/PathLineEdit.h"
#include "ui/ReplyView.h"
#include "ui/StretchLayout.h"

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
    {c::ModbusWords, Kind::CheckBox, "Modbus", 131, 133, 40, 10, false, nullptr, 0, 0},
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
    // In the stop bits' row, shown with the TCP channel alone.
    {c::ModbusTcp, Kind::CheckBox, "Modbus TCP", 482, 109, 76, 10, true, nullptr, 0, 0},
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
    c::Send,        c::Tidy,        c::Clear,        c::AppendCrc,  c::AppendBcc,     c::ModeSingle, c::ModeLoop,
    c::RepeatCount, c::RepeatDelay, c::ReplyTimeout, c::ChannelUdp, c::ChannelSerial, c::ChannelTcp, c::Listen,
    c::About,       c::Cancel,      c::PortBox,      c::BaudBox,    c::DestIp,        c::ParityBox,  c::DestPort,
    c::DataBitsBox, c::WatchPort,   c::StopBitsBox,  c::ModbusTcp,  c::Message,       c::ViewHex,    c::ViewAsc,
    c::ModbusWords, c::ReplyView,   c::Stats,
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

}  // namespace

QWidget* WindowControls::Find(int id) const {
    const auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
}

WindowControls BuildControlTable(QWidget& window, CStretchLayout& layout, CHostTexts& texts, QObject* messageKeys) {
    const DialogUnits units(window.font());
    WindowControls built;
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
                auto* edit = row.kind == Kind::ReadOnlyMultiEdit ? new ReplyView(&window) : new QPlainTextEdit(&window);
                edit->setTabChangesFocus(true);
                edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                if (row.kind == Kind::ReadOnlyMultiEdit) {
                    edit->setReadOnly(true);
                    edit->setUndoRedoEnabled(false);
                    built.replyView = static_cast<ReplyView*>(edit);
                } else {
                    edit->installEventFilter(messageKeys);
                    built.messageEdit = edit;
                }
                widget = edit;
                break;
            }
            case Kind::Button:
            case Kind::DefaultButton: {
                auto* button = new QPushButton(text, &window);
                button->setDefault(row.kind == Kind::DefaultButton);
                widget = button;
                break;
            }
            case Kind::Combo: {
                auto* combo = new QComboBox(&window);
                combo->setEditable(true);
                // A long device path shows its name, its middle left out.
                if (row.id == c::PortBox) combo->setLineEdit(new PathLineEdit(combo));
                combo->setInsertPolicy(QComboBox::NoInsert);
                combo->setCompleter(nullptr);  // what is typed stays as typed
                // The box keeps its narrow size; a long text (a device path)
                // can be read whole in its tool tip.
                QObject::connect(combo->lineEdit(), &QLineEdit::textChanged, combo,
                                 [combo](const QString& current) { combo->setToolTip(current); });
                combo->setItemDelegate(new LabelledItemDelegate(combo));
                widget = combo;
                break;
            }
            case Kind::Edit:
            case Kind::ReadOnlyEdit:
            case Kind::DigitsEdit: {
                auto* edit = new QLineEdit(&window);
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
                widget = new QLabel(text, &window);
                tabStop = false;
                break;
            case Kind::GroupBox:
                widget = new QGroupBox(text, &window);
                groupBoxes.push_back(widget);
                tabStop = false;
                break;
            case Kind::Radio:
            case Kind::RadioGroupStart: {
                auto* radio = new QRadioButton(text, &window);
                if (row.kind == Kind::RadioGroupStart || group == nullptr) {
                    group = new QButtonGroup(&window);
                    group->setExclusive(true);
                    // The group is one Tab stop: its checked button.
                    QObject::connect(group, &QButtonGroup::buttonToggled, group,
                                     [](QAbstractButton* button, bool checked) {
                                         button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
                                     });
                }
                radio->setFocusPolicy(Qt::ClickFocus);
                group->addButton(radio);
                built.radioGroups[row.id] = group;
                widget = radio;
                break;
            }
            case Kind::CheckBox: widget = new QCheckBox(text, &window); break;
            case Kind::IpAddress: widget = new IpAddressEdit(&window); break;
        }

        const int height = row.kind == Kind::Combo ? kComboEditHeight : row.height;
        widget->setGeometry(units.Rect(row.x, row.y, row.width, height));
        layout.Add(widget, widget->geometry(), AnchorOf(row), row.kind == Kind::GroupBox);
        if (*row.text != '\0') texts.SetCaption(widget, row.text);
        if (row.accessibleName) texts.SetAccessibleName(widget, row.accessibleName);
        if (row.captions != 0) buddies.emplace_back(static_cast<QLabel*>(widget), row.captions);
        if (row.id != 0) {
            widget->setObjectName(QStringLiteral("ctl%1").arg(row.id));
            built.byId[row.id] = widget;
        }
        if (row.hidden) widget->hide();
        if (!tabStop) widget->setFocusPolicy(Qt::NoFocus);
    }
    for (std::size_t i = 1; i < std::size(kTabOrder); ++i) {
        QWidget::setTabOrder(built.byId.at(kTabOrder[i - 1]), built.byId.at(kTabOrder[i]));
    }
    for (const auto& [label, id] : buddies) label->setBuddy(built.byId.at(id));
    // Group boxes only frame: they stay beneath the controls they surround.
    for (QWidget* box : groupBoxes) box->lower();
    return built;
}

int SharedLabelOf(int id) {
    for (const ControlRow& row : kRows) {
        if (row.id == id) return row.sharedLabel;
    }
    return 0;
}

}  // namespace ui
