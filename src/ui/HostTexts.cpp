/*
 * Keeps the Chinese source text behind each caption, accessible name and combo item, and shows it
 * through l10n::Translate. Three maps, keyed by widget, hold the sources. ComboText reads shown
 * combo text back to its source and SetComboText goes the other way. Retranslate replays all three
 * maps after the language changes, leaving text the user typed alone.
 */
#include "ui/HostTexts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "l10n/Language.h"

namespace ui {

namespace {

// The setter is picked by the widget's type, tried as label, then any button (check and radio
// boxes included), then group box. A widget of none of these shows nothing, though its source is
// still recorded.
void ShowCaption(QWidget* widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(text);
    }
}

}  // namespace

void CHostTexts::SetCaption(QWidget* widget, const std::string& source) {
    // Stored before it is shown, so Caption and Retranslate find it. A second call for the same
    // widget replaces the first source.
    captions[widget] = source;
    ShowCaption(widget, l10n::Translate(source));
}

std::optional<std::string> CHostTexts::Caption(const QWidget* widget) const {
    const auto found = captions.find(widget);
    if (found == captions.end()) return std::nullopt;
    return found->second;
}

void CHostTexts::SetAccessibleName(QWidget* widget, const std::string& source) {
    accessibleNames[widget] = source;
    widget->setAccessibleName(l10n::Translate(source));
}

void CHostTexts::AppendItem(QComboBox* combo, const std::string& source) {
    // Items are only ever appended, so source i stays aligned with combo item i. ComboText,
    // SetComboText and Retranslate all depend on that alignment.
    items[combo].push_back(source);
    combo->addItem(l10n::Translate(source));
}

std::string CHostTexts::ComboText(const QComboBox* combo) const {
    const QString shown = combo->currentText();
    const auto sources = items.find(combo);
    if (sources != items.end()) {
        // The shown text is compared with each item's current translation, and the first match
        // gives its source. With source "A" shown as "B", an edit showing "B" returns "A".
        for (std::size_t i = 0; i < sources->second.size(); ++i) {
            if (combo->itemText(static_cast<int>(i)) == shown) return sources->second[i];
        }
    }
    // When no item matches, the typed text comes back unchanged as UTF-8.
    return shown.toStdString();
}

void CHostTexts::SetComboText(QComboBox* combo, const std::string& text) const {
    const auto sources = items.find(combo);
    if (sources != items.end()) {
        for (std::size_t i = 0; i < sources->second.size(); ++i) {
            if (sources->second[i] != text) continue;
            const int index = static_cast<int>(i);
            // Each setter runs only when the value differs, so a combo that already shows the item
            // is left untouched.
            if (combo->currentIndex() != index) combo->setCurrentIndex(index);
            // An editable combo's edit can hold text other than the selected item's, so the edit
            // is checked as well.
            if (combo->currentText() != combo->itemText(index)) combo->setEditText(combo->itemText(index));
            return;
        }
    }
    const QString shown = QString::fromStdString(text);
    if (combo->currentText() != shown) combo->setEditText(shown);
}

void CHostTexts::Retranslate() const {
    for (const auto& [widget, source] : captions) ShowCaption(widget, l10n::Translate(source));
    for (const auto& [widget, source] : accessibleNames) widget->setAccessibleName(l10n::Translate(source));
    for (const auto& [combo, sources] : items) {
        // Read in the language still shown, then shown in the new one; a
        // typed text comes back as it was.
        const std::string current = ComboText(combo);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const QString shown = l10n::Translate(sources[i]);
            if (combo->itemText(static_cast<int>(i)) != shown) combo->setItemText(static_cast<int>(i), shown);
        }
        // This runs once every item already carries the new language, so the source read before is
        // matched against the new item texts.
        SetComboText(combo, current);
    }
}

}  // namespace ui
