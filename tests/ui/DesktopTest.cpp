// The window as a desktop application: settings kept between runs, a window
// that can be made larger, and English on request.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/OvelinDlg.h"
#include "l10n/Language.h"
#include "platform/MessageBox.h"
#include "support/WindowFixture.h"
#include "ui/IpAddressEdit.h"
#include "ui/OvelinApp.h"
#include "ui/OvelinWindow.h"
#include "ui/SettingsFile.h"

namespace {

namespace c = app::ctl;
using testsupport::MenuAction;
using testsupport::WindowFixture;

bool HasChinese(const QString& text) {
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

// Chooses a context menu item as a user would.
void ChooseMenuItem(ui::COvelinWindow& window, const QString& text) {
    QMenu* menu = window.BuildContextMenu();
    QAction* action = MenuAction(menu, text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    action->trigger();
    delete menu;
}

// Every text the window shows or names, by where it is: captions, combo
// items and edit texts, accessible names, the title and the menu. The reply
// view's entries are the user's data and are left out.
std::map<std::string, QString> WindowTexts(ui::COvelinWindow& window) {
    std::map<std::string, QString> texts;
    texts["title"] = window.windowTitle();
    int n = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const std::string at = widget->metaObject()->className() + std::string(" ") + std::to_string(n++) + " " +
            widget->objectName().toStdString();
        texts[at + " name"] = widget->accessibleName();
        if (auto* label = qobject_cast<QLabel*>(widget)) texts[at] = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts[at] = button->text();
        if (auto* box = qobject_cast<QGroupBox*>(widget)) texts[at] = box->title();
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            texts[at] = combo->currentText();
            for (int i = 0; i < combo->count(); ++i) texts[at + " item " + std::to_string(i)] = combo->itemText(i);
        }
    }
    QMenu* menu = window.BuildContextMenu();
    for (int i = 0; i < menu->actions().size(); ++i) texts["menu " + std::to_string(i)] = menu->actions()[i]->text();
    delete menu;
    return texts;
}

class DesktopTest : public WindowFixture {
protected:
    void TearDown() override {
        WindowFixture::TearDown();
        l10n::UseLanguage(l10n::Language::Chinese);
    }
    QString SettingsPath() const { return dir.filePath(QStringLiteral("ovelin/ovelin.conf")); }
    void WriteFile(const QByteArray& contents) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("ovelin"))));
        QFile file(SettingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Runs the program's main window on the settings file as the program
    // does (restore, modal run, save on exit); `drive` acts in it, then
    // "退出" ends the run.
    void RunProgramWindow(const std::function<void(ui::COvelinWindow&)>& drive) {
        bool driven = false;
        QTimer::singleShot(0, [&] {
            auto* modal = qobject_cast<ui::COvelinWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(modal, nullptr);
            drive(*modal);
            driven = true;
            QTest::mouseClick(modal->Control(c::Cancel), Qt::LeftButton);
        });
        ui::RunMainWindow(SettingsPath(), ui::ReadSettingsFile(SettingsPath()));
        EXPECT_TRUE(driven);
    }

    QTemporaryDir dir;
};

// What a user sets, and what the next run must show for it.
struct Remembered {
    int id;
    QString typed;  // into the control's edit
};

