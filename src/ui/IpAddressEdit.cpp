/*
 * Builds an IPv4 box from four line edits, with dot labels between them, and reads and writes the
 * address as one 32-bit value with the first field highest. Every field's key and context-menu
 * events pass through eventFilter, which moves focus on ".", Backspace and paste. OnFieldEdited
 * clamps a field to 255 and moves on after a third digit. movedOnTo carries that move to the next
 * key press, so a "." typed right after it does not move a second time.
 */
#include "ui/IpAddressEdit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>

namespace ui {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    // One validator, shared by all four fields, lets through only up to three digits. Values above
    // 255 still pass it and are clamped in OnFieldEdited.
    auto* validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setValidator(validator);
        field->setMaxLength(3);
        // The frame filters every field's events, and eventFilter tells the fields apart with
        // IndexOf.
        field->installEventFilter(this);
        // One Tab stop for the whole control, as a single field group.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        // textEdited fires only for user edits, so the setText calls in SetValue and PasteAddress
        // trigger neither the clamp nor a move.
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
        layout->addWidget(field, 1);
        fields[static_cast<std::size_t>(i)] = field;
    }
    // A Tab stop of its own (so that it can be put in a Tab order), whose
    // first field takes the focus.
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the frame goes to the first field.
    setFocusProxy(fields[0]);
}

std::uint32_t IpAddressEdit::Value() const {
    std::uint32_t value = 0;
    for (QLineEdit* field : fields) {
        // toUInt gives 0 for empty or non-numeric text, and anything above 255 is cut to 255.
        const unsigned part = std::min(field->text().toUInt(), 255u);  // empty -> 0
        // Each earlier field moves up a byte, so fields 192, 168, 1, 20 give 0xC0A80114.
        value = (value << 8) | part;
    }
    return value;
}

void IpAddressEdit::SetValue(std::uint32_t address) {
    for (int i = 0; i < 4; ++i) {
        // Field i takes byte 3 - i. For 0xC0A80114, field 0 gets (value >> 24) & 0xFF = 192 and
        // field 3 gets 20.
        const QString text = QString::number((address >> (8 * (3 - i))) & 0xFFu);
        QLineEdit* field = fields[static_cast<std::size_t>(i)];
        // Fields that already show their byte keep their text and cursor.
        if (field->text() != text) field->setText(text);
    }
}

int IpAddressEdit::IndexOf(const QObject* object) const {
    for (int i = 0; i < 4; ++i) {
        if (fields[static_cast<std::size_t>(i)] == object) return i;
    }
    // Returns -1 for any object that is not one of the four fields.
    return -1;
}

void IpAddressEdit::MoveTo(int index) {
    QLineEdit* next = fields[static_cast<std::size_t>(index)];
    next->setFocus(Qt::OtherFocusReason);
    // Typing replaces the field's old text.
    next->selectAll();
}

void IpAddressEdit::OnFieldEdited(int index) {
    QLineEdit* field = fields[static_cast<std::size_t>(index)];
    // The validator lets "300" through, and here it becomes "255" before the move check runs.
    if (field->text().toUInt() > 255u) field->setText(QStringLiteral("255"));
    // The focus moves only when the third digit lands at the end of the field, so editing inside a
    // full field stays put. The last field has nowhere to move to.
    if (field->text().size() == 3 && field->cursorPosition() == 3 && index < 3) {
        MoveTo(index + 1);
        // Recorded so that a "." typed straight after this move is swallowed rather than moving on
        // again.
        movedOnTo = index + 1;
    }
}

bool IpAddressEdit::PasteAddress(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    std::uint32_t address = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const unsigned value = part.toUInt(&ok);
        // The first-character check refuses a leading sign or space that toUInt may accept. More
        // than three characters or a value above 255 also refuse the whole text.
        if (!ok || part.isEmpty() || part.size() > 3 || !part.front().isDigit() || value > 255u) return false;
        address = (address << 8) | value;
    }
    // The fields are touched only after all four parts are accepted, so a refused text leaves them
    // as they were.
    SetValue(address);
    MoveTo(3);
    // end(false) puts the cursor after the last digit and clears the selection that MoveTo made.
    fields[3]->end(false);
    return true;
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index < 0) return QFrame::eventFilter(watched, event);
    QLineEdit* field = fields[static_cast<std::size_t>(index)];
    // Leaving the field that was moved into cancels the pending "." confirmation.
    if (event->type() == QEvent::FocusOut && index == movedOnTo) movedOnTo = -1;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool movedHere = index == movedOnTo;
        // Every key press uses up the record, so only the key right after a move can be the
        // confirming ".".
        movedOnTo = -1;
        if (key->matches(QKeySequence::Paste)) {
            // When the clipboard holds no address, the base filter returns false and the field
            // pastes the text the usual way, through its validator.
            if (PasteAddress(QGuiApplication::clipboard()->text())) return true;
        } else if (key->key() == Qt::Key_Period || key->text() == QStringLiteral(".")) {
            // After a third digit the focus has moved on already.
            if (!movedHere && index < 3 && !field->text().isEmpty()) MoveTo(index + 1);
            // The dot is consumed in every case, so it is never typed into a field.
            return true;
        } else if (key->key() == Qt::Key_Backspace && field->text().isEmpty() && index > 0) {
            QLineEdit* previous = fields[static_cast<std::size_t>(index - 1)];
            previous->setFocus(Qt::OtherFocusReason);
            // The cursor goes to the end of the previous field, so the next Backspace deletes its
            // last digit.
            previous->end(false);
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu) {
        // The menu's "Paste" takes a whole address the way Ctrl+V does.
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QMenu* menu = field->createStandardContextMenu();
        // The menu deletes itself once it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The line edit's own item, found by its own text in Qt's own
        // translation (named, so the program's translations leave it to Qt's).
        static constexpr const char* kLineEditPaste = "&Paste";
        const QString pasteText = QLineEdit::tr(kLineEditPaste);
        for (QAction* paste : menu->actions()) {
            // Matched by prefix, so an item whose text carries more after the caption still
            // counts.
            if (!paste->text().startsWith(pasteText)) continue;
            // Its own connection would paste the text into this field as well.
            disconnect(paste, &QAction::triggered, field, nullptr);
            connect(paste, &QAction::triggered, this, [this, field] {
                // A clipboard text that is not an address is pasted into the field itself.
                if (!PasteAddress(QGuiApplication::clipboard()->text())) field->paste();
            });
        }
        // popup does not block. Returning true keeps the field from showing its own menu as well.
        menu->popup(menuEvent->globalPos());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace ui
