/*
 * Builds a non-modal box that edits the serial line settings held by the window logic and shows
 * the modem input lines live. The constructor lays out the groups, fills every control from
 * logic.SerialControl() and only afterwards connects the toggled and valueChanged signals to
 * Apply, so loading the controls writes nothing back. Apply gathers all controls into one settings
 * value, hands it to logic.SetSerialControl and calls Refresh. Refresh reads the input lines, puts
 * the RS-485 tick back to what the logic holds and shows any refusal text. While the box is shown,
 * a timer calls Refresh every kInputPollMs; hiding the box stops it.
 */
#include "ui/SerialSettingsBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/OvelinDlg.h"
#include "l10n/Language.h"

namespace ui {

namespace {

// A control named as its visible text, for assistive technology too.
QCheckBox* CheckBox(const char* text, QWidget* parent) {
    // The accessible name is taken from the translated text, so screen readers announce the same
    // words that are shown in any language.
    auto* box = new QCheckBox(l10n::Translate(text), parent);
    box->setAccessibleName(box->text());
    return box;
}

QSpinBox* DelayBox(QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, 1000);  // the kernel caps the delays far lower (100 ms on most drivers)
    return box;
}

}  // namespace

SerialSettingsBox::SerialSettingsBox(app::COvelinDlg& dialogLogic, QWidget* parent)
    : QDialog(parent), logic(dialogLogic), poll(new QTimer(this)) {
    setWindowTitle(l10n::Translate("串口设置"));
    setAccessibleName(windowTitle());

    auto* outputs = new QGroupBox(l10n::Translate("输出线"), this);
    rts = CheckBox("RTS", outputs);
    dtr = CheckBox("DTR", outputs);
    auto* outputsRow = new QHBoxLayout(outputs);
    outputsRow->addWidget(rts);
    outputsRow->addWidget(dtr);
    outputsRow->addStretch();

    auto* inputsGroup = new QGroupBox(l10n::Translate("输入线"), this);
    auto* inputsLayout = new QVBoxLayout(inputsGroup);
    auto* inputsRow = new QHBoxLayout();
    const char* const names[] = {"CTS", "DSR", "DCD", "RI"};
    // The order here, CTS, DSR, DCD, RI, must match the order of the levels array in Refresh,
    // because both are indexed by the same i.
    for (int i = 0; i < 4; ++i) {
        inputs[i] = CheckBox(names[i], inputsGroup);
        inputs[i]->setEnabled(false);  // the far end sets them
        inputsRow->addWidget(inputs[i]);
    }
    inputsRow->addStretch();
    inputsLayout->addLayout(inputsRow);
    // This note is visible only while Refresh cannot read the lines.
    inputsUnknown = new QLabel(l10n::Translate("读不到输入线：串口未打开，或设备没有这些线"), inputsGroup);
    inputsUnknown->setWordWrap(true);
    inputsLayout->addWidget(inputsUnknown);

    auto* rs485Group = new QGroupBox(QStringLiteral("RS-485"), this);
    rs485 = CheckBox("RS-485 模式", rs485Group);
    rtsOnSend = CheckBox("发送时 RTS 为高", rs485Group);
    rtsAfterSend = CheckBox("发送后 RTS 为高", rs485Group);
    delayBefore = DelayBox(rs485Group);
    delayAfter = DelayBox(rs485Group);
    auto* rs485Form = new QFormLayout(rs485Group);
    rs485Form->addRow(rs485);
    rs485Form->addRow(rtsOnSend);
    rs485Form->addRow(rtsAfterSend);
    // Each delay spin box gets a translated label; setBuddy sends the label's focus to the box,
    // and the box takes the label's text as its accessible name.
    for (const auto& [text, spin] :
         {std::pair{"发送前延时(ms)", delayBefore}, std::pair{"发送后延时(ms)", delayAfter}}) {
        auto* label = new QLabel(l10n::Translate(text), rs485Group);
        label->setBuddy(spin);
        spin->setAccessibleName(label->text());
        rs485Form->addRow(label, spin);
    }
    // The label starts empty and hidden, and Refresh fills it only when the logic reports a
    // refusal.
    refusal = new QLabel(rs485Group);
    refusal->setWordWrap(true);
    refusal->setStyleSheet(QStringLiteral("color: #b00000;"));
    refusal->setAccessibleName(QString());
    rs485Form->addRow(refusal);

    // What ends a reply that its own length does not: a fixed quiet time, or
    // 3.5 characters at the line's rate, Modbus RTU's gap between frames.
    auto* gapGroup = new QGroupBox(l10n::Translate("静默间隔"), this);
    gap = new QSpinBox(gapGroup);
    // The lower bound of 1 ms keeps a zero gap from being entered.
    gap->setRange(1, platform::kLongestQuietGapMs);
    gapInCharacters = CheckBox("3.5 字符", gapGroup);
    auto* gapLabel = new QLabel(l10n::Translate("间隔(ms)"), gapGroup);
    gapLabel->setBuddy(gap);
    gap->setAccessibleName(gapLabel->text());
    auto* gapRow = new QHBoxLayout(gapGroup);
    gapRow->addWidget(gapLabel);
    gapRow->addWidget(gap);
    gapRow->addWidget(gapInCharacters);
    gapRow->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(l10n::Translate("关闭"), QDialogButtonBox::RejectRole);
    close->setAccessibleName(close->text());
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(outputs);
    layout->addWidget(inputsGroup);
    layout->addWidget(rs485Group);
    layout->addWidget(gapGroup);
    layout->addWidget(buttons);

    // Every control is set before the connections below exist, so these setChecked and setValue
    // calls cannot trigger Apply with half-filled controls.
    const platform::SerialControlSettings& now = logic.SerialControl();
    rts->setChecked(now.rts);
    dtr->setChecked(now.dtr);
    rs485->setChecked(now.rs485.enabled);
    rtsOnSend->setChecked(now.rs485.rtsOnSend);
    rtsAfterSend->setChecked(now.rs485.rtsAfterSend);
    delayBefore->setValue(now.rs485.delayBeforeSendMs);
    delayAfter->setValue(now.rs485.delayAfterSendMs);
    gap->setValue(now.gap.milliseconds);
    gapInCharacters->setChecked(now.gap.modbusCharacters);
    // The millisecond box is greyed out while the 3.5-character gap is ticked, but Apply still
    // saves its value.
    gap->setEnabled(!now.gap.modbusCharacters);
    for (QCheckBox* box : {rts, dtr, rs485, rtsOnSend, rtsAfterSend, gapInCharacters})
        connect(box, &QCheckBox::toggled, this, &SerialSettingsBox::Apply);
    for (QSpinBox* spin : {delayBefore, delayAfter, gap})
        connect(spin, &QSpinBox::valueChanged, this, &SerialSettingsBox::Apply);

    poll->setInterval(kInputPollMs);
    connect(poll, &QTimer::timeout, this, &SerialSettingsBox::Refresh);
    // Refreshing here fills the input lines before the box is first shown; showEvent refreshes
    // again.
    Refresh();
}