TEST_F(DesktopTest, SettingsAreKeptFromOneRunToTheNext) {
    window.reset();
    RunProgramWindow([](ui::COvelinWindow& w) {
        auto type = [&w](int id, const QString& text) {
            auto* combo = qobject_cast<QComboBox*>(w.Control(id));
            WindowFixture::ReplaceText(combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(w.Control(id)), text);
        };
        type(c::PortBox, QStringLiteral("/tmp/ttyNotListed"));
        type(c::BaudBox, QStringLiteral("128000"));
        qobject_cast<QComboBox*>(w.Control(c::ParityBox))->setCurrentIndex(2);  // 偶校验
        type(c::DataBitsBox, QStringLiteral("7"));
        type(c::StopBitsBox, QStringLiteral("2"));
        QTest::mouseClick(w.Control(c::ChannelUdp), Qt::LeftButton);
        auto* ip = qobject_cast<ui::IpAddressEdit*>(w.Control(c::DestIp));
        const QString fields[] = {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("5")};
        for (int i = 0; i < 4; ++i) WindowFixture::ReplaceText(ip->Field(i), fields[i]);
        type(c::DestPort, QStringLiteral("5020"));
        type(c::WatchPort, QStringLiteral("5021"));
        type(c::ReplyTimeout, QStringLiteral("250"));
        QTest::mouseClick(w.Control(c::ModeLoop), Qt::LeftButton);
        type(c::RepeatCount, QStringLiteral("7"));
        type(c::RepeatDelay, QStringLiteral("40"));
        QTest::mouseClick(w.Control(c::ViewAsc), Qt::LeftButton);
        qobject_cast<QPlainTextEdit*>(w.Control(c::Message))->setPlainText(QStringLiteral("01 03\n00 01"));
    });
    const app::SettingsMap saved = ui::ReadSettingsFile(SettingsPath());
    ASSERT_FALSE(saved.empty());

    RunProgramWindow([](ui::COvelinWindow& w) {
        const app::COvelinDlg& logic = w.Logic();
        EXPECT_EQ(logic.channelType, app::kChannelUdp);
        EXPECT_EQ(logic.destIp, 0x0A000105u);
        EXPECT_EQ(logic.destPort, 5020);
        EXPECT_EQ(logic.watchPort, 5021);
        EXPECT_EQ(logic.replyTimeoutMs, 250u);
        EXPECT_EQ(logic.sendMode, 1);
        EXPECT_EQ(logic.repeatCount, 7u);
        EXPECT_EQ(logic.repeatDelayMs, 40u);
        EXPECT_EQ(logic.viewMode, 1);
        EXPECT_EQ(logic.messageText, "01 03\r\n00 01");
        const std::pair<int, std::string> combos[] = {{c::PortBox, "/tmp/ttyNotListed"},
                                                      {c::BaudBox, "128000"},
                                                      {c::ParityBox, "偶校验"},
                                                      {c::DataBitsBox, "7"},
                                                      {c::StopBitsBox, "2"}};
        for (const auto& [id, text] : combos) EXPECT_EQ(w.GetControlText(id), text) << id;
        EXPECT_EQ(qobject_cast<QComboBox*>(w.Control(c::ParityBox))->currentIndex(), 2);
        // The text not in the list stays typed text, the list as it was.
        EXPECT_EQ(qobject_cast<QComboBox*>(w.Control(c::PortBox))->findText(QStringLiteral("/tmp/ttyNotListed")), -1);
        // The controls show what the fields hold: the handlers ran.
        for (int id : {c::DestIp, c::DestPort, c::WatchPort, c::RepeatCount, c::RepeatDelay}) {
            EXPECT_TRUE(w.Control(id)->isVisible()) << id;
        }
        EXPECT_FALSE(w.Control(c::BaudBox)->isVisible());
        EXPECT_EQ(w.GetControlText(c::PortLabel), "目的IP");
        EXPECT_EQ(qobject_cast<QLineEdit*>(w.Control(c::RepeatCount))->text(), QStringLiteral("7"));
    });
    EXPECT_EQ(ui::ReadSettingsFile(SettingsPath()), saved);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DesktopTest, DamagedSettingsFallBackValueByValue) {
    // The good values of a damaged file are taken, each bad one leaves its
    // control at the default.
    WriteFile("[General]\nchannel=7\nmessage=AA BB\n"
              "[serial]\nbaud=9600, 19200\nport=/dev/ttyUSB7\n\x01\xff\xfe=\n"
              "[network]\ndestIp=300.1.2.3\ndestPort=12x\nwatchPort=99999999999\n"
              "[send]\ntimeoutMs=-5\ncount=\ndelayMs=20\nmode=2\n"
              "[view]\nmode=-1\n[[[\n");
    window->RestoreSettings(ui::ReadSettingsFile(SettingsPath()));
    const app::COvelinDlg& logic = window->Logic();
    EXPECT_EQ(logic.messageText, "AA BB");
    EXPECT_EQ(window->GetControlText(c::PortBox), "/dev/ttyUSB7");
    EXPECT_EQ(logic.repeatDelayMs, 20u);
    EXPECT_EQ(logic.channelType, app::kChannelSerial);
    EXPECT_EQ(window->GetControlText(c::BaudBox), "9600");
    EXPECT_EQ(logic.destIp, 0xC0A801B5u);
    EXPECT_EQ(logic.destPort, 11000);
    EXPECT_EQ(logic.watchPort, 12000);
    EXPECT_EQ(logic.replyTimeoutMs, 1000u);
    EXPECT_EQ(logic.repeatCount, 0u);
    EXPECT_EQ(logic.sendMode, 0);
    EXPECT_EQ(logic.viewMode, 0);
    EXPECT_TRUE(boxes.empty());

    // A file that is no settings file at all, and one that is not there.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919) & 0xFF));
    for (const bool present : {true, false}) {
        if (present) WriteFile(junk);
        if (!present) QFile::remove(SettingsPath());
        ui::COvelinWindow fresh;
        const app::SettingsMap defaults = fresh.CaptureSettings();
        fresh.RestoreSettings(ui::ReadSettingsFile(SettingsPath()));
        EXPECT_EQ(fresh.CaptureSettings(), defaults) << present;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DesktopTest, RestoreDefaultsGivesAFreshStartsSettings) {
    const app::SettingsMap fresh = window->CaptureSettings();
    Click(c::ChannelTcp);
    Click(c::ModeLoop);
    Click(c::ViewAsc);
    Type(c::RepeatCount, QStringLiteral("9"));
    Type(c::ReplyTimeout, QStringLiteral("70"));
    Type(c::DestPort, QStringLiteral("1"));
    TypeMessage(QStringLiteral("12 34"));
    window->SetIpAddress(c::DestIp, 0x7F000001);
    Get<QComboBox>(c::ParityBox)->setCurrentIndex(4);
    ASSERT_NE(window->CaptureSettings(), fresh);

    ChooseMenuItem(*window, QStringLiteral("恢复默认设置"));
    EXPECT_EQ(window->CaptureSettings(), fresh);
    const app::COvelinDlg& logic = window->Logic();
    EXPECT_EQ(logic.channelType, app::kChannelSerial);
    EXPECT_EQ(logic.sendMode, 0);
    EXPECT_EQ(logic.viewMode, 0);
    EXPECT_EQ(logic.replyTimeoutMs, 1000u);
    EXPECT_EQ(logic.repeatCount, 0u);
    EXPECT_EQ(logic.destPort, 11000);
    EXPECT_EQ(logic.destIp, 0xC0A801B5u);
    EXPECT_EQ(logic.messageText, "");
    EXPECT_EQ(window->GetControlText(c::ParityBox), "无校验");
    for (int id : {c::BaudBox, c::StopBitsLabel}) EXPECT_TRUE(window->Control(id)->isVisible()) << id;
    for (int id : {c::DestIp, c::RepeatCount, c::RepeatDelay}) EXPECT_FALSE(window->Control(id)->isVisible()) << id;
    EXPECT_TRUE(boxes.empty());
}

// Pairs of direct children that overlap (group boxes aside, which frame).
std::set<std::pair<QWidget*, QWidget*>> Overlaps(ui::COvelinWindow& window) {
    std::vector<QWidget*> shown;
    for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !qobject_cast<QGroupBox*>(child) && !qobject_cast<QMenu*>(child)) {
            shown.push_back(child);
        }
    }
    std::set<std::pair<QWidget*, QWidget*>> pairs;
    for (QWidget* a : shown) {
        for (QWidget* b : shown) {
            if (a < b && a->geometry().intersects(b->geometry())) pairs.insert({a, b});
        }
    }
    return pairs;
}

