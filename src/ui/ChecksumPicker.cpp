/*
 * Makes a tool button whose drop-down menu lists each catalogue checksum as a checkable item in
 * one exclusive action group. Picking an item runs Show and then the chosen handler, if one is
 * set. Show alone only moves the check mark and refreshes the tool tip.
 */
#include "ui/ChecksumPicker.h"

#include <QActionGroup>
#include <QMenu>

#include "l10n/Language.h"
#include "msgtext/Checksum.h"

namespace ui {

ChecksumPicker::ChecksumPicker(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("checksumPicker"));
    setPopupMode(QToolButton::InstantPopup);
    setArrowType(Qt::DownArrow);
    setFocusPolicy(Qt::StrongFocus);
    auto* list = new QMenu(this);
    auto* oneChoice = new QActionGroup(list);
    for (const msgtext::Checksum& checksum : msgtext::ChecksumCatalogue()) {
        QAction* item = list->addAction(QString::fromStdString(checksum.Name()));
        item->setCheckable(true);
        oneChoice->addAction(item);
        // Show runs before the handler, so the handler already sees the button marked with the new
        // choice.
        connect(item, &QAction::triggered, this, [this, &checksum] {
            Show(checksum);
            if (chosen) chosen(checksum);
        });
    }
    setMenu(list);
    // Sets `current` before any use, so ShowName and Retranslate never read a null pointer.
    Show(msgtext::ModbusCrc());
}

void ChecksumPicker::Show(const msgtext::Checksum& checksum) {
    current = &checksum;
    const QString name = QString::fromStdString(checksum.Name());
    // Items are matched by their displayed name: every item whose text equals the checksum's name
    // is checked, and all others are unchecked.
    for (QAction* item : menu()->actions()) item->setChecked(item->text() == name);
    ShowName();
}

void ChecksumPicker::Retranslate() { ShowName(); }

void ChecksumPicker::ShowName() {
    const QString name = QString::fromStdString(current->Name());
    // The same translated text becomes both the tool tip and the accessible name, so a screen
    // reader hears what the tool tip shows.
    const QString shown = l10n::Translate(QT_TRANSLATE_NOOP("Ovelin", "校验算法：%1")).arg(name);
    setToolTip(shown);
    setAccessibleName(shown);
}

}  // namespace ui
