// The window as a desktop application: settings kept between runs, a window
// that can be made larger, and English on request.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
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
#include "support/Files.h"
#include "support/WindowFixture.h"
#include "ui/IpAddressEdit.h"
#include "ui/MessageBoxes.h"
#include "ui/OvelinApp.h"
#include "ui/OvelinWindow.h"
#include "ui/PathLineEdit.h"
#include "ui/SettingsFile.h"
#include "ui/StretchLayout.h"

namespace {

namespace c = app::ctl;
using testsupport::MenuAction;
using testsupport::WindowFixture;

// True for any code point from U+3000 to U+9FFF (CJK punctuation through the unified ideographs)
// or from U+FF00 to U+FFEF (half- and full-width forms). Such a character in an English text means
// a translation was missed.
bool HasChinese(const QString& text) {
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

// Chooses a context menu item as a user would.
void ChooseMenuItem(ui::COvelinWindow& window, const QString& text) {
    // The built menu belongs to the caller and is deleted after use. trigger() runs the item's
    // handler without showing the menu, unlike ChooseMenuItemByKeys. A missing item fails the test
    // and returns from this helper only.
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
    // Two snapshots are compared key by key, so keys must be unique and repeatable. Each widget's
    // key joins its class name, its position in findChildren order and its object name, which
    // keeps keys distinct even when object names are empty.
    std::map<std::string, QString> texts;
    texts["title"] = window.windowTitle();
    int n = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const std::string at = widget->metaObject()->className() + std::string(" ") + std::to_string(n++) + " " +
            widget->objectName().toStdString();
        texts[at + " name"] = widget->accessibleName();
        // A widget that is no label, button, group box or combo box contributes only its
        // accessible name.
        if (auto* label = qobject_cast<QLabel*>(widget)) texts[at] = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts[at] = button->text();
        if (auto* box = qobject_cast<QGroupBox*>(widget)) texts[at] = box->title();
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            texts[at] = combo->currentText();
            for (int i = 0; i < combo->count(); ++i) texts[at + " item " + std::to_string(i)] = combo->itemText(i);
        }
    }
    // Menu items are keyed by position, so a menu that gains or loses an item changes the map's
    // size.
    QMenu* menu = window.BuildContextMenu();
    for (int i = 0; i < menu->actions().size(); ++i) texts["menu " + std::to_string(i)] = menu->actions()[i]->text();
    delete menu;
    return texts;
}

// Settings go to a fresh temporary directory per test. TearDown puts the language back to Chinese
// after the window is gone, so a test that switched to English does not leave later tests in
// English.
class DesktopTest : public WindowFixture {
protected:
    void TearDown() override {
        WindowFixture::TearDown();
        l10n::UseLanguage(l10n::Language::Chinese);
    }
    QString SettingsPath() const { return dir.filePath(QStringLiteral("ovelin/ovelin.conf")); }
    // The ovelin subdirectory is made first, because a fresh temporary directory lacks it. A
    // failed ASSERT returns from this helper only.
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
        RunProgramWindow(ui::ReadSettingsFile(SettingsPath()), drive);
    }
    void RunProgramWindow(const ui::StoredSettings& stored, const std::function<void(ui::COvelinWindow&)>& drive) {
        bool driven = false;
        // The zero timer fires only once RunMainWindow's modal loop is running, so the program's
        // window already exists and is shown. If several visible windows were found, the last
        // would be driven; the tests that call this reset the fixture's own window first.
        QTimer::singleShot(0, [&] {
            ui::COvelinWindow* shown = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<ui::COvelinWindow*>(widget); candidate && candidate->isVisible()) {
                    shown = candidate;
                }
            }
            ASSERT_NE(shown, nullptr);
            drive(*shown);
            // driven is set only after drive returns, so a failed ASSERT in the search above also
            // shows up as "not driven".
            driven = true;
            // Clicking "退出" ends the modal run, which is when the program saves its settings.
            QTest::mouseClick(shown->Control(c::Cancel), Qt::LeftButton);
        });
        ui::RunMainWindow(stored);
        EXPECT_TRUE(driven);
    }

    QTemporaryDir dir;
};

// What a user sets, and what the next run must show for it.
struct Remembered {
    // A control's id, paired with the text typed into its edit.
    int id;
    QString typed;  // into the control's edit
};