// Captions whose text is wider than the control shows.
std::vector<std::string> CutCaptions(ui::COvelinWindow& window) {
    std::vector<std::string> cut;
    for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        int needed = 0;
        QString text;
        if (auto* push = qobject_cast<QPushButton*>(child)) {
            text = push->text();
            needed = push->fontMetrics().horizontalAdvance(text) + 6;
        } else if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child)) {
            text = qobject_cast<QLabel*>(child) ? qobject_cast<QLabel*>(child)->text()
                                                : qobject_cast<QAbstractButton*>(child)->text();
            needed = child->sizeHint().width();
        }
        if (needed > child->width() || !window.rect().contains(child->geometry())) {
            cut.push_back(text.toStdString() + " needs " + std::to_string(needed) + " has " +
                          std::to_string(child->width()));
        }
    }
    return cut;
}

// Overlaps other than the one the template has: the IP address box lies
// over the baud rate's caption, which is never hidden.
std::vector<std::string> UnplannedOverlaps(ui::COvelinWindow& window) {
    std::vector<std::string> found;
    for (const auto& [a, b] : Overlaps(window)) {
        const bool planned = (a == window.Control(c::DestIp) && qobject_cast<QLabel*>(b)) ||
            (b == window.Control(c::DestIp) && qobject_cast<QLabel*>(a));
        if (!planned) found.push_back(a->accessibleName().toStdString() + " / " + b->accessibleName().toStdString());
    }
    return found;
}

