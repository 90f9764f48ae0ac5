#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/OvelinDlg.h"
#include "comm/serial/SerialLine.h"
#include "msgtext/Console.h"
#include "support/Loopback.h"
#include "support/WindowFixture.h"
#include "ui/IpAddressEdit.h"
#include "ui/MessageBoxes.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;

using WindowTest = testsupport::WindowFixture;

TEST_F(WindowTest, FreshStartShowsTheDefaults) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ovelin V1.4"));
    // Starts at its designed size, the smallest it can be made.
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_TRUE(Get<QAbstractButton>(c::ChannelSerial)->isChecked());
    EXPECT_TRUE(Get<QAbstractButton>(c::ViewHex)->isChecked());
    EXPECT_TRUE(Get<QAbstractButton>(c::ModeSingle)->isChecked());
    EXPECT_FALSE(Get<QAbstractButton>(c::Listen)->isChecked());
    EXPECT_EQ(Get<QAbstractButton>(c::Listen)->text(), QStringLiteral("监听"));
    EXPECT_TRUE(Get<QPushButton>(c::Send)->isDefault());
    EXPECT_EQ(Get<QComboBox>(c::BaudBox)->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(Get<QComboBox>(c::ParityBox)->currentText(), QStringLiteral("无校验"));
    EXPECT_EQ(Get<QComboBox>(c::DataBitsBox)->currentText(), QStringLiteral("8"));
    EXPECT_EQ(Get<QComboBox>(c::StopBitsBox)->currentText(), QStringLiteral("1"));
    EXPECT_EQ(Get<QLineEdit>(c::ReplyTimeout)->text(), QStringLiteral("1000"));
    EXPECT_EQ(Get<QLineEdit>(c::RepeatDelay)->text(), QStringLiteral("1000"));
    EXPECT_EQ(Get<QLineEdit>(c::RepeatCount)->text(), QStringLiteral("0"));
    EXPECT_EQ(Get<ui::IpAddressEdit>(c::DestIp)->Value(), 0xC0A801B5u);
    EXPECT_EQ(Get<ui::IpAddressEdit>(c::DestIp)->Field(0)->text(), QStringLiteral("192"));
    for (int id : {c::PortBox, c::BaudBox, c::ParityBox, c::DataBitsBox, c::StopBitsBox, c::StopBitsLabel}) {
        EXPECT_TRUE(window->Control(id)->isVisible()) << id;
    }
    for (int id :
         {c::DestIp, c::DestPort, c::WatchPort, c::RepeatCount, c::RepeatCaption, c::RepeatDelay, c::RepeatUnit}) {
        EXPECT_FALSE(window->Control(id)->isVisible()) << id;
    }
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == window->Control(c::Message); }));
    EXPECT_FALSE(window->windowIcon().isNull());
}

// What assistive technology reads as the control's name.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The text of the label that captions the control (its label relation).
QString LabelOf(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (accessible == nullptr) return {};
    const auto labels = accessible->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
}

// Every control a user can see, with either channel kind and in loop mode.
TEST_F(WindowTest, EveryControlHasAnAccessibleName) {
    Click(c::ModeLoop);
    std::set<QWidget*> named;
    for (int channel : {c::ChannelSerial, c::ChannelUdp}) {
        Click(channel);
        for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QMenu*>(child) || !child->isVisible()) continue;
            EXPECT_FALSE(AccessibleName(child).isEmpty() && LabelOf(child).isEmpty())
                << child->metaObject()->className() << " " << child->objectName().toStdString();
            named.insert(child);
        }
    }
    EXPECT_EQ(named.size(), 47u);
    EXPECT_EQ(AccessibleName(window->Control(c::Stats)), QStringLiteral("统计"));
    EXPECT_EQ(AccessibleName(window->Control(c::StatsLabel)), QStringLiteral("统计"));
    EXPECT_EQ(LabelOf(window->Control(c::BaudBox)), QStringLiteral("波特率"));
    EXPECT_EQ(AccessibleName(window->Control(c::Message)), QStringLiteral("报文内容:"));
    EXPECT_EQ(AccessibleName(window->Control(c::Send)), QStringLiteral("发送"));
}

