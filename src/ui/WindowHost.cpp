/*
 * Carries out the window logic's requests on Qt widgets found by control id in the table
 * TakeControls hands over. A request for an id the table lacks is ignored, or answered with an
 * empty text, false or 0. Texts travel as UTF-8 std::string. Captions and combo texts go through
 * CHostTexts so they show in the chosen language. The reply view and the message edit have paths
 * of their own. The statistics row is paced by PacedText and shown again on each reply-view
 * repaint. Message boxes and yes/no questions go through presenters that tests can replace.
 */
#include "ui/WindowHost.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <string_view>

#include "comm/CommFrame.h"
#include "l10n/Language.h"
#include "ui/AboutDlg.h"
#include "ui/AppIcon.h"
#include "ui/IpAddressEdit.h"
#include "ui/MessageBoxes.h"
#include "ui/ReplyView.h"

namespace ui {

namespace c = app::ctl;

namespace {

// Multi-line edits hold "\n"; the window's texts use "\r\n".
QString ToWidgetText(std::string_view text) {
    // The length is passed explicitly, so the view needs no terminating null.
    QString widgetText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Only CRLF pairs are folded; a lone "\r" is kept as it is.
    widgetText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return widgetText;
}

std::string FromWidgetText(QString widgetText) {
    // Every "\n" becomes "\r\n", so "a\r\nb" shown as "a\nb" reads back as "a\r\nb".
    widgetText.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return widgetText.toStdString();
}

// The drop-down is as wide as its longest item, however narrow the box.
void FitListWidth(QComboBox* combo) {
    QAbstractItemView* list = combo->view();
    // The scroll bar's width is added so the longest item is not hidden under a vertical scroll
    // bar.
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + scrollBar);
}

QuestionPresenter& Questions() {
    // Created on first use; it stays an empty std::function until SetQuestionPresenter gives it a
    // callable, and AskYesNo tests for that.
    static QuestionPresenter presenter;
    return presenter;
}

}  // namespace

void SetQuestionPresenter(QuestionPresenter presenter) { Questions() = std::move(presenter); }

void InstallMessageBoxPresenter() {
    ui::SetMessageBoxPresenter([](const std::string& text, const std::string& caption, app::BoxIcon icon) {
        // Warning maps to Warning and Error to Critical; any other icon shows as Information.
        QMessageBox::Icon boxIcon = QMessageBox::Information;
        if (icon == app::BoxIcon::Warning) boxIcon = QMessageBox::Warning;
        if (icon == app::BoxIcon::Error) boxIcon = QMessageBox::Critical;
        QMessageBox box(boxIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    });
}

// A precise timer keeps the loop's ticks close to the millisecond period asked for.
WindowHost::WindowHost(QDialog& window) : dialog(window) { timer1.setTimerType(Qt::PreciseTimer); }

void WindowHost::TakeControls(WindowControls built) {
    controls = std::move(built);
    // The callback holds this host, so each repaint of the reply view also shows the statistics
    // row's latest pending text.
    controls.replyView->OnRepainted([this] { statsRow.ShowPending(); });
}

QString WindowHost::ReplyViewWidgetText() const { return controls.replyView->toPlainText(); }

bool WindowHost::ReplyViewRepaintPending() const { return controls.replyView->RepaintPending(); }

long long WindowHost::ReplyViewFullRebuilds() const { return controls.replyView->FullRebuilds(); }

void WindowHost::ShowControl(int id, bool show) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    widget->setVisible(show);
    // A label shared by a serial and a network control captions the one shown.
    if (!show) return;
    // The shared label's buddy is moved to the control just shown, so its shortcut focuses the
    // visible one. Hiding leaves the buddy as it was.
    if (auto* label = qobject_cast<QLabel*>(Control(SharedLabelOf(id)))) label->setBuddy(widget);
}

void WindowHost::EnableControl(int id, bool enable) {
    if (QWidget* widget = Control(id)) widget->setEnabled(enable);
}

void WindowHost::SetControlText(int id, const std::string& text) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    // These two widgets are tested by identity before the type casts below, because each has its
    // own text handling.
    if (widget == controls.replyView) {
        controls.replyView->SetText(text);
        return;
    }
    if (widget == controls.messageEdit) {
        const QString widgetText = ToWidgetText(text);
        // The text is set only when it differs, since setPlainText resets the cursor and the undo
        // history.
        if (controls.messageEdit->toPlainText() != widgetText) controls.messageEdit->setPlainText(widgetText);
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
        // Writing back an unchanged text would move the cursor, so it is skipped.
        if (edit->text() != qtext) edit->setText(qtext);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        texts.SetComboText(combo, text);
    } else if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
        // The logic's texts are Chinese; they show in the chosen language,
        // and a longer one gets the room it needs.
        texts.SetCaption(widget, text);
        // Only caption changes ask the window to refit; edits and combo boxes keep their widths.
        CaptionsChanged();
    }
}

std::string WindowHost::GetControlText(int id) const {
    QWidget* widget = Control(id);
    if (widget == nullptr) return {};
    if (widget == controls.replyView) return controls.replyView->Text();
    if (widget == controls.messageEdit) return FromWidgetText(controls.messageEdit->toPlainText());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return texts.ComboText(combo);
    // A caption CHostTexts holds is answered from there rather than from the widget's shown,
    // translated text. Widgets it does not know answer with their own text.
    if (auto caption = texts.Caption(widget)) return *caption;
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
    return {};
}

