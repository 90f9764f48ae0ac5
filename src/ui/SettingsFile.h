#pragma once

#include <QString>

#include "app/RememberedSettings.h"

namespace ui {

// The file the window's settings are kept in between runs:
// $XDG_CONFIG_HOME/ovelin/ovelin.conf (~/.config when the variable is not set).
QString DefaultSettingsPath();

// The language chosen in the window's menu ("zh", "en"), beside its settings.
inline constexpr char kLanguageKey[] = "language";

// The text values of the file. A missing, unreadable or damaged file gives
// what could be read of it, perhaps nothing; a value that is not a single
// text (a list, a group) is left out. Each value is checked where it is used.
app::SettingsMap ReadSettingsFile(const QString& path);

// Replaces the file's contents with `settings`; false when it cannot be
// written. The file is replaced as a whole, never left half written.
bool WriteSettingsFile(const QString& path, const app::SettingsMap& settings);

}  // namespace ui