// The layout tests also run at QT_SCALE_FACTOR 1.5 and 2 (tests/ui/CMakeLists.txt).
TEST_F(DesktopTest, LayoutGrowsWithTheWindowAndNeverShrinks) {
    const QSize designed = window->size();
    const QRect reply = window->Control(c::ReplyView)->geometry();
    const QRect message = window->Control(c::Message)->geometry();
    // The right-hand panel keeps its distance to the right edge.
    const int rightPanel[] = {c::About, c::Cancel, c::PortLabel, c::PortBox, c::StopBitsBox, c::DestIp};
    std::map<int, int> toEdge;
    for (int id : rightPanel) toEdge[id] = designed.width() - window->Control(id)->geometry().left();
    const QRect send = window->Control(c::Send)->geometry();
    const QRect stats = window->Control(c::Stats)->geometry();
    const QRect statsLabel = window->Control(c::StatsLabel)->geometry();

    window->resize(designed + QSize(300, 200));
    ASSERT_TRUE(WaitFor([&] { return window->size() == designed + QSize(300, 200); }));
    EXPECT_EQ(window->Control(c::ReplyView)->geometry(), reply.adjusted(0, 0, 300, 200));
    EXPECT_EQ(window->Control(c::Message)->geometry(), message.adjusted(0, 0, 300, 0));
    EXPECT_EQ(window->Control(c::Send)->geometry(), send);
    // The statistics row stays under the reply view and takes the width.
    EXPECT_EQ(window->Control(c::Stats)->geometry(), stats.adjusted(0, 200, 300, 200));
    EXPECT_EQ(window->Control(c::StatsLabel)->geometry(), statsLabel.translated(0, 200));
    for (int id : rightPanel) EXPECT_EQ(window->width() - window->Control(id)->geometry().left(), toEdge[id]) << id;
    EXPECT_EQ(UnplannedOverlaps(*window), std::vector<std::string>());
    EXPECT_EQ(CutCaptions(*window), std::vector<std::string>());

    window->resize(designed - QSize(100, 100));
    EXPECT_EQ(window->minimumSize(), designed);
    EXPECT_EQ(window->size(), designed);
}

TEST_F(DesktopTest, LayoutFitsEveryCaptionInBothLanguages) {
    for (const bool english : {false, true}) {
        if (english) ChooseMenuItem(*window, QStringLiteral("English / 中文"));
        for (int channel : {c::ChannelSerial, c::ChannelUdp, c::ChannelTcp}) {
            Click(channel);
            for (int mode : {c::ModeLoop, c::ModeSingle}) {
                Click(mode);
                EXPECT_EQ(CutCaptions(*window), std::vector<std::string>()) << english << " " << channel;
                EXPECT_EQ(UnplannedOverlaps(*window), std::vector<std::string>()) << english << " " << channel;
            }
        }
    }
}

TEST_F(DesktopTest, EnglishShowsNoChineseAndChineseComesBackExactly) {
    std::vector<std::string> captions;
    platform::SetMessageBoxPresenter([&](const std::string& text, const std::string& caption, platform::BoxIcon) {
        boxes.push_back(text);
        captions.push_back(caption);
    });
    Get<QComboBox>(c::BaudBox)->lineEdit()->setText(QStringLiteral("128000"));  // typed, kept in both
    Click(c::ChannelTcp);  // the logic's captions "连接", then "监控"
    Click(c::ChannelSerial);
    const auto chinese = WindowTexts(*window);

    ChooseMenuItem(*window, QStringLiteral("English / 中文"));
    ASSERT_EQ(l10n::CurrentLanguage(), l10n::Language::English);
    // The logic's own texts, as it sets them through the host.
    window->SetControlText(c::Send, "停止");
    EXPECT_EQ(Get<QPushButton>(c::Send)->text(), QStringLiteral("Stop"));
    EXPECT_EQ(window->GetControlText(c::Send), "停止");
    window->SetControlText(c::Send, "发送");
    EXPECT_EQ(window->GetControlText(c::ParityBox), "无校验");  // what the serial address needs
    Click(c::ChannelTcp);
    EXPECT_EQ(Get<QAbstractButton>(c::Listen)->text(), QStringLiteral("Link"));
    EXPECT_EQ(window->GetControlText(c::Listen), "连接");
    Click(c::ChannelSerial);

    std::map<std::string, QString> english = WindowTexts(*window);
    for (const auto& [where, text] : english) {
        if (text == QStringLiteral("English / 中文")) continue;  // readable in either language
        EXPECT_FALSE(HasChinese(text)) << where << ": " << text.toStdString();
    }
    EXPECT_EQ(english.size(), chinese.size());

    // The message boxes: an odd length, a pair that is not hex, a malformed number.
    for (const QString& message : {QStringLiteral("123"), QStringLiteral("GG")}) {
        TypeMessage(message);
        Click(c::Tidy);
    }
    Type(c::ReplyTimeout, QStringLiteral("1o0"));
    Click(c::ModeSingle);  // reads the controls
    Type(c::ReplyTimeout, QStringLiteral("1000"));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1], "\"GG\" is not a hex byte.");
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_FALSE(HasChinese(QString::fromStdString(boxes[i]))) << boxes[i];
        EXPECT_FALSE(HasChinese(QString::fromStdString(captions[i]))) << captions[i];
    }

    // The About box.
    QStringList aboutTexts;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        aboutTexts << box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) aboutTexts << label->text() << label->accessibleName();
        for (QPushButton* button : box->findChildren<QPushButton*>()) aboutTexts << button->text();
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("ctl1")), Qt::LeftButton);
    });
    ChooseMenuItem(*window, QStringLiteral("&About Ovelin..."));
    ASSERT_GE(aboutTexts.size(), 5);
    for (const QString& text : aboutTexts) EXPECT_FALSE(HasChinese(text)) << text.toStdString();

    TypeMessage(QString());
    ChooseMenuItem(*window, QStringLiteral("English / 中文"));
    EXPECT_EQ(l10n::CurrentLanguage(), l10n::Language::Chinese);
    const auto back = WindowTexts(*window);
    EXPECT_EQ(back.size(), chinese.size());
    for (const auto& [where, text] : chinese) {
        const auto found = back.find(where);
        ASSERT_NE(found, back.end()) << where;
        EXPECT_EQ(found->second.toStdString(), text.toStdString()) << where;
    }
}

