#include "ui/PacedText.h"

namespace ui {

namespace {

constexpr qint64 kRepaintMs = 50;

}  // namespace

PacedText::PacedText(std::function<void(const std::string&)> showText) : show(std::move(showText)) {
    slot.setSingleShot(true);
    connect(&slot, &QTimer::timeout, this, &PacedText::Flush);
}

void PacedText::Set(const std::string& newText) {
    text = newText;
    if (slot.isActive()) return;  // shown when the slot comes
    const qint64 since = sinceShown.isValid() ? sinceShown.elapsed() : kRepaintMs;
    if (since >= kRepaintMs) {
        Flush();
    } else {
        slot.start(static_cast<int>(kRepaintMs - since));
    }
}

void PacedText::ShowPending() {
    if (!slot.isActive()) return;
    slot.stop();
    Flush();
}

void PacedText::Flush() {
    sinceShown.restart();
    show(text);
}

}  // namespace ui
