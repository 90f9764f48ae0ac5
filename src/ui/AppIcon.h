#pragma once

#include <QIcon>

namespace ui {

// The program's icon, a rounded screen with a request and a reply arrow, in
// the sizes rendered at build time from data/ovelin.svg.
QIcon AppIcon();

}  // namespace ui