TEST_F(DesktopTest, SettingsAreKeptFromOneRunToTheNext) {
    // The fixture's own window is dropped so that only the program's window is visible to
    // RunProgramWindow's search.
    window.reset();
    RunProgramWindow([](ui::COvelinWindow& w) {
        // Same as WindowFixture::Type, but acting on the window passed in rather than the
        // fixture's `window`.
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
        // The IP address is typed field by field, as a user tabs through its four edits.
        for (int i = 0; i < 4; ++i) WindowFixture::ReplaceText(ip->Field(i), fields[i]);
        type(c::DestPort, QStringLiteral("5020"));
        type(c::WatchPort, QStringLiteral("5021"));
        type(c::ReplyTimeout, QStringLiteral("250"));
        QTest::mouseClick(w.Control(c::ModeLoop), Qt::LeftButton);
        type(c::RepeatCount, QStringLiteral("7"));
        type(c::RepeatDelay, QStringLiteral("40"));
        QTest::mouseClick(w.Control(c::ViewAsc), Qt::LeftButton);
        // The message is set with a bare newline; the next run reads it back as "\r\n".
        qobject_cast<QPlainTextEdit*>(w.Control(c::Message))->setPlainText(QStringLiteral("01 03\n00 01"));
    });
    const app::SettingsMap saved = ui::ReadSettingsFile(SettingsPath()).values;
    ASSERT_FALSE(saved.empty());
    // Index 2 is stored as the letter "E", not its caption, so a file written in one language
    // reads in the other.
    EXPECT_EQ(saved.at("serial/parity"), "E");  // in no language

    RunProgramWindow([](ui::COvelinWindow& w) {
        const app::COvelinDlg& logic = w.Logic();
        EXPECT_EQ(logic.channelType, app::kChannelUdp);
        EXPECT_EQ(logic.destIp, 0x0A000105u);
        EXPECT_EQ(logic.destPort, 5020);
        EXPECT_EQ(logic.watchPort, 5021);
        EXPECT_EQ(logic.replyTimeoutMs, 250u);
        // ModeLoop gives sendMode 1 and ViewAsc gives viewMode 1.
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
            // With the UDP channel restored, the network fields show, the baud box hides and the
            // port caption reads "目的IP". This proves the channel handlers ran on restore, not just
            // the field assignments.
            EXPECT_TRUE(w.Control(id)->isVisible()) << id;
        }
        EXPECT_FALSE(w.Control(c::BaudBox)->isVisible());
        EXPECT_EQ(w.GetControlText(c::PortLabel), "目的IP");
        EXPECT_EQ(qobject_cast<QLineEdit*>(w.Control(c::RepeatCount))->text(), QStringLiteral("7"));
    });
    // The second run saves exactly what it read: restoring and saving again changes nothing.
    EXPECT_EQ(ui::ReadSettingsFile(SettingsPath()).values, saved);
    EXPECT_TRUE(boxes.empty());
}

// The file keeps the parity by its letter, whatever language the window
// speaks, and still reads the names that files written before hold.
TEST_F(DesktopTest, ParityIsKeptByItsLetterAndOldNamesStillRead) {
    for (const bool english : {false, true}) {
        if (english) ChooseMenuItem(*window, QStringLiteral("English / 中文"));
        // Index 4 is stored as "M" in both languages.
        Get<QComboBox>(c::ParityBox)->setCurrentIndex(4);
        EXPECT_EQ(window->CaptureSettings().at("serial/parity"), "M") << english;
    }
    // Letters and old Chinese names both select the same indexes: "O" gives 1, "偶校验" gives 2, "S"
    // gives 3, "无校验" gives 0.
    const std::pair<const char*, int> stored[] = {{"O", 1}, {"偶校验", 2}, {"S", 3}, {"无校验", 0}};
    for (const auto& [text, index] : stored) {
        window->RestoreSettings({{"serial/parity", text}});
        EXPECT_EQ(Get<QComboBox>(c::ParityBox)->currentIndex(), index) << text;
    }
    // A text the box does not list stays as typed, in the file too.
    window->RestoreSettings({{"serial/parity", "X"}});
    EXPECT_EQ(window->GetControlText(c::ParityBox), "X");
    EXPECT_EQ(window->CaptureSettings().at("serial/parity"), "X");
}

TEST_F(DesktopTest, DamagedSettingsFallBackValueByValue) {
    // The good values of a damaged file are taken, each bad one leaves its
    // control at the default.
    WriteFile("[General]\nchannel=7\nmessage=AA BB\n"
              "[serial]\nbaud=9600, 19200\nport=/dev/ttyUSB7\n\x01\xff\xfe=\n"
              "[network]\ndestIp=300.1.2.3\ndestPort=12x\nwatchPort=99999999999\n"
              "[send]\ntimeoutMs=-5\ncount=\ndelayMs=20\nmode=2\n"
              "[view]\nmode=-1\n[[[\n");
    // Each bad value leaves its own control at the default and does not stop the rest. channel=7
    // falls back to serial. 300 in the IP, "12x", the overlong watch port, -5, an empty count,
    // send mode 2 and view mode -1 all give defaults. A key of non-UTF-8 bytes and a "[[[" line
    // are ignored. message, port and delayMs are taken.
    window->RestoreSettings(ui::ReadSettingsFile(SettingsPath()).values);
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
    // 4096 bytes of fixed, non-text junk, the same on every run.
    for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919) & 0xFF));
    for (const bool present : {true, false}) {
        // In the first round the file holds junk; in the second there is no file.
        if (present) WriteFile(junk);
        if (!present) QFile::remove(SettingsPath());
        // The fresh window is never shown. What it captures before restoring serves as the
        // defaults to compare with.
        ui::COvelinWindow fresh;
        const app::SettingsMap defaults = fresh.CaptureSettings();
        fresh.RestoreSettings(ui::ReadSettingsFile(SettingsPath()).values);
        EXPECT_EQ(fresh.CaptureSettings(), defaults) << present;
    }
    EXPECT_TRUE(boxes.empty());
}

