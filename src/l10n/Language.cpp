#include "l10n/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>

#include <cstring>
#include <memory>
#include <vector>

#include "msgtext/Wording.h"

namespace l10n {

namespace {

// Texts that the window logic, the message codec and the exchange
// statistics compose with values. They are handed over whole; the pattern
// gives the values back.
constexpr const char* kPatterns[] = {
    QT_TRANSLATE_NOOP("Ovelin", "数据\"%1\"不识别"),
    QT_TRANSLATE_NOOP("Ovelin", "数据长度不能超过%1个字节"),
    QT_TRANSLATE_NOOP("Ovelin", "发送 %1  回复 %2  超时 %3  CRC错 %4"),
    QT_TRANSLATE_NOOP("Ovelin", "发送 %1  回复 %2  超时 %3  CRC错 %4  往返 最小 %5 平均 %6 最大 %7 ms"),
};

struct State {
    Language language = Language::Chinese;
    std::unique_ptr<QTranslator> translator;
    // Qt's own texts (a text box's menu, the file dialog, a box's buttons)
    // in Chinese, from the system's Qt translations, while Chinese is shown.
    std::unique_ptr<QTranslator> toolkitTexts;
};

State& Current() {
    static State state;
    return state;
}

// "%1".."%9" become captures; the last value runs to the pattern's tail, the
// others to the first occurrence of the text that follows them.
QRegularExpression PatternExpression(const QString& pattern) {
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    QString expression = QStringLiteral("^");
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        expression += QRegularExpression::escape(pattern.mid(from, found.capturedStart() - from));
        expression += QStringLiteral("(.*?)");
        from = found.capturedEnd();
    }
    expression += QRegularExpression::escape(pattern.mid(from)) + QStringLiteral("$");
    return QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
}

// The toolkit-free layers' texts (msgtext::Tr) in the loaded language.
std::string TranslateText(const char* source) { return QCoreApplication::translate(kContext, source).toStdString(); }

QString TranslatePattern(const QString& text) {
    struct Compiled {
        const char* source;
        std::size_t length;
        QString head;  // the text before the first value: most texts fail here, without a regex
        QRegularExpression expression;
    };
    static const std::vector<Compiled> compiled = [] {
        std::vector<Compiled> list;
        for (const char* pattern : kPatterns) {
            const QString source = QString::fromUtf8(pattern);
            list.push_back({pattern, std::strlen(pattern), source.left(source.indexOf(QLatin1Char('%'))),
                            PatternExpression(source)});
        }
        return list;
    }();
    // A shorter pattern can match a longer text too (its last value takes
    // the rest); the longest pattern that matches is the text's own.
    const Compiled* best = nullptr;
    QRegularExpressionMatch bestMatch;
    for (const Compiled& candidate : compiled) {
        if (best != nullptr && candidate.length <= best->length) continue;
        if (!text.startsWith(candidate.head)) continue;
        QRegularExpressionMatch match = candidate.expression.match(text);
        if (!match.hasMatch()) continue;
        best = &candidate;
        bestMatch = std::move(match);
    }
    if (best == nullptr) return text;
    const QStringList captured = bestMatch.capturedTexts();
    std::vector<std::string> values;
    for (qsizetype i = 1; i < captured.size(); ++i) values.push_back(captured[i].toStdString());
    const std::vector<std::string_view> views(values.begin(), values.end());
    return QString::fromStdString(msgtext::Substitute(TranslateText(best->source), views));
}

}  // namespace

std::optional<Language> LanguageFromCode(std::string_view code) {
    if (code == "zh") return Language::Chinese;
    if (code == "en") return Language::English;
    return std::nullopt;
}

const char* LanguageCode(Language language) { return language == Language::English ? "en" : "zh"; }

bool UseLanguage(Language language, ToolkitTexts toolkit) {
    State& state = Current();
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
    if (state.toolkitTexts) {
        QCoreApplication::removeTranslator(state.toolkitTexts.get());
        state.toolkitTexts.reset();
    }
    state.language = Language::Chinese;
    msgtext::SetTranslator(nullptr);
    if (language == Language::Chinese) {
        if (toolkit == ToolkitTexts::Unused) return true;
        // Without the system's translations Qt's texts stay English.
        auto texts = std::make_unique<QTranslator>();
        if (texts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(texts.get());
            state.toolkitTexts = std::move(texts);
        }
        return true;
    }

    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/ovelin_en.qm"))) return false;
    QCoreApplication::installTranslator(translator.get());
    state.translator = std::move(translator);
    state.language = language;
    msgtext::SetTranslator(TranslateText);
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
