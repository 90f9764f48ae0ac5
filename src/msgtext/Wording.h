#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The words a person reads, in the language in use. Every text is written
// in Chinese, which is what shows until a front end that has loaded another
// language installs its translator here; the layers without a toolkit then
// speak that language too. Texts given here are listed for the translation
// tools in l10n/WindowTexts.cpp.
namespace msgtext {

// A Chinese source text into the language in use; null restores Chinese.
using Translator = std::string (*)(const char* source);
void SetTranslator(Translator translator);

// Whether a translator is installed: the language in use is not Chinese.
bool Translating();

// `source` in the language in use.
std::string Tr(const char* source);
// `pattern` in the language in use with "%1".."%9" replaced by `values`;
// a translation may use them in its own order, or leave one out.
std::string Tr(const char* pattern, std::initializer_list<std::string_view> values);

// What an errno means (platform::MeaningOf) in the language in use; an
// errno outside the table by its symbol, and in English by the system's text.
std::string ErrnoText(int err);

// Replaces "%1".."%9" by `values` in one pass, so a value that looks like a
// placeholder stays as it is; a placeholder without a value stays too.
std::string Substitute(std::string_view pattern, std::span<const std::string_view> values);
inline std::string Substitute(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return Substitute(pattern, std::span<const std::string_view>(values.begin(), values.size()));
}

}  // namespace msgtext
