#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "app/DialogHost.h"

namespace ui {

// What the reply view's widget shows for the window's reply text: line
// breaks as the widget's own, a lone carriage return as a visible mark.
QString ReplyViewText(std::string_view text);

// The reply view: a read-only text that changes by entries in front and the
// limit's cut at its end. It takes them at most once a frame, as edits at
// those two places, so that a repaint lays out what changed and not 50000
// bytes.
class ReplyView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ReplyView(QWidget* parent);

    // The window's text: the entries taken, newest first, cut to the limit.
    std::string Text() const;
    void SetText(const std::string& text);
    // `front` goes before the text, then the text is cut to its first `limit`
    // bytes; the head of `front` shows as `mark` says.
    void Prepend(const std::string& front, std::size_t limit, app::EntryMark mark);

    // Called after each repaint of the entries (the statistics row shows its
    // counts with them).
    void OnRepainted(std::function<void()> hook) { repainted = std::move(hook); }
    bool RepaintPending() const { return repaint.isActive(); }
    void CancelRepaint() { repaint.stop(); }
    // How often the whole document has been laid out afresh.
    long long FullRebuilds() const { return rebuilds; }

private:
    struct Front {
        std::string text;
        app::EntryMark mark = app::EntryMark::None;
    };

    void ScheduleRepaint();
    void Repaint();
    bool UpdateInPlace(const std::string& front);
    // Shows the marked heads of the fronts just repainted, which lead the view.
    void MarkFronts();

    // The text: the fronts taken since, newest first, then `shown`, cut to
    // `length` bytes.
    std::string shown;         // what the widget shows
    std::deque<Front> fronts;  // oldest first
    std::size_t frontBytes = 0;
    std::size_t length = 0;
    bool replaced = false;  // `shown` was set whole and is not shown yet
    QTimer repaint;
    QElapsedTimer sinceRepaint;
    long long rebuilds = 0;
    std::function<void()> repainted;
};

}  // namespace ui