// A control whose caption changes is read by its current caption; an edit
// or a combo box by the current caption of its label.
TEST_F(WindowTest, AccessibleNamesFollowTheChannel) {
    struct Shown {
        int channel;
        std::vector<std::pair<int, QString>> names;
    };
    const Shown table[] = {
        {c::ChannelUdp,
         {{c::PortLabel, "目的IP"},
          {c::DestIp, "目的IP"},
          {c::ParityLabel, "目的端口"},
          {c::DestPort, "目的端口"},
          {c::DataBitsLabel, "监听端口"},
          {c::WatchPort, "监听端口"},
          {c::Listen, "监控"}}},
        {c::ChannelTcp,
         {{c::PortLabel, "目的IP"}, {c::DestIp, "目的IP"}, {c::DestPort, "目的端口"}, {c::Listen, "连接"}}},
        {c::ChannelSerial,
         {{c::PortLabel, "串口"},
          {c::PortBox, "串口"},
          {c::ParityLabel, "校验"},
          {c::ParityBox, "校验"},
          {c::DataBitsLabel, "数据位"},
          {c::DataBitsBox, "数据位"},
          {c::Listen, "监控"}}},
    };
    for (const Shown& shown : table) {
        Click(shown.channel);
        for (const auto& [id, name] : shown.names) {
            EXPECT_TRUE(window->Control(id)->isVisible()) << shown.channel << " " << id;
            QWidget* widget = window->Control(id);
            if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
                EXPECT_EQ(AccessibleName(widget), name) << shown.channel << " " << id;
                continue;
            }
            EXPECT_EQ(LabelOf(widget), name) << shown.channel << " " << id;
            // A combo box's name is its value; the others are named by their label.
            if (!qobject_cast<QComboBox*>(widget)) {
                EXPECT_EQ(AccessibleName(widget), name) << id;
            }
        }
    }
}

// The window's control that has the focus (a combo box's edit, an address
// field, stand for their control).
QWidget* FocusedControl(ui::COvelinWindow& window) {
    QWidget* focused = QApplication::focusWidget();
    while (focused && focused->parentWidget() != &window) focused = focused->parentWidget();
    return focused;
}

// What a user hears for the control: its own name, or its label's text.
QString ShownName(QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("(none)");
    const QString label = LabelOf(widget);
    return qobject_cast<QComboBox*>(widget) || AccessibleName(widget).isEmpty() ? label : AccessibleName(widget);
}

// The names Tab visits from "发送" until it comes back to it.
QStringList TabCycle(ui::COvelinWindow& window, Qt::KeyboardModifiers modifiers) {
    window.Control(c::Send)->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        QWidget* focused = FocusedControl(window);
        if (focused == window.Control(c::Send)) break;
        names << ShownName(focused);
    }
    return names;
}

// Tab goes through the window's rows left to right, top to bottom; a radio
// group is one stop (its checked button), in either direction.
TEST_F(WindowTest, TabFollowsTheRowsWithOneStopForEachRadioGroup) {
    const struct {
        int channel, mode, view;
        QStringList names;
    } table[] = {
        {c::ChannelSerial,
         c::ModeSingle,
         c::ViewHex,
         {"整理发送报文", "清空收发报文", "CRC校验",  "校验算法：CRC-16/MODBUS",
          "BCC校验",      "发收",         "超时时间", "串口",
          "监控",         "关于",         "退出",     "串口",
          "波特率",       "校验",         "数据位",   "停止位",
          "报文内容:",    "Hex",          "Modbus",   "收到报文:",
          "统计"}},
        {c::ChannelUdp, c::ModeLoop, c::ViewAsc, {"整理发送报文", "清空收发报文", "CRC校验",  "校验算法：CRC-16/MODBUS",
                                                  "BCC校验",      "循环发收",     "次数",     "延迟",
                                                  "超时时间",     "UDP",          "监控",     "关于",
                                                  "退出",         "目的IP",       "目的端口", "监听端口",
                                                  "报文内容:",    "Asc",          "Modbus",   "收到报文:",
                                                  "统计"}},
    };
    for (const auto& t : table) {
        for (int id : {t.channel, t.mode, t.view}) Click(id);
        EXPECT_EQ(TabCycle(*window, Qt::NoModifier).join(u'|').toStdString(), t.names.join(u'|').toStdString());
        QStringList backwards = t.names;
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(TabCycle(*window, Qt::ShiftModifier).join(u'|').toStdString(), backwards.join(u'|').toStdString());
    }
}

