#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// The program's languages. Every text is written in Chinese, which is what
// the program shows unless English is chosen; English comes from the
// translations built into the program (context "Ovelin").
namespace l10n {

enum class Language { Chinese, English };

// The context every text of the window is translated in.
inline constexpr char kContext[] = "Ovelin";

// "zh" or "en"; anything else is no language.
std::optional<Language> LanguageFromCode(std::string_view code);
const char* LanguageCode(Language language);

// Whether Qt's own texts (a text box's menu, the file dialog, a box's
// buttons) follow the language: the window shows them, the command line
// none, so it loads none.
enum class ToolkitTexts { Follow, Unused };

// Loads the language into the running application (a QCoreApplication is
// enough), in place of the one loaded before; widgets then get a
// LanguageChange event. False when English is asked for and its
// translations cannot be loaded: the texts then stay Chinese.
bool UseLanguage(Language language, ToolkitTexts toolkit = ToolkitTexts::Follow);
Language CurrentLanguage();

// A Chinese source text in the current language. Texts that carry a value
// (a number, a quoted piece of the message) are matched against their
// pattern, so the value survives the translation. A text without a
// translation comes back unchanged.
QString Translate(const std::string& source);
QString Translate(const char* source);

}  // namespace l10n
