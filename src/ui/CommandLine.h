#pragma once

#include <QStringList>

#include <optional>
#include <string>

#include "l10n/Language.h"

namespace ui {

// The language --lang asks for; nothing when it is not given or names no
// language (ProcessCommandLine reports that). Read before anything is shown,
// so that the rest speaks that language.
std::optional<l10n::Language> CommandLineLanguage(const QStringList& arguments);

// The file --log names; empty when it is not given.
std::string CommandLineLogFile(const QStringList& arguments);

// Checks the command line, in the language in use. --help and --version
// print their text; a wrong option or language prints why. Gives the exit
// code when the program should end there, nothing when the window starts.
std::optional<int> ProcessCommandLine(const QStringList& arguments);

}  // namespace ui