// Answers the question box that the next step opens, by its keys: Esc for
// no, Space on "是" for yes. `seen` receives its text.
void AnswerNextQuestion(bool yes, QString& seen) {
    // The zero timer fires inside the event loop of the box that the caller's next step opens, so
    // activeModalWidget is that box. If no box is there, the ASSERT ends the lambda and `seen`
    // keeps its old text.
    QTimer::singleShot(0, [yes, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->text();
        if (!yes) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            // Space presses the focused "是" button. Esc answers no, through the box's escape
            // button.
            if (button->text() == QStringLiteral("是")) QTest::keyClick(button, Qt::Key_Space);
        }
    });
}

// "恢复默认设置" would wipe the message and the port at once: it asks
// first, by default no; nothing changed, nothing to ask.
TEST_F(DesktopTest, RestoreDefaultsAsksAndThenGivesAFreshStartsSettings) {
    const app::SettingsMap fresh = window->CaptureSettings();
    // With nothing changed, restoring defaults must not ask. A box that does appear fails the test
    // and is closed, so the test does not hang waiting on it.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "nothing to lose, yet asked";
            box->close();
        }
    });
    // Shift+F10 needs a focused widget to open the context menu from.
    window->Control(c::Send)->setFocus();
    ASSERT_TRUE(testsupport::ChooseMenuItemByKeys(QStringLiteral("恢复默认设置")));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->CaptureSettings(), fresh);

    Click(c::ChannelTcp);
    Click(c::ModeLoop);
    Click(c::ViewAsc);
    Type(c::RepeatCount, QStringLiteral("9"));
    Type(c::ReplyTimeout, QStringLiteral("70"));
    Type(c::DestPort, QStringLiteral("1"));
    TypeMessage(QStringLiteral("12 34"));
    window->SetIpAddress(c::DestIp, 0x7F000001);
    Get<QComboBox>(c::ParityBox)->setCurrentIndex(4);
    // At least one setting differs from the fresh ones, so the next restore has something to lose
    // and must ask.
    ASSERT_NE(window->CaptureSettings(), fresh);
    const app::SettingsMap changed = window->CaptureSettings();

    QString question;
    AnswerNextQuestion(false, question);
    window->Control(c::Send)->setFocus();
    ASSERT_TRUE(testsupport::ChooseMenuItemByKeys(QStringLiteral("恢复默认设置")));
    // The question names the message ("报文内容") as what would be lost.
    EXPECT_TRUE(question.contains(QStringLiteral("报文内容"))) << question.toStdString();
    EXPECT_EQ(window->CaptureSettings(), changed) << "declined: everything as it was";

    AnswerNextQuestion(true, question);
    ASSERT_TRUE(testsupport::ChooseMenuItemByKeys(QStringLiteral("恢复默认设置")));
    EXPECT_EQ(window->CaptureSettings(), fresh);
    // Every field is back at its default: the serial channel, single send, hex view, a 1000 ms
    // timeout, count 0, the default destination and an empty message.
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
    // The serial controls show and the network and loop controls hide, so restoring defaults also
    // ran the handlers.
    for (int id : {c::BaudBox, c::StopBitsLabel}) EXPECT_TRUE(window->Control(id)->isVisible()) << id;
    for (int id : {c::DestIp, c::RepeatCount, c::RepeatDelay}) EXPECT_FALSE(window->Control(id)->isVisible()) << id;
    EXPECT_TRUE(boxes.empty());
}

// Pairs of direct children that overlap (group boxes aside, which frame).
std::set<std::pair<QWidget*, QWidget*>> Overlaps(ui::COvelinWindow& window) {
    // Only visible direct children are compared. Group boxes are left out because they frame other
    // controls by design, and menus because they are pop-ups.
    std::vector<QWidget*> shown;
    for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !qobject_cast<QGroupBox*>(child) && !qobject_cast<QMenu*>(child)) {
            shown.push_back(child);
        }
    }
    std::set<std::pair<QWidget*, QWidget*>> pairs;
    for (QWidget* a : shown) {
        for (QWidget* b : shown) {
            // a < b compares pointers, so each overlapping pair is listed once and a widget is
            // never paired with itself.
            if (a < b && a->geometry().intersects(b->geometry())) pairs.insert({a, b});
        }
    }
    return pairs;
}

