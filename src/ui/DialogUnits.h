#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace ui {

// Dialog units to pixels through the dialog font's average character width
// and height: x * width / 4, y * height / 8, rounded.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

    int BaseWidth() const { return baseWidth; }
    int BaseHeight() const { return baseHeight; }

private:
    int baseWidth = 1;
    int baseHeight = 1;
};

// WenQuanYi Micro Hei 9 pt, the font of every dialog of the program.
QFont DialogFont();

}  // namespace ui