void SerialSettingsBox::Apply() {
    // The value is built afresh from all controls, so the logic always receives the complete
    // state, not only the control that changed.
    platform::SerialControlSettings settings;
    settings.rts = rts->isChecked();
    settings.dtr = dtr->isChecked();
    settings.rs485 = {rs485->isChecked(), rtsOnSend->isChecked(), rtsAfterSend->isChecked(), delayBefore->value(),
                      delayAfter->value()};
    settings.gap = {gapInCharacters->isChecked(), gap->value()};
    gap->setEnabled(!settings.gap.modbusCharacters);
    logic.SetSerialControl(settings);
    // Refreshing at once means a refusal by the driver shows immediately, and the RS-485 tick
    // falls back to the mode that is actually held.
    Refresh();
}

void SerialSettingsBox::Refresh() {
    platform::ModemInputs lines;
    const bool known = logic.ReadModemInputs(lines);
    const bool levels[] = {lines.cts, lines.dsr, lines.dcd, lines.ri};
    // When the lines cannot be read, every box is unticked whatever lines holds, and the note
    // below explains why.
    for (int i = 0; i < 4; ++i) inputs[i]->setChecked(known && levels[i]);
    inputsUnknown->setVisible(!known);
    // The mode as the driver holds it: unticked once it has refused it.
    if (const bool held = logic.SerialControl().rs485.enabled; rs485->isChecked() != held) {
        const QSignalBlocker quiet(rs485);  // what is shown, not a new choice
        rs485->setChecked(held);
    }
    const QString refused = l10n::Translate(logic.Rs485Refusal());
    // If the text and its visibility already match, return early, so the 200 ms poll does not
    // relayout the box on every tick.
    if (refusal->text() == refused && refusal->isHidden() == refused.isEmpty()) return;
    refusal->setText(refused);
    refusal->setAccessibleName(refused);
    refusal->setVisible(!refused.isEmpty());
    // A new or longer refusal may wrap over more lines than the box has room for.
    FitContents();
}

void SerialSettingsBox::FitContents() {
    // The box grows to show a message that wraps over several lines; it
    // never shrinks under the user's hands.
    layout()->activate();
    // The width-dependent height is used when the wrapping labels make the needed height depend on
    // the current width.
    const int needed =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalMinimumSize().height();
    if (height() < needed) resize(width(), needed);
}

void SerialSettingsBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Refreshing before the timer starts shows current values at once, instead of after the first
    // 200 ms tick.
    Refresh();
    poll->start();
}

void SerialSettingsBox::hideEvent(QHideEvent* event) {
    // The poll stops before the box hides, so the lines are not read while nobody sees them.
    poll->stop();
    QDialog::hideEvent(event);
}

}  // namespace ui
