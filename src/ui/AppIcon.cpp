#include "ui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {

namespace {

QPixmap Draw(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1F, 0x5F, 0xA8));
    painter.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);

    auto arrow = [&](qreal y, bool rightwards, const QColor& colour) {
        const qreal left = s * 0.2, right = s * 0.8, head = s * 0.14, half = s * 0.07;
        QPainterPath path;
        if (rightwards) {
            path.moveTo(left, y - half / 2);
            path.lineTo(right - head, y - half / 2);
            path.lineTo(right - head, y - half * 1.6);
            path.lineTo(right, y);
            path.lineTo(right - head, y + half * 1.6);
            path.lineTo(right - head, y + half / 2);
            path.lineTo(left, y + half / 2);
        } else {
            path.moveTo(right, y - half / 2);
            path.lineTo(left + head, y - half / 2);
            path.lineTo(left + head, y - half * 1.6);
            path.lineTo(left, y);
            path.lineTo(left + head, y + half * 1.6);
            path.lineTo(left + head, y + half / 2);
            path.lineTo(right, y + half / 2);
        }
        path.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(path);
    };
    arrow(s * 0.36, true, QColor(0xFF, 0xD2, 0x4A));
    arrow(s * 0.64, false, QColor(0x7F, 0xE0, 0x9A));
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(Draw(size));
    return icon;
}

}  // namespace ui
