#pragma once

#include <Qt>

#include <map>

class QButtonGroup;
class QObject;
class QPlainTextEdit;
class QWidget;

namespace ui {

class CHostTexts;
class CStretchLayout;
class ReplyView;

// The role of a combo box item's list label (ComboItem::label); the item's
// own text is what choosing it puts in the box.
inline constexpr int kItemLabelRole = Qt::UserRole + 1;

// The window's controls as the table made them.
struct WindowControls {
    std::map<int, QWidget*> byId;
    std::map<int, QButtonGroup*> radioGroups;  // by radio id
    QPlainTextEdit* messageEdit = nullptr;
    ReplyView* replyView = nullptr;

    QWidget* Find(int id) const;
};

// Makes every control of the window's table in `window`: placed in `layout`,
// captioned and named through `texts`, each label the buddy of what it
// captions, in the window's Tab order. `messageKeys` sees the message box's
// keys first.
WindowControls BuildControlTable(QWidget& window, CStretchLayout& layout, CHostTexts& texts, QObject* messageKeys);

// The label a serial and a network control share (each shown in turn), or 0.
int SharedLabelOf(int id);

}  // namespace ui
