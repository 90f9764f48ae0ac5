#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace ui {

// Places controls designed at fixed positions in a window that may be made
// larger than its designed size: each control keeps its place, keeps its
// distance to the right edge, or takes the extra width (and height).
class CStretchLayout {
public:
    // BottomEdge keeps its distance to the bottom edge; BottomGrowWidth
    // also takes the extra width (a row under a control that grows).
    // A panel on the right takes its share of the extra width (PanelShare)
    // from the control beside it: PanelEdge moves with the panel's left
    // edge, PanelGrowWidth spans from there to its distance to the right
    // edge, GrowBesidePanel takes the rest of the extra width.
    enum class Anchor {
        Stay,
        RightEdge,
        GrowWidth,
        GrowBoth,
        BottomEdge,
        BottomGrowWidth,
        PanelEdge,
        PanelGrowWidth,
        GrowBesidePanel
    };
    // How much of the extra width the panel takes.
    static int PanelShare(int extraWidth) { return extraWidth / 2; }

    explicit CStretchLayout(QSize designed) : designedWindow(designed) { }

    // In creation order; a group box frames the controls inside its rectangle.
    void Add(QWidget* widget, QRect designed, Anchor anchor, bool frame = false);
    // A caption whose text does not fit its designed width (a longer
    // language, a larger scale) is widened into the free room to its right:
    // up to its right-hand neighbour, the frame around it or the window's
    // edge, whichever comes first. Starts again from the designed widths.
    void FitCaptions();
    // Places every control for the window's current size.
    void Apply(QSize window) const;

private:
    struct Item {
        QWidget* widget;
        QRect designed;
        QRect fitted;
        Anchor anchor;
        bool frame;
    };
    int RoomRightOf(const Item& item) const;

    QSize designedWindow;
    std::vector<Item> items;
};

}  // namespace ui
