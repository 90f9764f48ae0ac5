#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

namespace ui {

// The window's texts in the chosen language. The window logic and the
// control table give every caption, combo item and accessible name in Chinese,
// the source text; this keeps each source, shows its translation, gives the
// logic its source back, and shows them all again when the language
// changes. Text the user typed passes unchanged.
class CHostTexts {
public:
    // Labels, buttons, check boxes, radio buttons, group boxes.
    void SetCaption(QWidget* widget, const std::string& source);
    // The source of a caption set here.
    std::optional<std::string> Caption(const QWidget* widget) const;
    void SetAccessibleName(QWidget* widget, const std::string& source);

    void AppendItem(QComboBox* combo, const std::string& source);
    // The edit text of a combo box; an item's text gives the item's source.
    std::string ComboText(const QComboBox* combo) const;
    // Selects the item whose source is `text`; any other text goes into the
    // edit as it is.
    void SetComboText(QComboBox* combo, const std::string& text) const;

    // Shows every text again in the current language.
    void Retranslate() const;

private:
    std::map<QWidget*, std::string, std::less<>> captions;
    std::map<QWidget*, std::string, std::less<>> accessibleNames;
    std::map<QComboBox*, std::vector<std::string>, std::less<>> items;
};

}  // namespace ui