TEST_F(WindowTest, TypedBaudRateIsKeptAsTyped) {
    auto* baud = Get<QComboBox>(c::BaudBox);
    ReplaceText(baud->lineEdit(), QStringLiteral("128000"));
    QTest::keyClick(baud->lineEdit(), Qt::Key_Return);
    Click(c::Clear);  // reads nothing, writes every field
    EXPECT_EQ(baud->currentText(), QStringLiteral("128000"));
    EXPECT_EQ(baud->count(), static_cast<int>(Comm::serialline::kListedBaudRateNames.size())) << "nothing added";
    EXPECT_EQ(window->GetControlText(c::BaudBox), "128000");
}

TEST_F(WindowTest, EnterInTheMessageBoxPressesSend) {
    auto* message = Get<QPlainTextEdit>(c::Message);
    message->setFocus();
    QTest::keyClicks(message, QStringLiteral("123"));
    QTest::keyClick(message, Qt::Key_Return);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "数据长度应为偶数个");
    EXPECT_EQ(message->toPlainText(), QStringLiteral("123"));
}

TEST_F(WindowTest, MalformedTimeoutStopsTheRead) {
    ReplaceText(Get<QLineEdit>(c::ReplyTimeout), QStringLiteral("1o0"));
    Get<QAbstractButton>(c::ViewAsc)->setChecked(true);
    EXPECT_FALSE(window->Logic().UpdateData(true));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "请输入一个正整数。");
    EXPECT_EQ(window->Logic().viewMode, 0);
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == window->Control(c::ReplyTimeout); }));
}

TEST_F(WindowTest, ReplyViewShowsTheTextAfterABurst) {
    auto& logic = window->Logic();
    const std::uint8_t bytes[] = {0x41, 0x00, 0xE4, 0xB8, 0xAD, 0xFF, 0x0D, 0x0A, 0x42};
    for (int i = 0; i < 3000; ++i) {
        if (i == 1500) Get<QAbstractButton>(c::ViewAsc)->setChecked(true);
        logic.OnReceive(nullptr, bytes, sizeof bytes, "ip:127.0.0.1 port:9");
        if (i % 100 == 0) QCoreApplication::processEvents();
    }
    logic.OnTimeout(nullptr);
    ASSERT_TRUE(WaitFor([&] { return !window->ReplyViewRepaintPending(); }));
    QString expected = QString::fromUtf8(logic.replyText.data(), static_cast<qsizetype>(logic.replyText.size()));
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(window->ReplyViewWidgetText(), expected);
    EXPECT_EQ(window->GetControlText(c::ReplyView), logic.replyText);
    // The text view shows the bytes without the zero, the invalid byte as
    // the replacement character.
    EXPECT_TRUE(window->ReplyViewWidgetText().startsWith(QStringLiteral("(3001) ")));
    EXPECT_TRUE(window->ReplyViewWidgetText().contains(QStringLiteral("\nA中\uFFFD\n")));
}

// A loop against a silent peer adds time-outs only: the view, its widget
// too, stays within the limit.
TEST_F(WindowTest, TimeOutsAloneKeepTheViewWithinItsLimit) {
    auto& logic = window->Logic();
    for (int i = 0; i < 2000; ++i) {
        logic.OnTimeout(nullptr);
        if (i % 100 == 0) QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitFor([&] { return !window->ReplyViewRepaintPending(); }));
    EXPECT_EQ(window->GetControlText(c::ReplyView).size(), app::COvelinDlg::kReplyTextLimit);
    EXPECT_EQ(window->ReplyViewWidgetText(), ui::ReplyViewText(logic.replyText));
    EXPECT_TRUE(window->ReplyViewWidgetText().startsWith(QStringLiteral("(2000) ")));
}

// The widget is updated in place (new entries in front, the cut at the
// end); after every repaint it must hold exactly the logic's text, also when
// the cut falls inside a character or between a line break's two bytes.
TEST_F(WindowTest, ReplyViewStaysExactAcrossInPlaceUpdates) {
    auto& logic = window->Logic();
    Get<QAbstractButton>(c::ViewAsc)->setChecked(true);
    const std::string unit = "\xE4\xB8\xAD\r\nx";  // a three-byte character, a line break
    int cuts = 0;
    for (int i = 0; i < 220; ++i) {
        std::string body;
        for (int k = 0; k < 60 + i % 7; ++k) body += unit;
        body.resize(body.size() - static_cast<std::size_t>(i % 4));
        if (i == 150) Click(c::Clear);
        if (i % 9 == 0) logic.OnTimeout(nullptr);
        logic.OnReceive(nullptr, reinterpret_cast<const std::uint8_t*>(body.data()),
                        static_cast<std::int32_t>(body.size()), "");
        ASSERT_TRUE(WaitFor([&] { return !window->ReplyViewRepaintPending(); }));
        ASSERT_EQ(window->ReplyViewWidgetText(), ui::ReplyViewText(logic.replyText)) << "after report " << i;
        if (logic.replyText.size() == 50000u) ++cuts;
    }
    EXPECT_GT(cuts, 20) << "the limit's cut must have been exercised";
}

