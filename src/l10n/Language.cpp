#include "l10n/Language.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace l10n {

namespace {

// Texts that the window logic and the message codec compose with a value.
// The logic hands them over whole; the pattern gives the value back.
constexpr const char* kPatterns[] = {
    QT_TRANSLATE_NOOP("Ovelin", "数据\"%1\"不识别"),
    QT_TRANSLATE_NOOP("Ovelin", "数据长度不能超过%1个字节"),
};

struct State {
    Language language = Language::Chinese;
    std::unique_ptr<QTranslator> translator;
};

State& Current() {
    static State state;
    return state;
}

QString TranslatePattern(const QString& text) {
    for (const char* pattern : kPatterns) {
        const QString source = QString::fromUtf8(pattern);
        const qsizetype at = source.indexOf(QStringLiteral("%1"));
        const QString head = source.left(at);
        const QString tail = source.mid(at + 2);
        if (text.size() >= head.size() + tail.size() && text.startsWith(head) && text.endsWith(tail)) {
            const QString value = text.mid(head.size(), text.size() - head.size() - tail.size());
            return QCoreApplication::translate(kContext, pattern).arg(value);
        }
    }
    return text;
}

}  // namespace

std::optional<Language> LanguageFromCode(std::string_view code) {
    if (code == "zh") return Language::Chinese;
    if (code == "en") return Language::English;
    return std::nullopt;
}

const char* LanguageCode(Language language) { return language == Language::English ? "en" : "zh"; }

bool UseLanguage(Language language) {
    State& state = Current();
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
    state.language = Language::Chinese;
    if (language == Language::Chinese) return true;

    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/ovelin_en.qm"))) return false;
    QCoreApplication::installTranslator(translator.get());
    state.translator = std::move(translator);
    state.language = language;
    return true;
}

Language CurrentLanguage() { return Current().language; }

QString Translate(const char* source) { return Translate(std::string(source)); }

QString Translate(const std::string& source) {
    const QString text = QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size()));
    // Chinese is what the texts are written in: nothing to look up.
    if (Current().language == Language::Chinese) return text;
    const QByteArray key = QByteArray::fromStdString(source);
    const QString translated = QCoreApplication::translate(kContext, key.constData());
    return translated != text ? translated : TranslatePattern(text);
}

}  // namespace l10n