// Qt's own texts (the reply view's menu, a box's buttons) follow the
// language: Chinese from the system's Qt translations, English when
// English is chosen.
TEST_F(DesktopTest, ToolkitTextsFollowTheLanguage) {
    l10n::UseLanguage(l10n::Language::Chinese);  // as the program starts
    const auto toolkitTexts = [&] {
        QStringList texts;
        auto* view = qobject_cast<QPlainTextEdit*>(window->Control(c::ReplyView));
        if (view == nullptr) return texts;
        QMenu* menu = view->createStandardContextMenu();
        for (QAction* action : menu->actions()) texts << action->text().section(u'\t', 0, 0);  // without the shortcut
        delete menu;
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        texts << buttons.button(QDialogButtonBox::Ok)->text() << buttons.button(QDialogButtonBox::Cancel)->text();
        return texts;
    };
    const QStringList chinese = toolkitTexts();
    EXPECT_TRUE(chinese.contains(QStringLiteral("全选"))) << chinese.join(u'|').toStdString();
    EXPECT_TRUE(chinese.contains(QStringLiteral("确定"))) << chinese.join(u'|').toStdString();

    ChooseMenuItem(*window, QStringLiteral("English / 中文"));
    const QStringList english = toolkitTexts();
    EXPECT_TRUE(english.contains(QStringLiteral("Select All"))) << english.join(u'|').toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("OK"))) << english.join(u'|').toStdString();
    for (const QString& text : english) EXPECT_FALSE(HasChinese(text)) << text.toStdString();

    ChooseMenuItem(*window, QStringLiteral("English / 中文"));
    EXPECT_EQ(toolkitTexts(), chinese);
}

TEST_F(DesktopTest, LanguageChosenInTheMenuIsRemembered) {
    window.reset();
    RunProgramWindow([](ui::COvelinWindow& w) { ChooseMenuItem(w, QStringLiteral("English / 中文")); });
    EXPECT_EQ(ui::ReadSettingsFile(SettingsPath()).at(ui::kLanguageKey), "en");
}

// The program itself: --lang picks the command line's language too.
TEST(CommandLine, HelpInTheChosenLanguageAndAWrongLanguageRefused) {
    const QString program = QStringLiteral(OVELIN_BINARY_DIR "/src/ui/ovelin");
    QTemporaryDir config;
    auto run = [&](const QStringList& arguments, int& exitCode) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(20000));
        exitCode = process.exitCode();
        return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    };
    int exitCode = -1;
    const QString chinese = run({QStringLiteral("--help")}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(chinese.contains(QStringLiteral("串口与网络报文收发测试工具"))) << chinese.toStdString();
    const QString english = run({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--help")}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(english.contains(QStringLiteral("--lang"))) << english.toStdString();
    EXPECT_FALSE(HasChinese(english)) << english.toStdString();
    const QString wrong = run({QStringLiteral("--lang"), QStringLiteral("fr")}, exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(wrong.contains(QStringLiteral("fr"))) << wrong.toStdString();
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
