#pragma once

#include <functional>
#include <string>

#include "app/DialogHost.h"

namespace ui {

// Shows a modal box on the GUI thread and returns when it is closed. The
// program installs the widget presenter; tests install their own. Without
// one the text goes to standard error.
using MessageBoxPresenter = std::function<void(const std::string& text, const std::string& caption, app::BoxIcon icon)>;

void SetMessageBoxPresenter(MessageBoxPresenter presenter);
void ShowMessageBox(const std::string& text, const std::string& caption, app::BoxIcon icon);

}  // namespace ui
