#pragma once

#include <QIcon>

namespace ui {

// The program's icon, drawn at run time: a rounded screen with a request
// and a reply arrow.
QIcon AppIcon();

}  // namespace ui
