/*
 * Converts dialog units to pixels from a font's metrics. One horizontal unit is a quarter of the
 * base width, and one vertical unit is an eighth of the font's height.
 */
#include "ui/DialogUnits.h"

#include <QFontMetrics>

namespace ui {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Half the average letter width, rounded. For example, an alphabet advance of 364 px gives
    // 364/26 = 14, and (14+1)/2 = 7.
    baseWidth = std::max(1, (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2);
    baseHeight = std::max(1, metrics.height());
}

// The +2 and +4 round to the nearest pixel. With a base width of 7, X(4) = (28+2)/4 = 7.
int DialogUnits::X(int units) const { return (units * baseWidth + 2) / 4; }
int DialogUnits::Y(int units) const { return (units * baseHeight + 4) / 8; }

QRect DialogUnits::Rect(int x, int y, int width, int height) const { return {X(x), Y(y), X(width), Y(height)}; }

QSize DialogUnits::Size(int width, int height) const { return {X(width), Y(height)}; }

QFont DialogFont() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(9);
    return font;
}

}  // namespace ui
