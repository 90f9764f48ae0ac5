/*
 * Reads the command line in three separate parses. CommandLineLanguage and CommandLineLogFile each
 * declare only their own option and ignore parse errors, so they can run before translations or
 * logging are set up. ProcessCommandLine declares every option with translated help texts. It then
 * decides whether the program ends with an exit code or goes on to open the window.
 */
#include "ui/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include "msgtext/Utilities.h"

namespace ui {

namespace {

const QString kLangOption = QStringLiteral("lang");
const QString kLogOption = QStringLiteral("log");

// Converts to the local 8-bit encoding and flushes at once, so the text appears even when the
// program exits right after.
void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

std::optional<l10n::Language> CommandLineLanguage(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(kLangOption, QString(), QStringLiteral("lang")));
    // The parse result is ignored: an unknown option, or --help, does not stop --lang from being
    // read.
    parser.parse(arguments);
    if (!parser.isSet(kLangOption)) return std::nullopt;
    // A code LanguageFromCode does not know gives nothing here; ProcessCommandLine reports that
    // code later.
    return l10n::LanguageFromCode(parser.value(kLangOption).toStdString());
}

std::string CommandLineLogFile(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(kLogOption, QString(), QStringLiteral("file")));
    parser.parse(arguments);
    return parser.isSet(kLogOption) ? parser.value(kLogOption).toStdString() : std::string();
}

std::optional<int> ProcessCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("Ovelin", "串口与网络报文收发测试工具"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("Ovelin", "显示本帮助后退出。"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QCoreApplication::translate("Ovelin", "显示版本后退出。"));
    const QCommandLineOption lang(kLangOption,
                                  QCoreApplication::translate("Ovelin", "窗口的语言：zh（中文，默认）或 en（英文）。"),
                                  QCoreApplication::translate("Ovelin", "语言"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(lang);
    parser.addOption(QCommandLineOption(
        kLogOption, QCoreApplication::translate("Ovelin", "把每个发出的帧、回复、超时和监听到的数据追加记录到文件。"),
        QCoreApplication::translate("Ovelin", "文件")));

    // A parse failure (an unknown option, or --lang or --log without a value) prints the parser's
    // message and exits with code 1.
    if (!parser.parse(arguments)) {
        Print(stderr, parser.errorText() + QLatin1Char('\n'));
        return 1;
    }
    // The checks run before help and version, so "--help --lang xx" exits with 1 and the language
    // error instead of printing help.
    if (parser.isSet(lang) && !l10n::LanguageFromCode(parser.value(lang).toStdString())) {
        Print(stderr,
              QCoreApplication::translate("Ovelin", "不认识的语言“%1”：请用 zh 或 en。").arg(parser.value(lang)) +
                  QLatin1Char('\n'));
        return 1;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr,
              QCoreApplication::translate("Ovelin", "多余的参数“%1”。").arg(parser.positionalArguments().front()) +
                  QLatin1Char('\n'));
        return 1;
    }
    // Help is checked before version: when both are given, only the help text is printed, with
    // exit code 0.
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("Ovelin %1\n").arg(QString::fromStdString(msgtext::VersionText(0))));
        return 0;
    }
    // Nothing is returned: no option asked for an exit, and the window starts.
    return std::nullopt;
}

}  // namespace ui
