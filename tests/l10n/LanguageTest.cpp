// What the layers without a toolkit say, in either language: errno texts,
// the serial channel's reasons, the console's lines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "comm/serial/SerialOpenReason.h"
#include "l10n/Language.h"
#include "msgtext/Console.h"
#include "msgtext/Wording.h"
#include "support/TempDir.h"

namespace {

using l10n::Language;

// The text is read as UTF-8 into a QString, and any UTF-16 unit in either of the two ranges counts
// as Chinese.
bool HasChinese(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    for (QChar ch : shown) {
        const char16_t u = ch.unicode();
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

// Letters of the Latin alphabet: the system's English words.
bool HasLatinWord(const std::string& text) {
    // Two ASCII letters side by side count as a word, so "RS" in RS-485 would count too; that is
    // why the RS-485 check looks only at the text from 模式 on.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (std::isalpha(static_cast<unsigned char>(text[i])) && std::isalpha(static_cast<unsigned char>(text[i + 1])))
            return true;
    }
    return false;
}

class LanguageTest : public ::testing::Test {
protected:
    // The language is global; every test ends with Chinese set again, so the next one starts from
    // the same language.
    void TearDown() override { l10n::UseLanguage(Language::Chinese); }
};

// Each errno is checked in both languages, switching before each call, so each text must follow
// the language in use at that call.
TEST_F(LanguageTest, ErrnoTextsInEitherLanguage) {
    const struct {
        int err;
        const char* zh;
        const char* en;
    } cases[] = {
        {ECONNREFUSED, "连接被拒绝", "connection refused"},
        {EHOSTUNREACH, "主机不可达", "host unreachable"},
        {ETIMEDOUT, "连接超时", "timed out"},
        {ENOSPC, "设备上没有空间", "no space left on the device"},
        {ENOENT, "文件或目录不存在", "no such file or directory"},
        // Outside the table: its symbol, and in English the system's words.
        {EPROTO, "系统错误 EPROTO", "Protocol error (EPROTO)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(l10n::UseLanguage(Language::Chinese));
        EXPECT_EQ(msgtext::ErrnoText(c.err), c.zh);
        ASSERT_TRUE(l10n::UseLanguage(Language::English));
        EXPECT_EQ(msgtext::ErrnoText(c.err), c.en);
    }
}

// The driver's refusal of RS-485 mode: in Chinese without the system's
// English words, in English without Chinese.
TEST_F(LanguageTest, Rs485RefusalSpeaksTheLanguageInUse) {
    ASSERT_TRUE(l10n::UseLanguage(Language::Chinese));
    const std::string zh = Comm::Rs485RefusalText(ENOTTY);
    EXPECT_EQ(zh, "驱动不支持 RS-485 模式（设备不支持这项操作）");
    // The errno's words after the mode name must be Chinese too, not the system's English text.
    EXPECT_FALSE(HasLatinWord(zh.substr(zh.find("模式")))) << zh;

    ASSERT_TRUE(l10n::UseLanguage(Language::English));
    const std::string en = Comm::Rs485RefusalText(ENOTTY);
    EXPECT_EQ(en, "The driver has no RS-485 mode (the device does not support this operation)");
    EXPECT_FALSE(HasChinese(en)) << en;
}

// A Busy failure names the holding process by pid and name; an Other failure carries only its
// errno, whose text is its reason.
TEST_F(LanguageTest, SerialReasonsSpeakTheLanguageInUse) {
    platform::SerialOpenFailure busy;
    busy.reason = platform::SerialOpenError::Busy;
    busy.holderPid = 42;
    busy.holderName = "minicom";
    platform::SerialOpenFailure other;
    other.reason = platform::SerialOpenError::Other;
    other.sysErr = EIO;
    ASSERT_TRUE(l10n::UseLanguage(Language::Chinese));
    EXPECT_EQ(Comm::SerialOpenFailureText("/dev/ttyUSB0", busy), "/dev/ttyUSB0: 被其他程序占用（进程 42 minicom）");
    EXPECT_EQ(Comm::SerialOpenReasonText(other), "输入输出错误");
    ASSERT_TRUE(l10n::UseLanguage(Language::English));
    EXPECT_EQ(Comm::SerialOpenFailureText("/dev/ttyUSB0", busy),
              "/dev/ttyUSB0: in use by another program (process 42 minicom)");
    EXPECT_EQ(Comm::SerialOpenReasonText(other), "input/output error");
}

// ConsoleStart writes one line in the language in use at that call, ended with \r\n; the sink is
// removed before the check so nothing later writes into the local string.
TEST_F(LanguageTest, ConsoleStartLineSpeaksTheLanguageInUse) {
    std::string console;
    msgtext::SetConsoleSink([&console](std::string_view text) { console += text; }, false);
    ASSERT_TRUE(l10n::UseLanguage(Language::English));
    msgtext::ConsoleStart();
    ASSERT_TRUE(l10n::UseLanguage(Language::Chinese));
    msgtext::ConsoleStart();
    msgtext::SetConsoleSink(nullptr, false);
    EXPECT_EQ(console, "Program started...\r\n程序启动。。。\r\n");
}

// Every text of the translation file has its English words: none left
// unfinished, none with Chinese in it.
TEST_F(LanguageTest, EveryTranslationIsEnglish) {
    QFile file(QStringLiteral(OVELIN_SOURCE_DIR "/src/l10n/ovelin_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(file.readAll());
    int translations = 0;
    QString source;
    // Each source is kept so that the translation after it can be named in a failure; an empty
    // type attribute marks a finished translation.
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == QStringLiteral("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QStringLiteral("translation")) {
            EXPECT_TRUE(xml.attributes().value(QStringLiteral("type")).isEmpty()) << source.toStdString();
            const std::string text = xml.readElementText().toStdString();
            EXPECT_FALSE(text.empty()) << source.toStdString();
            EXPECT_FALSE(HasChinese(text)) << source.toStdString() << " => " << text;
            ++translations;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // More than 150, so an empty or cut-short file fails rather than passing with nothing checked.
    EXPECT_GT(translations, 150);
}

// Each entry of a translation file by its context and source text, with
// its translation and the translation's type ("" when finished).
using Entries = std::map<std::pair<QString, QString>, std::pair<QString, QString>>;

// Keys are the context's name and the source text; if the file does not open the map is empty, and
// the caller's size check catches it.
Entries ReadEntries(const QString& path) {
    Entries entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    QXmlStreamReader xml(file.readAll());
    QString context;
    QString source;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == QStringLiteral("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QStringLiteral("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QStringLiteral("translation")) {
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            // An entry whose key repeats replaces the earlier one.
            entries[{context, source}] = {xml.readElementText(), type};
        }
    }
    return entries;
}

std::string Listed(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += "\n  " + text;
    return all;
}

// update_translations refreshes the file with -no-obsolete: an entry whose
// text no source holds any more would be dropped, and a text added to the
// sources without an entry would come in unfinished. A copy refreshed from
// the same sources must come out as it went in.
TEST_F(LanguageTest, RefreshingTheTranslationsFromTheSourcesKeepsEveryEntry) {
    // lupdate rewrites only the copy in a temporary directory; the committed file is read but
    // never changed.
    const QString committed = QStringLiteral(OVELIN_SOURCE_DIR "/src/l10n/ovelin_en.ts");
    testsupport::TempDir dir("ovelin-ts");
    ASSERT_FALSE(dir.path.empty());
    const QString copy = QString::fromStdString(dir.path + "/ovelin_en.ts");
    ASSERT_TRUE(QFile::copy(committed, copy));

    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // The same options a refresh uses: sources from a list file, obsolete entries dropped, no
    // locations, Chinese source and English target.
    lupdate.start(QStringLiteral(OVELIN_LUPDATE),
                  {QStringLiteral("@" OVELIN_TRANSLATED_SOURCES), QStringLiteral("-ts"), copy,
                   QStringLiteral("-no-obsolete"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-source-language"), QStringLiteral("zh_CN"), QStringLiteral("-target-language"),
                   QStringLiteral("en")});
    // lupdate may take up to two minutes; its merged output is shown if it fails.
    ASSERT_TRUE(lupdate.waitForFinished(120000)) << "lupdate did not end";
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

    const Entries before = ReadEntries(committed);
    const Entries after = ReadEntries(copy);
    ASSERT_GT(before.size(), 150u);
    std::vector<std::string> dropped;
    std::vector<std::string> changed;
    // Both ways: entries lost or changed by the refresh, then keys it brought in that the
    // committed file lacks.
    for (const auto& [key, translation] : before) {
        const auto found = after.find(key);
        const std::string name = key.first.toStdString() + ": " + key.second.toStdString();
        if (found == after.end()) {
            dropped.push_back(name);
        } else if (found->second != translation) {
            changed.push_back(name);
        }
    }
    std::vector<std::string> added;
    for (const auto& [key, translation] : after) {
        if (before.count(key) == 0) added.push_back(key.first.toStdString() + ": " + key.second.toStdString());
    }
    EXPECT_TRUE(dropped.empty()) << "entries no source holds:" << Listed(dropped);
    EXPECT_TRUE(changed.empty()) << "entries lupdate changed:" << Listed(changed);
    EXPECT_TRUE(added.empty()) << "texts in the sources without an entry:" << Listed(added);
}

}  // namespace

// A QCoreApplication exists for the whole run, before any test uses Qt classes, which is why the
// file has its own main.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