// Captions whose text is wider than the control shows.
std::vector<std::string> CutCaptions(ui::COvelinWindow& window) {
    // A push button needs its text's advance plus 6 px. Labels and other buttons need their size
    // hint's width. Any other child keeps needed 0 and is reported only if it reaches outside the
    // window.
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
        // The one allowed overlap is the IP box over any label; the pair is reported by accessible
        // names.
        const bool planned = (a == window.Control(c::DestIp) && qobject_cast<QLabel*>(b)) ||
            (b == window.Control(c::DestIp) && qobject_cast<QLabel*>(a));
        if (!planned) found.push_back(a->accessibleName().toStdString() + " / " + b->accessibleName().toStdString());
    }
    return found;
}

// The layout tests also run at QT_SCALE_FACTOR 1.5 and 2 (tests/ui/CMakeLists.txt).
TEST_F(DesktopTest, LayoutGrowsWithTheWindowAndNeverShrinks) {
    // The layout is measured at its designed size first, so each later geometry can be checked
    // against it.
    const QSize designed = window->size();
    const QRect reply = window->Control(c::ReplyView)->geometry();
    const QRect message = window->Control(c::Message)->geometry();
    // "关于" and "退出" keep their distance to the right edge; under them the
    // configuration panel does too and takes its share of the extra width
    // from the message box: its fields grow, its captions move with it.
    const int panelShare = ui::CStretchLayout::PanelShare(300);
    EXPECT_GE(panelShare, 100);
    std::map<int, QRect> right;
    for (int id :
         {c::About, c::Cancel, c::PortLabel, c::StopBitsLabel, c::PortBox, c::StopBitsBox, c::DestIp, c::DestPort}) {
        right[id] = window->Control(id)->geometry();
    }
    const QRect send = window->Control(c::Send)->geometry();
    const QRect stats = window->Control(c::Stats)->geometry();
    const QRect statsLabel = window->Control(c::StatsLabel)->geometry();

    // Resizing may take effect only after events are processed, so the test waits until the new
    // size is reached.
    window->resize(designed + QSize(300, 200));
    ASSERT_TRUE(WaitFor([&] { return window->size() == designed + QSize(300, 200); }));
    // The reply view takes all the extra width and height. The message box takes the width the
    // panel leaves: with a share of 150, it grows by 150.
    EXPECT_EQ(window->Control(c::ReplyView)->geometry(), reply.adjusted(0, 0, 300, 200));
    EXPECT_EQ(window->Control(c::Message)->geometry(), message.adjusted(0, 0, 300 - panelShare, 0));
    EXPECT_EQ(window->Control(c::Send)->geometry(), send);
    // The statistics row stays under the reply view and takes the width.
    EXPECT_EQ(window->Control(c::Stats)->geometry(), stats.adjusted(0, 200, 300, 200));
    EXPECT_EQ(window->Control(c::StatsLabel)->geometry(), statsLabel.translated(0, 200));
    // "关于" and "退出" move by the full 300 px, keeping their distance to the right edge.
    for (int id : {c::About, c::Cancel}) EXPECT_EQ(window->Control(id)->geometry(), right[id].translated(300, 0));
    // Captions move by the width the message box took, so they stay at the panel's left side.
    for (int id : {c::PortLabel, c::StopBitsLabel}) {
        EXPECT_EQ(window->Control(id)->geometry(), right[id].translated(300 - panelShare, 0)) << id;
    }
    // The fields' left edges move with the captions and their right edges by 300, so each field
    // widens by panelShare.
    for (int id : {c::PortBox, c::StopBitsBox, c::DestIp, c::DestPort}) {
        EXPECT_EQ(window->Control(id)->geometry(), right[id].adjusted(300 - panelShare, 0, 300, 0)) << id;
    }
    EXPECT_EQ(UnplannedOverlaps(*window), std::vector<std::string>());
    EXPECT_EQ(CutCaptions(*window), std::vector<std::string>());

    // Shrinking below the designed size is refused; the minimum size is the designed size.
    window->resize(designed - QSize(100, 100));
    EXPECT_EQ(window->minimumSize(), designed);
    EXPECT_EQ(window->size(), designed);
}

