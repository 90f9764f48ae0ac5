/*
 * Draws a line edit whose text, when unfocused and too wide, is shortened by ElidePath; the stored
 * text is never changed, and painting falls back to QLineEdit's own when nothing is shortened.
 */
#include "ui/PathLineEdit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace ui {

namespace {

// QLineEdit keeps this much room between its contents' edges and the text.
constexpr int kTextMargin = 2;

}  // namespace

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    // A path ending in a slash has no name, and a path without a slash is all name; both are
    // shortened in the middle below.
    if (slash >= 0 && !name.isEmpty()) {
        const QString tail = path.mid(slash);  // the name with its slash
        const int headRoom = width - metrics.horizontalAdvance(tail);
        const QString head = metrics.elidedText(path.left(slash), Qt::ElideRight, headRoom);
        // When even the name leaves no room for a start, only the name is shown, shortened in its
        // middle.
        if (!head.isEmpty() && metrics.horizontalAdvance(head) <= headRoom) return head + tail;
    }
    return metrics.elidedText(name.isEmpty() ? path : name, Qt::ElideMiddle, width);
}

QRect PathLineEdit::TextArea() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The contents rectangle the style gives, less the edit's text margins and the edit's own
    // 2-pixel inner margin.
    return contents.marginsRemoved(textMargins()).adjusted(kTextMargin, 0, -kTextMargin, 0);
}

QString PathLineEdit::ShownText() const {
    // Focused, or echoing other than normally, the edit shows what QLineEdit would.
    if (hasFocus() || echoMode() != QLineEdit::Normal) return text();
    return ElidePath(text(), fontMetrics(), TextArea().width());
}

void PathLineEdit::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Only the frame and the shortened text are drawn: an unfocused edit has no cursor to show.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(TextArea(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

}  // namespace ui