void WindowHost::PrependControlText(int id, const std::string& front, std::size_t limit, app::EntryMark mark) {
    QWidget* widget = Control(id);
    if (widget == nullptr) return;
    if (widget != controls.replyView) {
        // For example, front "ab", old text "cdef" and limit 4 give "abcd": the end is cut, the
        // new front kept.
        std::string text = front + GetControlText(id);
        if (text.size() > limit) text.resize(limit);
        SetControlText(id, text);
        return;
    }
    // The reply view prepends itself, so it can use the limit and the entry mark.
    controls.replyView->Prepend(front, limit, mark);
}

void WindowHost::ShowStatsRow(const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(c::Stats));
    // The statistics line shows in the chosen language, its figures kept.
    const QString shown = l10n::Translate(text);
    if (edit != nullptr && edit->text() != shown) edit->setText(shown);
}

void WindowHost::SetChecked(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    // Nothing is done when the state already matches, so no toggled signal fires for a no-op.
    if (button == nullptr || button->isChecked() == checked) return;
    const auto group = controls.radioGroups.find(id);
    if (!checked && group != controls.radioGroups.end()) {
        // An exclusive group refuses to leave every button unchecked.
        group->second->setExclusive(false);
        button->setChecked(false);
        group->second->setExclusive(true);
        return;
    }
    button->setChecked(checked);
}

bool WindowHost::IsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked();
}

void WindowHost::ComboAppend(int id, const std::string& item) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return;
    texts.AppendItem(combo, item);
    FitListWidth(combo);
}

void WindowHost::ComboSelect(int id, int index) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return;
    // An index outside the list clears the selection: with 3 items, index 5 or -2 both select -1.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void WindowHost::ComboSetItems(int id, const std::vector<app::ComboItem>& items) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return;
    // The list changes under the user's hands: what the box holds, and where
    // the cursor stands in it, stay as they are.
    const QString text = combo->currentText();
    QLineEdit* edit = combo->lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    // Signals are blocked so clearing and refilling do not reach the logic as edits. The previous
    // blocked state is restored rather than simply unblocking.
    const bool wasBlocked = combo->blockSignals(true);
    combo->clear();
    for (const app::ComboItem& item : items) {
        combo->addItem(QString::fromStdString(item.text));
        const int row = combo->count() - 1;
        const QString label = QString::fromStdString(item.label);
        // Each row keeps its label under kItemLabelRole beside its text.
        combo->setItemData(row, label, kItemLabelRole);
        // A screen reader reads what the list shows.
        combo->setItemData(row, label, Qt::AccessibleTextRole);
    }
    // If the old text is not in the new list, findText gives -1 and nothing is selected.
    // setEditText still puts the typed text back.
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    combo->setEditText(text);
    if (edit) edit->setCursorPosition(cursor);
    combo->blockSignals(wasBlocked);
    FitListWidth(combo);
}

void WindowHost::SetIpAddress(int id, std::uint32_t address) {
    if (auto* edit = qobject_cast<IpAddressEdit*>(Control(id))) edit->SetValue(address);
}

std::uint32_t WindowHost::GetIpAddress(int id) const {
    auto* edit = qobject_cast<IpAddressEdit*>(Control(id));
    // With no such edit the address reads as 0.
    return edit ? edit->Value() : 0;
}

void WindowHost::StartTimer1(std::uint32_t periodMs) {
    // A window timer's shortest period is that of a loop.
    const auto period =
        std::clamp<std::uint32_t>(periodMs, Comm::kShortestLoopPeriodMs, static_cast<std::uint32_t>(INT32_MAX));
    timer1.start(static_cast<int>(period));
}

void WindowHost::StopTimer1() { timer1.stop(); }

void WindowHost::MessageBox(const std::string& text, const std::string& caption, app::BoxIcon icon) {
    // Text and caption are translated here, before any presenter sees them.
    ui::ShowMessageBox(l10n::Translate(text).toStdString(), l10n::Translate(caption).toStdString(), icon);
}

bool WindowHost::AskYesNo(const std::string& text, const std::string& caption) {
    // An installed presenter gets the untranslated text and caption.
    if (Questions()) return Questions()(text, caption);
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, &dialog);
    // No is the default, so Enter answers no; both button texts are translated.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(l10n::Translate("是"));
    box.button(QMessageBox::No)->setText(l10n::Translate("否"));
    return box.exec() == QMessageBox::Yes;
}

void WindowHost::FocusControl(int id) {
    if (QWidget* widget = Control(id)) widget->setFocus(Qt::OtherFocusReason);
}

void WindowHost::SetTitle(const std::string& title) { dialog.setWindowTitle(QString::fromStdString(title)); }

// Items are only recorded with their source text and command.
void WindowHost::AppendMenuItem(unsigned command, const std::string& text) { menuItems.emplace_back(command, text); }

void WindowHost::SetMenuItemChecked(unsigned command, bool checked) {
    if (checked) {
        // Recording only; the set is kept for whoever builds the menu.
        checkedItems.insert(command);
    } else {
        checkedItems.erase(command);
    }
}

std::string WindowHost::AskLogFilePath() {
    // Lines are appended to a file that exists: nothing to confirm.
    const QString path = QFileDialog::getSaveFileName(&dialog, l10n::Translate("记录到文件"), QString(), QString(),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    return path.toStdString();
}

void WindowHost::SetAppIcon() { dialog.setWindowIcon(AppIcon()); }

void WindowHost::RunAboutBox() {
    // Modal on the stack: exec blocks until the box closes, and the box is destroyed on return.
    CAboutDlg about(&dialog);
    about.exec();
}

// done ends the dialog's exec with this result.
void WindowHost::EndDialog(int result) { dialog.done(result); }

}  // namespace ui