// A long path in the port box shows its device name, its middle left out;
// the box holds, and its user edits, the whole path.
TEST_F(DesktopTest, PortBoxShowsTheDeviceNameOfALongPath) {
    auto* port = Get<QComboBox>(c::PortBox);
    auto* edit = qobject_cast<ui::PathLineEdit*>(port->lineEdit());
    ASSERT_NE(edit, nullptr);
    const QString name = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    const QString path = QStringLiteral("/dev/serial/by-id/") + name;
    const QFontMetrics metrics = edit->fontMetrics();
    // Wide enough for the name and a part of the start, too narrow for all.
    const int wanted =
        (metrics.horizontalAdvance(QStringLiteral("/dev/…/") + name) + metrics.horizontalAdvance(path)) / 2 + 8;
    const int extra = wanted - edit->width();
    // The panel gets about half of any extra width, so the window grows by twice the gap. The wait
    // accepts one pixel short, to allow for rounding.
    window->resize(window->size() + QSize(2 * extra, 0));  // the panel takes half
    ASSERT_TRUE(WaitFor([&] { return edit->width() >= wanted - 1; }));
    // This guards the premise: the whole path must still be too wide, or no elision would be
    // tested.
    ASSERT_LT(edit->width(), metrics.horizontalAdvance(path));

    Type(c::PortBox, path);
    // Only an edit without focus shows the shortened path, so focus is moved away and the test
    // waits for it to leave.
    window->Control(c::Send)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return !edit->hasFocus(); }));
    const QString shown = edit->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/dev/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…/") + name)) << shown.toStdString();
    EXPECT_LT(metrics.horizontalAdvance(shown), edit->width());
    // The shortening is display only: the control's text and its tooltip keep the whole path.
    EXPECT_EQ(window->GetControlText(c::PortBox), path.toStdString());
    EXPECT_EQ(port->toolTip(), path);

    // The README's pty link shows whole; the path in full while edited.
    Type(c::PortBox, QStringLiteral("/tmp/ttyOvelinA"));
    window->Control(c::Send)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return !edit->hasFocus(); }));
    EXPECT_EQ(edit->ShownText(), QStringLiteral("/tmp/ttyOvelinA"));
    Type(c::PortBox, path);
    // Type gives the edit focus, and while focused it shows the whole path.
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->ShownText(), path);

    // However narrow: the name, shortened in its middle if it must be.
    const int nameWidth = metrics.horizontalAdvance(QStringLiteral("…/") + name);
    // At exactly the path's own width, nothing is left out.
    EXPECT_EQ(ui::ElidePath(path, metrics, metrics.horizontalAdvance(path)), path);
    // Room for "/dev" and "…/" plus the name gives a start from the root and the whole device
    // name.
    const QString narrow = ui::ElidePath(path, metrics, nameWidth + metrics.horizontalAdvance(QStringLiteral("/dev")));
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("/")) && narrow.endsWith(QStringLiteral("…/") + name))
        << narrow.toStdString();
    // At half the name's width even the name is cut in its middle, keeping its "usb-" start and
    // "port0" end.
    const QString tiny = ui::ElidePath(path, metrics, nameWidth / 2);
    EXPECT_TRUE(tiny.startsWith(QStringLiteral("usb-")) && tiny.endsWith(QStringLiteral("port0")) &&
                tiny.contains(QStringLiteral("…")))
        << tiny.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(tiny), nameWidth / 2);
}

TEST_F(DesktopTest, LayoutFitsEveryCaptionInBothLanguages) {
    // Every language, channel and send mode is checked, since each combination shows and names
    // different captions.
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
    // This presenter also records each box's caption, so captions can be checked for Chinese along
    // with the texts.
    ui::SetMessageBoxPresenter([&](const std::string& text, const std::string& caption, app::BoxIcon) {
        boxes.push_back(text);
        captions.push_back(caption);
    });
    // A typed rate that is not a list item must survive both language switches.
    Get<QComboBox>(c::BaudBox)->lineEdit()->setText(QStringLiteral("128000"));  // typed, kept in both
    // Switching to TCP and back makes the logic set its own captions through the host, so the
    // Chinese snapshot includes texts the logic wrote.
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
        // The language switch item reads the same in both languages and holds Chinese by design.
        if (text == QStringLiteral("English / 中文")) continue;  // readable in either language
        EXPECT_FALSE(HasChinese(text)) << where << ": " << text.toStdString();
    }
    // Translation must not add or remove any shown text, so both snapshots have the same keys.
    EXPECT_EQ(english.size(), chinese.size());

    // The message boxes: an odd length, a pair that is not hex, a malformed number.
    for (const QString& message : {QStringLiteral("123"), QStringLiteral("GG")}) {
        TypeMessage(message);
        Click(c::Tidy);
    }
    Type(c::ReplyTimeout, QStringLiteral("1o0"));
    // Reading the controls finds "1o0" malformed, which raises the third box; 1000 is then put
    // back.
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
    // The zero timer fires inside the About box's modal loop. It collects the title, every label's
    // text and accessible name and every button's text, then clicks the button named "ctl1" to
    // close the box.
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
    // Switching back must restore every text exactly, key by key, including texts set by the logic
    // and the typed baud rate.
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
    // The language is set as the program sets it at start, so Qt's own texts come from the
    // system's Chinese translations.
    l10n::UseLanguage(l10n::Language::Chinese);  // as the program starts
    const auto toolkitTexts = [&] {
        QStringList texts;
        auto* view = qobject_cast<QPlainTextEdit*>(window->Control(c::ReplyView));
        if (view == nullptr) return texts;
        QMenu* menu = view->createStandardContextMenu();
        // section drops the shortcut after the tab: "Select All\tCtrl+A" gives "Select All".
        for (QAction* action : menu->actions()) texts << action->text().section(u'\t', 0, 0);  // without the shortcut
        delete menu;
        // A fresh button box shows which language Qt's standard buttons are in now.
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
    // Switching back gives exactly the first list, order included.
    EXPECT_EQ(toolkitTexts(), chinese);
}