// Entries go into the view as entries: however the fronts and the limit's
// cut fall (inside a character, between "\r" and "\n"), a read returns the
// text as written and the widget shows exactly it, without laying out the
// whole document again. Only a text set whole is a rebuild.
TEST_F(WindowTest, ReplyViewTakesEntriesWithoutRebuilding) {
    const char* const pieces[] = {"字节数", "\u2014", "\r\n", "\r", "A", "\xFF", "\xE4\xB8", "0C "};
    std::mt19937 random(7);
    std::string model;
    const long long rebuilds = window->ReplyViewFullRebuilds();
    for (int i = 0; i < 600; ++i) {
        std::string front;
        for (int k = static_cast<int>(random() % 400); k > 0; --k) front += pieces[random() % std::size(pieces)];
        front += "\r\n\r\n";
        const std::size_t limit = i % 13 == 0 ? std::string::npos : 5000 + random() % 7;
        window->PrependControlText(c::ReplyView, front, limit);
        model.insert(0, front);
        if (model.size() > limit) model.resize(limit);
        ASSERT_EQ(window->GetControlText(c::ReplyView), model) << "after front " << i;
        if (i % 3 == 0) {
            ASSERT_TRUE(WaitFor([&] { return !window->ReplyViewRepaintPending(); }));
            ASSERT_EQ(window->ReplyViewWidgetText(), ui::ReplyViewText(model)) << "after front " << i;
        }
    }
    EXPECT_EQ(window->ReplyViewFullRebuilds(), rebuilds);

    window->SetControlText(c::ReplyView, "链接成功");
    window->PrependControlText(c::ReplyView, "(1) x\r\n\r\n", 50000);
    EXPECT_EQ(window->GetControlText(c::ReplyView), "(1) x\r\n\r\n链接成功");
    ASSERT_TRUE(WaitFor([&] { return !window->ReplyViewRepaintPending(); }));
    EXPECT_EQ(window->ReplyViewWidgetText(), QStringLiteral("(1) x\n\n链接成功"));
    EXPECT_EQ(window->ReplyViewFullRebuilds(), rebuilds + 1);

    // A front that ends inside a character or on "\r" still shows exactly.
    for (const char* front : {"\xE4\xB8", "B\r", "\n"}) {
        window->PrependControlText(c::ReplyView, front, 50000);
        ASSERT_TRUE(WaitFor([&] { return !window->ReplyViewRepaintPending(); }));
        EXPECT_EQ(window->ReplyViewWidgetText(), ui::ReplyViewText(window->GetControlText(c::ReplyView))) << front;
    }
}

// A report takes the settings and puts its entry in the view; the message
// box, however long, is neither read nor written back.
TEST_F(WindowTest, ReportsLeaveTheMessageBoxAlone) {
    auto& logic = window->Logic();
    TypeMessage(QStringLiteral("01 02"));
    Click(c::Tidy);
    ASSERT_EQ(logic.messageText, "01 02 ");
    const std::uint8_t bytes[] = {0x10, 0x20};
    auto* message = Get<QPlainTextEdit>(c::Message);
    int changes = 0;
    QObject::connect(message->document(), &QTextDocument::contentsChanged, [&] { ++changes; });
    message->moveCursor(QTextCursor::End);
    QTest::keyClicks(message, QStringLiteral("03"));
    const int typed = changes;
    logic.OnReceive(nullptr, bytes, sizeof bytes, "");
    logic.OnTimeout(nullptr);
    EXPECT_EQ(changes, typed);
    EXPECT_EQ(logic.messageText, "01 02 ") << "taken at the next full read";
    EXPECT_EQ(window->GetControlText(c::Message), "01 02 03");
    EXPECT_EQ(window->GetControlText(c::ReplyView), logic.replyText);
    EXPECT_EQ(logic.replyText.rfind("(2) ", 0), 0u);
}

