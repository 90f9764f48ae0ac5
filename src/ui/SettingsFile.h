#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "app/RememberedSettings.h"

namespace ui {

// The language chosen in the window's menu ("zh", "en"), beside its settings.
inline constexpr char kLanguageKey[] = "language";

// The largest settings file read: what the window writes at most (every
// value at its cap, every byte escaped), with room to spare. A larger file
// is none of the window's.
inline constexpr std::size_t kLongestSettingsFile = 2 * 1024 * 1024;

// The file the window's settings are kept in between runs:
// ovelin/ovelin.conf in platform::ConfigHome(). Empty without a home.
QString DefaultSettingsPath();

// Why a run keeps its settings in memory only.
enum class SettingsTrouble {
    None,        // read (or missing: made at the end of the run)
    NoHome,      // no path: no home folder (platform::ConfigHome)
    NotRegular,  // a FIFO, a device, a directory
    TooLarge,    // over kLongestSettingsFile
    Unreadable,  // `err` tells why
};

// The settings file as a run found it.
struct StoredSettings {
    QString path;
    // The values the window keeps, as text; a value that is not a single
    // text (a list, a typed value) is left out, and so is every key the
    // window does not know. Each value is checked where it is used.
    app::SettingsMap values;
    SettingsTrouble trouble = SettingsTrouble::None;
    int err = 0;

    // Whether the run's settings go back to the file when it ends.
    bool Writable() const { return trouble == SettingsTrouble::None; }
    // Why they cannot, in the current language; empty when they can.
    QString TroubleText() const;
};

// Reads the settings file without ever waiting on it: only a regular file
// of at most kLongestSettingsFile bytes is read. A missing or damaged file
// gives what could be read of it, perhaps nothing. An empty path is a run
// without a usable home.
StoredSettings ReadSettingsFile(const QString& path);

// Replaces the file's contents with `settings`; false when it cannot be
// written. The file is replaced as a whole, never left half written.
bool WriteSettingsFile(const QString& path, const app::SettingsMap& settings);

// The file's text, INI as earlier versions wrote it through QSettings (so
// that either reads the other's files): keys with a "/" in sections named
// by their first part, the others under [General].
std::string SettingsText(const app::SettingsMap& settings);
// The single text values of such a text whose keys `wanted` accepts; of a
// key given twice, the last.
app::SettingsMap ParseSettingsText(std::string_view text, const std::function<bool(std::string_view)>& wanted);

}  // namespace ui