TEST_F(DesktopTest, LanguageChosenInTheMenuIsRemembered) {
    window.reset();
    RunProgramWindow([](ui::COvelinWindow& w) { ChooseMenuItem(w, QStringLiteral("English / 中文")); });
    // The chosen language is saved as "en" under kLanguageKey.
    EXPECT_EQ(ui::ReadSettingsFile(SettingsPath()).values.at(ui::kLanguageKey), "en");
}

// Files written by earlier versions through QSettings read the same, and
// QSettings reads what the window writes: values with quotes, separators,
// blanks at either end, escapes, line breaks, control bytes, '@' and UTF-8.
TEST(SettingsText, ReadsAndWritesWhatQSettingsDoes) {
    using namespace std::string_literals;
    // The "s" suffix makes a std::string that keeps its embedded NUL, so that value is five bytes
    // long.
    const std::string values[] = {"",
                                  "plain",
                                  " lead",
                                  "trail ",
                                  "  both  ",
                                  "a,b",
                                  "a;b",
                                  "a=b",
                                  "\"q\"",
                                  "back\\slash",
                                  "01 03\r\n00 01",
                                  "@at",
                                  "@@x",
                                  "tab\tx",
                                  "\x01"
                                  "A\x1f"
                                  "0\x7f",
                                  "nul\0"
                                  "7"s,
                                  "中文 校验",
                                  "%41 [x] #h",
                                  "\\x41 end\\",
                                  "(1)@",
                                  "@Rect(1 2)x"};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.conf"));
    const auto all = [](std::string_view) { return true; };
    for (const std::string& value : values) {
        // The explicit size carries the NUL into the QString as well.
        const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        {
            QFile::remove(path);
            // Scoping the QSettings writes and closes the file before the program's parser reads
            // it.
            QSettings earlier(path, QSettings::IniFormat);
            earlier.setValue(QStringLiteral("message"), text);
            earlier.setValue(QStringLiteral("serial/port"), text);
            earlier.sync();
        }
        // `all` accepts every key, so the parser's key filter does not hide a mismatch.
        const app::SettingsMap read = ui::ParseSettingsText(testsupport::ReadFile(path.toStdString()), all);
        EXPECT_EQ(read, (app::SettingsMap{{"message", value}, {"serial/port", value}})) << value;

        QFile::remove(path);
        // The reverse direction: the program writes, and QSettings must read a QString equal to
        // the original.
        ASSERT_TRUE(ui::WriteSettingsFile(path, {{"message", value}, {"serial/port", value}}));
        const QSettings later(path, QSettings::IniFormat);
        EXPECT_EQ(later.value(QStringLiteral("message")).typeId(), QMetaType::QString) << value;
        EXPECT_EQ(later.value(QStringLiteral("message")).toString(), text) << value;
        EXPECT_EQ(later.value(QStringLiteral("serial/port")).toString(), text) << value;
    }

    // Hand-edited: comments, blanks, a lower-case section, a key given twice,
    // a list and typed values (left out), a value over two lines.
    const app::SettingsMap edited =
        ui::ParseSettingsText("; kept by hand\n  [general]\nchannel = 2 ; the TCP peer\nchannel=1\n"
                              "[serial]\nbaud=9600, 19200\nport=@Variant(\\0\\0\\0\\x7f)\nparity=@ByteArray(N)\n"
                              "dataBits=\"7\"\n\nstopBits=1\\\n5\n[view]\nmode=@String(1)\n",
                              all);
    // channel given twice keeps the later 1, and the "[general]" keys lose their section prefix.
    // The baud list and the @Variant and @ByteArray values are dropped. "7" loses its quotes, the
    // backslash-continued stopBits joins into "15", and @String(1) reads as "1".
    EXPECT_EQ(
        edited,
        (app::SettingsMap{{"channel", "1"}, {"serial/dataBits", "7"}, {"serial/stopBits", "15"}, {"view/mode", "1"}}));
}