TEST_F(WindowTest, EscCloseBoxAndExitEndTheRunAlike) {
    enum class Way { Escape, CloseBox, ExitButton };
    for (Way way : {Way::Escape, Way::CloseBox, Way::ExitButton}) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->setResult(0);
        QTimer::singleShot(0, window.get(), [&] {
            switch (way) {
                case Way::Escape: QTest::keyClick(window.get(), Qt::Key_Escape); break;
                case Way::CloseBox: window->close(); break;
                case Way::ExitButton: Click(c::Cancel); break;
            }
        });
        EXPECT_EQ(window->exec(), app::kResultCancel) << static_cast<int>(way);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(WindowTest, AboutItemOfTheContextMenuOpensTheAboutBox) {
    QMenu* menu = window->BuildContextMenu();
    QAction* about = testsupport::MenuAction(menu, QStringLiteral("关于 Ovelin(&A)..."));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(menu->actions().front()->isSeparator());

    QString seenTitle;
    QString seenLine;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        seenTitle = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Ovelin"))) seenLine = label->text();
        }
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("ctl1")), Qt::LeftButton);
    });
    about->trigger();
    EXPECT_EQ(seenTitle, QStringLiteral("关于 Ovelin"));
    EXPECT_EQ(seenLine, QStringLiteral("Ovelin 1.0 版"));
    menu->deleteLater();
}

// The status line says what the channel holds open and where the log goes,
// and assistive technology reads it by what it shows.
TEST_F(WindowTest, StatusLineSaysWhatIsOpenAndIsReadAsItShows) {
    auto* status = Get<QLabel>(c::Status);
    EXPECT_EQ(status->text(), QStringLiteral("串口未打开"));
    EXPECT_EQ(AccessibleName(status), status->text());

    const int taken = testsupport::BoundLoopbackSocket(SOCK_DGRAM);
    const std::uint16_t port = testsupport::LocalPortOf(taken);
    ::close(taken);
    Click(c::ChannelUdp);
    EXPECT_EQ(status->text(), QStringLiteral("UDP 未打开"));
    Type(c::WatchPort, QString::number(port));
    Click(c::Listen);
    EXPECT_EQ(status->text(), QStringLiteral("UDP 监听 %1").arg(port));

    const std::string log = "/tmp/ovelin-status-" + std::to_string(::getpid()) + ".log";
    ASSERT_TRUE(window->Logic().StartLog(log));
    EXPECT_EQ(status->text(), QStringLiteral("UDP 监听 %1  记录到 %2").arg(port).arg(QString::fromStdString(log)));
    EXPECT_EQ(AccessibleName(status), status->text());
    window->Logic().StopLog();
    ::unlink(log.c_str());
    Click(c::Listen);
    EXPECT_EQ(status->text(), QStringLiteral("UDP 未打开"));
    EXPECT_EQ(AccessibleName(status), status->text());
}

TEST_F(WindowTest, IpAddressFieldsMoveOnDotAndThirdDigit) {
    auto* ip = Get<ui::IpAddressEdit>(c::DestIp);
    window->Logic().channelType = app::kChannelUdp;
    window->Logic().ApplyChannelType();
    ASSERT_TRUE(ip->isVisible());
    ip->Field(0)->setFocus();
    for (int i = 0; i < 4; ++i) ip->Field(i)->clear();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == ip->Field(0); }));
    // Typed as a user would: each key goes to the field that has the focus.
    for (QChar key : QStringLiteral("10.299"
                                    "7.8")) {  // 299 becomes 255 and moves on
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
    }
    EXPECT_EQ(ip->Field(1)->text(), QStringLiteral("255"));
    EXPECT_EQ(ip->Value(), 0x0AFF0708u);
    window->Logic().UpdateData(true);
    EXPECT_EQ(window->Logic().destIp, 0x0AFF0708u);
}

// A loop of `count` frames "5A" every `delayMs` to a UDP socket on loopback
// that never answers (the peer).
class RepeatLoopTest : public WindowTest {
protected:
    void SetUpLoop(const QString& count, const QString& delayMs) {
        ASSERT_GE(peer, 0);
        Click(c::ChannelUdp);
        EXPECT_TRUE(window->Control(c::DestIp)->isVisible());
        EXPECT_FALSE(window->Control(c::BaudBox)->isVisible());
        EXPECT_EQ(Get<QAbstractButton>(c::Listen)->text(), QStringLiteral("监控"));
        window->SetIpAddress(c::DestIp, 0x7F000001);
        ReplaceText(Get<QLineEdit>(c::DestPort), QString::number(testsupport::LocalPortOf(peer)));
        Click(c::ModeLoop);
        ASSERT_TRUE(window->Control(c::RepeatCount)->isVisible());
        ReplaceText(Get<QLineEdit>(c::RepeatCount), count);
        ReplaceText(Get<QLineEdit>(c::RepeatDelay), delayMs);
        ReplaceText(Get<QLineEdit>(c::ReplyTimeout), QStringLiteral("100"));
        Get<QPlainTextEdit>(c::Message)->setPlainText(QStringLiteral("5A"));
    }
    void TearDown() override {
        if (peer >= 0) ::close(peer);
        WindowTest::TearDown();
    }
    int peer = testsupport::BoundLoopbackSocket(SOCK_DGRAM);
};

