#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

namespace ui {

// A line that a stream of changes would repaint for every one (the
// statistics row, twice per exchange of a loop): shown at most 20 times a
// second over any stretch longer than a moment, as the reply view is. A few
// changes in a row show at once; the changes of a stream wait for the next
// slot, and the last of them is always shown.
class PacedText : public QObject {
public:
    explicit PacedText(std::function<void(const std::string&)> show);

    void Set(const std::string& text);
    // Shows a change still waiting for its slot now (the reply view shows
    // its entries, or a loop ends: the row shows their counts with them).
    void ShowPending();

private:
    void Refill();
    void Flush();

    std::function<void(const std::string&)> show;
    QTimer slot;
    QElapsedTimer sinceRefill;
    double shows;  // how many may show at once now
    std::string text;
};

}  // namespace ui