// What a hostile or broken settings file costs: never a wait, never more than
// kLongestSettingsFile read, and the file left as it is. The window starts at
// once with its defaults and says once why its settings stay in memory.
TEST_F(DesktopTest, SettingsFilesThatAreNoneAreNeitherWaitedOnNorReplaced) {
    // The fixture's window is dropped so that only the program's window is driven.
    window.reset();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("ovelin"))));
    const std::string path = SettingsPath().toStdString();
    struct Case {
        const char* what;
        std::function<bool()> make;
        ui::SettingsTrouble trouble;
        const char* said;
    };
    // A FIFO would block a reader, and a directory or a link to a device is no file. The 10 MB
    // file is larger than a settings file may be read.
    const Case cases[] = {
        {"a FIFO", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, ui::SettingsTrouble::NotRegular, "不是普通文件"},
        {"a directory", [&] { return ::mkdir(path.c_str(), 0700) == 0; }, ui::SettingsTrouble::NotRegular,
         "不是普通文件"},
        {"a link to a device", [&] { return ::symlink("/dev/null", path.c_str()) == 0; },
         ui::SettingsTrouble::NotRegular, "不是普通文件"},
        {"a 10 MB message",
         [&] {
             WriteFile("[General]\nmessage=" + QByteArray(10 * 1024 * 1024, '5') + "\n");
             return true;
         },
         ui::SettingsTrouble::TooLarge, "字节，没有读取"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's file, link or directory is removed first, because the next case's
        // mkfifo, mkdir or symlink would fail over it.
        QFile::remove(SettingsPath());
        ::rmdir(path.c_str());
        ASSERT_TRUE(c.make());
        struct stat before { };
        // lstat looks at the entry itself, so for the link its own inode and mode are compared,
        // not the device's.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        boxes.clear();

        // The timing covers the read and a whole program run, exit and save included.
        QElapsedTimer clock;
        clock.start();
        const ui::StoredSettings stored = ui::ReadSettingsFile(SettingsPath());
        EXPECT_EQ(stored.trouble, c.trouble);
        EXPECT_TRUE(stored.values.empty());
        RunProgramWindow(stored, [](ui::COvelinWindow& w) {
            EXPECT_EQ(w.GetControlText(c::Message), "");
            // A message is typed so that the exit has something new to save; the file must still
            // be left alone.
            qobject_cast<QPlainTextEdit*>(w.Control(c::Message))->setPlainText(QStringLiteral("01 02"));
        });
        EXPECT_LT(clock.elapsed(), 5000) << "a start and an end without waiting on the file";
        ASSERT_EQ(boxes.size(), 1u);
        // The one box names the path, the reason and that settings stay only in memory.
        EXPECT_NE(boxes[0].find(path), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(c.said), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("只保存在内存中"), std::string::npos) << boxes[0];

        struct stat after { };
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // The same inode, mode, size and modification time prove the file was neither replaced nor
        // written.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    ::unlink(path.c_str());
    ::rmdir(path.c_str());
}

// Each value is capped as its control caps it, read or written; only the
// keys the window knows are kept, however many the file has.
TEST_F(DesktopTest, SettingsValuesAreCappedAndUnknownKeysCostNothing) {
    std::string longestMessage;
    while (longestMessage.size() < app::kLongestMessageText) longestMessage += "01 ";
    // The trailing space becomes '2', so the message ends in a digit.
    longestMessage.back() = '2';
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over);
        // "/dev/" is 5 characters, so the port comes to exactly kLongestOtherText, or one more
        // when over; the message likewise gains one character.
        QByteArray file = "[General]\nmessage=" + QByteArray::fromStdString(longestMessage) + (over ? "3" : "") +
            "\n[serial]\nbaud=19200\nport=/dev/" +
            QByteArray(static_cast<int>(app::kLongestOtherText) - 5 + over, 'p') + "\n[junk]\n";
        // Unknown keys pad the file to about 1900 KiB, which still reads with no trouble.
        for (int i = 0; file.size() < 1900 * 1024; ++i) file += "k" + QByteArray::number(i) + "=1\n";
        WriteFile(file);
        const ui::StoredSettings stored = ui::ReadSettingsFile(SettingsPath());
        ASSERT_EQ(stored.trouble, ui::SettingsTrouble::None);
        // Only message, baud and port are known keys; every [junk] key is left out.
        EXPECT_EQ(stored.values.size(), 3u);

        window->RestoreSettings(stored.values);
        EXPECT_EQ(window->GetControlText(c::BaudBox), "19200");
        // A value over its limit is dropped, not cut: the control stays empty.
        EXPECT_EQ(window->GetControlText(c::Message).size(), over ? 0u : longestMessage.size());
        EXPECT_EQ(window->GetControlText(c::PortBox).size(), over ? 0u : app::kLongestOtherText);
        // Defaults are restored so the second round starts from the same state as the first.
        window->RestoreDefaults();
    }
    // A message longer than any frame is not remembered either.
    Get<QPlainTextEdit>(c::Message)->setPlainText(QString(static_cast<int>(app::kLongestMessageText) + 1, u'8'));
    // A message one character over the limit is left out of the captured settings altogether.
    EXPECT_EQ(window->CaptureSettings().count(app::key::Message), 0u);
}