TEST_F(RepeatLoopTest, RepeatLoopOverUdpPacedByTheWindowTimer) {
    SetUpLoop(QStringLiteral("3"), QStringLiteral("200"));

    QElapsedTimer clock;
    clock.start();
    Click(c::Send);
    EXPECT_EQ(Get<QPushButton>(c::Send)->text(), QStringLiteral("停止"));
    std::vector<qint64> arrivals;
    ASSERT_TRUE(WaitFor([&] {
        std::uint8_t byte = 0;
        while (::recv(peer, &byte, 1, 0) == 1) arrivals.push_back(clock.elapsed());
        return Get<QPushButton>(c::Send)->text() == QStringLiteral("发送");
    }));
    // Frame k leaves at about (k - 1) x 200 ms; the tick at 600 ms ends the loop.
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_GE(arrivals[1], 180);
    EXPECT_GE(arrivals[2], 380);
    EXPECT_GE(clock.elapsed(), 580);
    // Each unanswered frame ends in its time-out entry, numbered on.
    EXPECT_TRUE(WaitFor([&] { return window->Logic().replyCount == 3; }));
    EXPECT_TRUE(window->Logic().replyText.rfind("(3) ", 0) == 0);
}

// A delay of 0 runs at the window timer's shortest period, 10 ms: frames
// do not pile up faster than "停止" can take back.
TEST_F(RepeatLoopTest, RepeatLoopWithDelayZeroRunsAtTheShortestTimerPeriod) {
    SetUpLoop(QStringLiteral("100000"), QStringLiteral("0"));

    QElapsedTimer clock;
    clock.start();
    Click(c::Send);
    QTest::qWait(300);
    Click(c::Send);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(Get<QPushButton>(c::Send)->text(), QStringLiteral("发送"));
    EXPECT_LE(static_cast<qint64>(window->Logic().loopSentCount), elapsed / 10 + 2);
}

// A 10 ms loop against an echo changes the statistics twice per exchange;
// the row is repainted at most 20 times a second after a first few (40 with
// the reply view's own repaints, which show it too), and once the loop
// stops it shows the last count.
TEST_F(RepeatLoopTest, StatisticsRowIsPacedAndShowsTheLastCount) {
    SetUpLoop(QStringLiteral("100000"), QStringLiteral("10"));
    int repaints = 0;
    QObject::connect(Get<QLineEdit>(c::Stats), &QLineEdit::textChanged, [&] { ++repaints; });
    int arrivals = 0;
    const auto echo = [&] {
        std::uint8_t byte = 0;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        while (::recvfrom(peer, &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length) == 1) {
            ++arrivals;
            ::sendto(peer, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&from), length);
        }
    };
    QElapsedTimer clock;
    clock.start();
    Click(c::Send);
    WaitFor(
        [&] {
            echo();
            return clock.elapsed() >= 1000;
        },
        5000);
    Click(c::Send);
    const qint64 elapsed = clock.elapsed();
    ASSERT_GE(arrivals, 20);
    EXPECT_LE(repaints, elapsed * 40 / 1000 + 10) << arrivals << " frames";
    QTest::qWait(200);
    echo();
    EXPECT_TRUE(StatsText().startsWith(
        QStringLiteral("发送 %1  回复 %2  超时 0  CRC错 0").arg(arrivals).arg(window->Logic().replyCount)))
        << StatsText().toStdString() << " / " << arrivals;
}

// The send button is read as "停止" while a loop runs and "发送" after it.
TEST_F(RepeatLoopTest, SendButtonIsReadByItsCurrentCaption) {
    SetUpLoop(QStringLiteral("1000"), QStringLiteral("10000"));
    Click(c::Send);
    ASSERT_EQ(Get<QPushButton>(c::Send)->text(), QStringLiteral("停止"));
    EXPECT_EQ(AccessibleName(window->Control(c::Send)), QStringLiteral("停止"));
    Click(c::Send);
    ASSERT_EQ(Get<QPushButton>(c::Send)->text(), QStringLiteral("发送"));
    EXPECT_EQ(AccessibleName(window->Control(c::Send)), QStringLiteral("发送"));
}

