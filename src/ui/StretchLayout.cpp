/*
 * Lays out controls designed at fixed rectangles in a window that may grow past its designed size.
 * Add records each control with its anchor, and sets its fitted rectangle to the designed one.
 * FitCaptions recomputes the fitted rectangles, widening a label, check box or radio button whose
 * size hint is wider than its design into the free room on its right. Apply starts from the fitted
 * rectangles, so a widened caption shows only after FitCaptions has run. Apply then shifts or
 * stretches each one by the window's growth, as its anchor says.
 */
#include "ui/StretchLayout.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// Kept free between a widened caption and what lies beyond it.
constexpr int kGap = 3;

// Edges are inclusive: a rectangle ending on row 10 and one starting on row 10 count as
// overlapping.
bool OverlapsVertically(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }

}  // namespace

void CStretchLayout::Add(QWidget* widget, QRect designed, Anchor anchor, bool frame) {
    // Fitted starts equal to designed, so Apply places every control at its design even if
    // FitCaptions never runs.
    items.push_back({widget, designed, designed, anchor, frame});
}

// Returns the rightmost column the caption may reach, not a width. With a 400-wide design and
// nothing nearer, the result is 397.
int CStretchLayout::RoomRightOf(const Item& item) const {
    const QRect& own = item.designed;
    int right = designedWindow.width() - kGap;
    for (const Item& other : items) {
        if (&other == &item) continue;
        const QRect& rect = other.designed;
        // Only a frame holding the caption's top-left corner bounds it from within. A frame
        // elsewhere falls through and is treated like any other control.
        if (other.frame && rect.contains(own.topLeft())) {
            right = std::min(right, rect.right() - kGap);  // the frame it lies in
            continue;
        }
        // Controls that take each other's place (shown one set at a time)
        // count too: the caption must fit beside either.
        if (rect.left() > own.left() && OverlapsVertically(rect, own)) right = std::min(right, rect.left() - kGap);
    }
    return right;
}

void CStretchLayout::FitCaptions() {
    for (Item& item : items) {
        // Every pass starts from the design, so a caption that shrinks after a language change
        // narrows again.
        item.fitted = item.designed;
        // Push buttons centre their text; their designed widths hold it.
        const bool caption = qobject_cast<QLabel*>(item.widget) != nullptr ||
            (qobject_cast<QAbstractButton*>(item.widget) != nullptr &&
             qobject_cast<QPushButton*>(item.widget) == nullptr);
        // A group box is never widened, even when it is a QLabel-like caption.
        if (!caption || item.frame) continue;
        const int needed = item.widget->sizeHint().width();
        if (needed <= item.designed.width()) continue;
        // The rightmost column converts to a width counting both ends. For a caption at left 10
        // with a limit of 97, room is 88.
        const int room = RoomRightOf(item) - item.designed.left() + 1;
        // A caption never gets narrower than its design. For example, designed 60, needed 120 and
        // room 88 give 88; room 40 gives 60.
        item.fitted.setWidth(std::max(item.designed.width(), std::min(needed, room)));
    }
}

void CStretchLayout::Apply(QSize window) const {
    // A window smaller than designed gets no negative growth, so controls stay at their fitted
    // places.
    const int dx = std::max(0, window.width() - designedWindow.width());
    const int dy = std::max(0, window.height() - designedWindow.height());
    // With dx 101 the panel takes 50. GrowBesidePanel grows by 51, PanelEdge moves by 51, and
    // PanelGrowWidth moves 51 and widens 50, so its right edge moves the full 101.
    const int panel = PanelShare(dx);
    for (const Item& item : items) {
        QRect rect = item.fitted;
        switch (item.anchor) {
            case Anchor::Stay: break;
            case Anchor::RightEdge: rect.translate(dx, 0); break;
            case Anchor::GrowWidth: rect.setWidth(rect.width() + dx); break;
            case Anchor::GrowBoth: rect.setSize(rect.size() + QSize(dx, dy)); break;
            case Anchor::BottomEdge: rect.translate(0, dy); break;
            case Anchor::BottomGrowWidth:
                rect.translate(0, dy);
                rect.setWidth(rect.width() + dx);
                break;
            case Anchor::PanelEdge: rect.translate(dx - panel, 0); break;
            case Anchor::PanelGrowWidth:
                rect.translate(dx - panel, 0);
                rect.setWidth(rect.width() + panel);
                break;
            case Anchor::GrowBesidePanel: rect.setWidth(rect.width() + dx - panel); break;
        }
        item.widget->setGeometry(rect);
    }
}

}  // namespace ui
