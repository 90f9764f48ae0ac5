/*
 * Paces a text's repaints with a bucket of "shows" refilled at 20 per second up to 8: Set shows
 * the new text at once while a show is in hand, otherwise starts a single-shot slot for when one
 * will be; Flush spends one show and shows the latest text.
 */
#include "ui/PacedText.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kShowsPerSecond = 20;
constexpr double kShowsAtOnce = 8;  // a send and its reports are not a stream

}  // namespace

PacedText::PacedText(std::function<void(const std::string&)> showText)
    : show(std::move(showText)), shows(kShowsAtOnce) {
    slot.setSingleShot(true);
    connect(&slot, &QTimer::timeout, this, &PacedText::Flush);
    sinceRefill.start();
}

void PacedText::Refill() {
    shows = std::min(kShowsAtOnce, shows + static_cast<double>(sinceRefill.restart()) * kShowsPerSecond / 1000);
}

void PacedText::Set(const std::string& newText) {
    text = newText;
    if (slot.isActive()) return;  // shown when the slot comes
    Refill();
    if (shows >= 1) {
        Flush();
        return;
    }
    // Waits until the bucket reaches one: with 0.4 shows, (1 − 0.4) × 1000 / 20 = 30 ms, plus 1.
    slot.start(static_cast<int>((1 - shows) * 1000 / kShowsPerSecond) + 1);
}

void PacedText::ShowPending() {
    if (!slot.isActive()) return;
    slot.stop();
    Flush();
}

void PacedText::Flush() {
    Refill();
    shows = std::max(0.0, shows - 1);
    show(text);
}

}  // namespace ui