// Enter alone sends (the odd message "123" gets its warning); Ctrl+Enter and
// Shift+Enter start a new line and send nothing.
TEST_F(WindowTest, EnterSendsAndCtrlOrShiftEnterStartsALine) {
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    const KeyCase table[] = {
        {Qt::Key_Return, Qt::NoModifier, true},       {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::ControlModifier, false}, {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, false},
        {Qt::Key_Return, Qt::ShiftModifier, false},
    };
    auto* message = Get<QPlainTextEdit>(c::Message);
    for (const KeyCase& k : table) {
        const std::string what = std::to_string(k.key) + " " + std::to_string(k.modifiers.toInt());
        boxes.clear();
        TypeMessage(QStringLiteral("123"));
        QTest::keyClick(message, Qt::Key_Left);
        QTest::keyClick(message, Qt::Key_Left);
        QTest::keyClick(message, k.key, k.modifiers);
        if (k.sends) {
            ASSERT_EQ(boxes.size(), 1u) << what;
            EXPECT_EQ(boxes[0], "数据长度应为偶数个") << what;
            EXPECT_EQ(message->toPlainText(), QStringLiteral("123")) << what;
        } else {
            EXPECT_TRUE(boxes.empty()) << what;
            EXPECT_EQ(message->toPlainText(), QStringLiteral("1\n23")) << what;
            EXPECT_EQ(window->GetControlText(c::Message), "1\r\n23") << what;
        }
    }
}

// Typed key by key into the field that has the focus, as a user types, over
// an old address in every field; or pasted into any one field.
TEST_F(WindowTest, IpAddressTakesATypedOrPastedAddressExactly) {
    auto* ip = Get<ui::IpAddressEdit>(c::DestIp);
    Click(c::ChannelUdp);
    ASSERT_TRUE(ip->isVisible());
    struct AddressCase {
        const char* typed;
        std::uint32_t value;
    };
    const AddressCase table[] = {
        {"127.0.0.1", 0x7F000001},    {"192.168.100.200", 0xC0A864C8}, {"10.1.20.3", 0x0A011403},
        {"1.22.255.4", 0x0116FF04},   {"0.0.0.0", 0x00000000},         {"255.255.255.255", 0xFFFFFFFF},
        {"100.200.30.4", 0x64C81E04}, {"8.8.8.8", 0x08080808},         {"172.16.254.1", 0xAC10FE01},
    };
    for (const AddressCase& a : table) {
        ip->SetValue(0xC0A801B5);  // 192.168.1.181
        ip->Field(0)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == ip->Field(0); }));
        QTest::keyClicks(nullptr, QString::fromLatin1(a.typed));  // each key to the focus widget
        EXPECT_EQ(ip->Value(), a.value) << a.typed;
        window->Logic().UpdateData(true);
        EXPECT_EQ(window->Logic().destIp, a.value) << a.typed;
    }
    for (int field = 0; field < 4; ++field) {
        for (const AddressCase& a : table) {
            ip->SetValue(0xC0A801B5);
            QGuiApplication::clipboard()->setText(QString::fromLatin1(a.typed));
            ip->Field(field)->setFocus();
            ip->Field(field)->end(false);
            QTest::keyClick(ip->Field(field), Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(ip->Value(), a.value) << a.typed << " into field " << field;
        }
    }
    // The context menu's "Paste" takes the address the same way.
    ip->SetValue(0xC0A801B5);
    QGuiApplication::clipboard()->setText(QStringLiteral("10.20.30.40"));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), ip->Field(2)->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(ip->Field(2), &menuEvent);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(QLineEdit::tr("&Paste"))) paste = action;
    }
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
    EXPECT_EQ(ip->Value(), 0x0A141E28u);
    // What is no address pastes nothing.
    for (const char* text : {"1.2.3", "1.2.3.256", "1.2.3.4.5", "a.b.c.d", "1..2.3"}) {
        ip->SetValue(0xC0A801B5);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
        ip->Field(1)->setFocus();
        QTest::keyClick(ip->Field(1), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(ip->Value(), 0xC0A801B5u) << text;
    }
}

