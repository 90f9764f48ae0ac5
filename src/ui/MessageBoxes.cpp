#include "ui/MessageBoxes.h"

#include <cstdio>
#include <utility>

namespace ui {

namespace {
MessageBoxPresenter& Presenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}
}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter) { Presenter() = std::move(presenter); }

void ShowMessageBox(const std::string& text, const std::string& caption, app::BoxIcon icon) {
    // Copy first: a presenter may replace itself while its box is open.
    MessageBoxPresenter presenter = Presenter();
    if (presenter) {
        presenter(text, caption, icon);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}

}  // namespace ui