// The settings file is in the user's home, never at the file system's root:
// without HOME the user database names the home; without any home the
// settings have no file, and the window says so once.
TEST_F(DesktopTest, WithoutAHomeTheSettingsStayInMemory) {
    window.reset();
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    // The path expected whenever HOME is unusable: the user database's home plus
    // .config/ovelin/ovelin.conf.
    const QString fromDatabase = QString::fromLocal8Bit(user->pw_dir) + QStringLiteral("/.config/ovelin/ovelin.conf");
    const struct {
        const char* home;
        const char* config;
        QString path;
    } table[] = {
        {nullptr, nullptr, fromDatabase},
        {"relative/home", nullptr, fromDatabase},
        {"", "", fromDatabase},
        {"/h", nullptr, QStringLiteral("/h/.config/ovelin/ovelin.conf")},
        {"/h", "relative", QStringLiteral("/h/.config/ovelin/ovelin.conf")},
        {nullptr, "/x", QStringLiteral("/x/ovelin/ovelin.conf")},
    };
    // An unset, relative or empty HOME falls back to the user database. A relative XDG_CONFIG_HOME
    // is ignored. An absolute XDG_CONFIG_HOME is used directly, and HOME is not consulted.
    for (const auto& t : table) {
        const auto set = [](const char* name, const char* value) {
            if (value) {
                qputenv(name, value);
            } else {
                qunsetenv(name);
            }
        };
        set("HOME", t.home);
        set("XDG_CONFIG_HOME", t.config);
        EXPECT_EQ(ui::DefaultSettingsPath(), t.path) << (t.home ? t.home : "-") << " " << (t.config ? t.config : "-");
    }
    qputenv("HOME", home);
    // qgetenv returns a null array for an unset variable, which tells "unset" apart from "set but
    // empty" when restoring.
    if (config.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", config);
    }

    // An empty path stands for "no home found", which ReadSettingsFile reports as NoHome.
    const ui::StoredSettings stored = ui::ReadSettingsFile(QString());
    EXPECT_EQ(stored.trouble, ui::SettingsTrouble::NoHome);
    RunProgramWindow(stored, [](ui::COvelinWindow&) {});
    ASSERT_EQ(boxes.size(), 1u);
    // The one box names HOME as the cause.
    EXPECT_NE(boxes[0].find("HOME"), std::string::npos) << boxes[0];
}

// The file is replaced whole, through a link to it, keeping its mode.
TEST_F(DesktopTest, SettingsFileIsReplacedWholeThroughItsLink) {
    window.reset();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("ovelin"))));
    const std::string path = SettingsPath().toStdString();
    // A first run creates the settings file.
    RunProgramWindow([](ui::COvelinWindow&) {});
    struct stat made { };
    ASSERT_EQ(::stat(path.c_str(), &made), 0);

    const std::string kept = dir.filePath(QStringLiteral("dotfiles/ovelin.conf")).toStdString();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("dotfiles"))));
    // The file moves elsewhere and gets mode 0640, and a link takes its place, as a dotfiles setup
    // would.
    ASSERT_EQ(::rename(path.c_str(), kept.c_str()), 0);
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(kept.c_str(), path.c_str()), 0);
    RunProgramWindow([](ui::COvelinWindow& w) {
        qobject_cast<QPlainTextEdit*>(w.Control(c::Message))->setPlainText(QStringLiteral("AA 55"));
    });
    struct stat link { };
    ASSERT_EQ(::lstat(path.c_str(), &link), 0);
    // The save went through the link: the link remains, the target keeps mode 0640 and holds the
    // new message.
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    struct stat target { };
    ASSERT_EQ(::stat(kept.c_str(), &target), 0);
    EXPECT_EQ(target.st_mode & 07777, 0640u);
    EXPECT_EQ(ui::ReadSettingsFile(SettingsPath()).values.at(app::key::Message), "AA 55");
    // Exactly one file in the target's directory means no temporary file from the replacement was
    // left behind.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("dotfiles"))).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left";
}

// The program itself: --lang picks the command line's language too.
TEST(CommandLine, HelpInTheChosenLanguageAndAWrongLanguageRefused) {
    // OVELIN_BINARY_DIR is given by the build. Each run gets its own XDG_CONFIG_HOME so it never
    // touches the user's settings, and the offscreen platform so it needs no display.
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
        // Output and error streams are read together, so help text is found whichever stream it
        // was written to.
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
    // An unknown language is refused with exit code 1 and a message that names it.
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(wrong.contains(QStringLiteral("fr"))) << wrong.toStdString();
}

}  // namespace

// Runs every test of this program as a widget application on the offscreen platform.
int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