// The port box keeps its size, but its drop-down shows the longest path
// whole and its tool tip the box's current text.
TEST_F(WindowTest, PortBoxShowsLongPathsWhole) {
    auto* port = Get<QComboBox>(c::PortBox);
    const QSize size = port->size();
    const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    window->ComboAppend(c::PortBox, path.toStdString());
    window->ComboSelect(c::PortBox, port->count() - 1);
    EXPECT_EQ(port->size(), size);
    EXPECT_EQ(port->toolTip(), path);
    Type(c::PortBox, QStringLiteral("/tmp/ttyOvelinA"));
    EXPECT_EQ(port->toolTip(), QStringLiteral("/tmp/ttyOvelinA"));

    port->showPopup();
    QAbstractItemView* list = port->view();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(path));
    EXPECT_GT(list->window()->width(), port->width());
    port->hidePopup();
}

// Inside a radio group the arrow keys move to the next button and choose
// it, as a click does: the window follows (a channel's controls show).
TEST_F(WindowTest, ArrowKeysChooseWithinARadioGroup) {
    const struct {
        int from;
        Qt::Key key;
        int to;
    } table[] = {
        {c::ModeSingle, Qt::Key_Right, c::ModeLoop},     {c::ModeLoop, Qt::Key_Left, c::ModeSingle},
        {c::ViewHex, Qt::Key_Right, c::ViewAsc},         {c::ViewAsc, Qt::Key_Left, c::ViewHex},
        {c::ChannelSerial, Qt::Key_Left, c::ChannelUdp}, {c::ChannelUdp, Qt::Key_Down, c::ChannelTcp},
        {c::ChannelTcp, Qt::Key_Up, c::ChannelUdp},      {c::ChannelUdp, Qt::Key_Right, c::ChannelSerial},
    };
    for (const auto& t : table) {
        Click(t.from);
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == window->Control(t.from); })) << t.from;
        QTest::keyClick(QApplication::focusWidget(), t.key);
        EXPECT_TRUE(Get<QAbstractButton>(t.to)->isChecked()) << t.from << " " << t.key;
        EXPECT_EQ(QApplication::focusWidget(), window->Control(t.to)) << t.from << " " << t.key;
    }
    const app::COvelinDlg& logic = window->Logic();
    EXPECT_EQ(logic.channelType, app::kChannelSerial);
    EXPECT_TRUE(window->Control(c::BaudBox)->isVisible());
    EXPECT_EQ(logic.viewMode, 0);
}

// Shift+F10 and the Menu key open the window's menu where the focus is, so
// that logging, the language, "串口设置" and "恢复默认设置" can be reached
// without a mouse.
TEST_F(WindowTest, ShiftF10AndTheMenuKeyOpenTheContextMenu) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_F10, Qt::ShiftModifier},
                                                              {Qt::Key_Menu, Qt::NoModifier}};
    for (int focus : {c::Message, c::Send, c::PortBox, c::ReplyView}) {
        for (const auto& [key, modifiers] : keys) {
            window->Control(focus)->setFocus();
            ASSERT_TRUE(WaitFor([&] { return FocusedControl(*window) == window->Control(focus); }));
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << focus << " " << key;
            QStringList items;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) items << action->text();
            }
            EXPECT_EQ(items,
                      QStringList({"关于 Ovelin(&A)...", "记录到文件...", "串口设置...", "应答...", "Modbus请求...",
                                   "恢复默认设置", "报文库", "运行序列...", "English / 中文"}));
            EXPECT_NE(menu->activeAction(), nullptr) << "the arrow keys start on an item";
            QTest::keyClick(menu, Qt::Key_Escape);
            EXPECT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
        }
    }
    // An item chosen with the arrow keys and Return.
    window->Control(c::Send)->setFocus();
    ASSERT_TRUE(testsupport::ChooseMenuItemByKeys(QStringLiteral("串口设置...")));
    QDialog* box = nullptr;
    for (QDialog* dialog : window->findChildren<QDialog*>()) {
        if (dialog->windowTitle() == QStringLiteral("串口设置") && dialog->isVisible()) box = dialog;
    }
    ASSERT_NE(box, nullptr);
    box->close();
}

// The application's own window: a normal top-level window with a maximize
// button, not a dialog kept with a hidden owner, and modal to nothing while
// it runs.
TEST_F(WindowTest, RunsAsANormalTopLevelWindow) {
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    window->hide();
    bool modal = true;
    QTimer::singleShot(0, window.get(), [&] {
        modal = QApplication::activeModalWidget() != nullptr || window->windowHandle()->modality() != Qt::NonModal;
        Click(c::Cancel);
    });
    EXPECT_EQ(window->DoModal(), app::kResultCancel);
    EXPECT_FALSE(modal);
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
