// What the layers without a toolkit say, in either language: errno texts,
// the serial channel's reasons, the console's lines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <cctype>
#include <cerrno>
#include <string>

#include "comm/serial/SerialOpenReason.h"
#include "l10n/Language.h"
#include "msgtext/Console.h"
#include "msgtext/Wording.h"

namespace {

using l10n::Language;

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
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (std::isalpha(static_cast<unsigned char>(text[i])) && std::isalpha(static_cast<unsigned char>(text[i + 1])))
            return true;
    }
    return false;
}

class LanguageTest : public ::testing::Test {
protected:
    void TearDown() override { l10n::UseLanguage(Language::Chinese); }
};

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
    EXPECT_FALSE(HasLatinWord(zh.substr(zh.find("模式")))) << zh;

    ASSERT_TRUE(l10n::UseLanguage(Language::English));
    const std::string en = Comm::Rs485RefusalText(ENOTTY);
    EXPECT_EQ(en, "The driver has no RS-485 mode (the device does not support this operation)");
    EXPECT_FALSE(HasChinese(en)) << en;
}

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
    EXPECT_GT(translations, 150);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
