#pragma once

#include <functional>
#include <string>

namespace platform {

enum class BoxIcon { Information, Warning, Error };

// Shows a modal box on the window thread and returns when it is closed.
// The widget layer installs a presenter; tests install their own. Without
// one the text goes to standard error.
using MessageBoxPresenter = std::function<void(const std::string& text, const std::string& caption, BoxIcon icon)>;

void SetMessageBoxPresenter(MessageBoxPresenter presenter);
void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon);

}  // namespace platform
