#include "ui/ReplyView.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "msgtext/ReplyEntry.h"

namespace ui {

QString ReplyViewText(std::string_view text) {
    const std::string shown = msgtext::ShownText(text);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

ReplyView::ReplyView(QWidget* parent) : QPlainTextEdit(parent) {
    repaint.setSingleShot(true);
    sinceRepaint.start();
    connect(&repaint, &QTimer::timeout, this, &ReplyView::Repaint);
}

void ReplyView::SetText(const std::string& text) {
    if (text == Text()) return;
    shown = text;
    fronts.clear();
    frontBytes = 0;
    length = text.size();
    replaced = true;
    ScheduleRepaint();
}

void ReplyView::Prepend(const std::string& front, std::size_t limit, app::EntryMark mark) {
    fronts.push_back({front, mark});
    frontBytes += front.size();
    length = std::min(limit, front.size() + length);
    // Fronts that the cut has wholly passed are gone from the text.
    while (fronts.size() > 1 && frontBytes - fronts.front().text.size() >= length) {
        frontBytes -= fronts.front().text.size();
        fronts.pop_front();
    }
    ScheduleRepaint();
}

std::string ReplyView::Text() const {
    std::string text;
    text.reserve(length);
    for (auto front = fronts.rbegin(); front != fronts.rend() && text.size() < length; ++front) {
        text.append(front->text);
    }
    if (text.size() < length) text.append(shown, 0, length - text.size());
    text.resize(length);
    return text;
}

void ReplyView::ScheduleRepaint() {
    if (repaint.isActive()) return;
    // Under a stream of reports the view is repainted 20 times a second:
    // painting the shifted view costs the same for one entry or fifty, and
    // nobody reads faster. The first report after a pause shows at once.
    constexpr qint64 kRepaintMs = 50;
    const qint64 since = sinceRepaint.elapsed();
    repaint.start(since >= kRepaintMs ? 0 : static_cast<int>(kRepaintMs - since));
}

void ReplyView::Repaint() {
    sinceRepaint.restart();
    std::string front;
    front.reserve(frontBytes);
    for (auto piece = fronts.rbegin(); piece != fronts.rend(); ++piece) front.append(piece->text);
    if (replaced || !UpdateInPlace(front)) {
        shown = Text();
        setPlainText(ReplyViewText(shown));
        ++rebuilds;
    }
    MarkFronts();
    fronts.clear();
    frontBytes = 0;
    length = shown.size();
    replaced = false;
    if (repainted) repainted();
}

namespace {

// Texts split after an ASCII byte other than "\r" show as the two parts'
// widget texts one after the other: no character and no line break spans
// the split.
bool SplitsCleanly(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const auto before = static_cast<unsigned char>(text[at - 1]);
    return before < 0x80 && before != '\r';
}

}  // namespace

// The fronts go in at the start; of the text shown, its first bytes up to the
// length stay and the rest goes at the end. The cut may fall inside a
// character or between "\r" and "\n": the widget's text from the last clean
// split before it is replaced by the widget text of the bytes kept from there.
bool ReplyView::UpdateInPlace(const std::string& front) {
    if (frontBytes > length || !SplitsCleanly(front, front.size())) return false;
    const std::size_t kept = length - frontBytes;
    // Nothing shown is kept: the whole document is new.
    if (kept == 0 && !shown.empty()) return false;

    const std::string_view shownText(shown);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    if (kept < shownText.size()) {
        std::size_t split = kept;
        while (!SplitsCleanly(shownText, split)) --split;
        const auto dropped = ReplyViewText(shownText.substr(split)).size();
        const int end = document()->characterCount() - 1;
        cursor.setPosition(end - static_cast<int>(dropped));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (kept > split) cursor.insertText(ReplyViewText(shownText.substr(split, kept - split)), QTextCharFormat());
    }
    if (!front.empty()) {
        cursor.setPosition(0);
        // Not in the format of the mark it goes in front of.
        cursor.insertText(ReplyViewText(front), QTextCharFormat());
    }
    cursor.endEditBlock();
    shown.resize(kept);
    shown.insert(0, front);
    return true;
}

void ReplyView::MarkFronts() {
    const bool anyMarked = std::any_of(fronts.begin(), fronts.end(),
                                       [](const Front& front) { return front.mark != app::EntryMark::None; });
    if (!anyMarked) return;
    QTextCharFormat alert;
    alert.setForeground(QColor(Qt::red));
    QTextDocument* text = document();
    const int end = text->characterCount() - 1;
    int at = 0;  // where the front starts in the document, newest first
    for (auto front = fronts.rbegin(); front != fronts.rend() && at < end; ++front) {
        if (front->mark == app::EntryMark::Alert) {
            const std::string_view entry(front->text);
            const int head = static_cast<int>(ReplyViewText(entry.substr(0, entry.find("\r\n"))).size());
            QTextCursor cursor(text);
            cursor.setPosition(at);
            cursor.setPosition(std::min(at + head, end), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(alert);
        }
        at += static_cast<int>(ReplyViewText(front->text).size());
    }
}

}  // namespace ui
