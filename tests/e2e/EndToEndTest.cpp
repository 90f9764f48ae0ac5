// The program as a user drives it: the real dialog on the offscreen platform,
// typed into and clicked, against peers it did not write — pymodbus's RTU
// slave on a pseudo-terminal pair, socat echoes on loopback, and the test's
// own sockets where the test must see what arrives or whether a port is held.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/OvelinDlg.h"
#include "app/RememberedSettings.h"
#include "l10n/Language.h"
#include "msgtext/Console.h"
#include "msgtext/MessageCodec.h"
#include "support/Files.h"
#include "support/NetPeers.h"
#include "support/SerialPeers.h"
#include "support/WindowFixture.h"
#include "ui/IpAddressEdit.h"
#include "ui/MessageBoxes.h"
#include "ui/OvelinWindow.h"

// Readable failure messages for the widgets' texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

namespace c = app::ctl;

// One entry of the reply view as the widget shows it.
struct Entry {
    int number = 0;
    QString header;  // the first line, from "(n) " to the source text
    QString body;    // the lines after it
};

// The view's entries, newest first. Entries are separated by an empty line;
// an entry's body never holds one (hexadecimal view).
std::vector<Entry> ParseView(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\((\\d+)\\) "));
    std::vector<Entry> entries;
    for (const QString& block : text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        Entry entry;
        const qsizetype lineEnd = block.indexOf(QLatin1Char('\n'));
        entry.header = lineEnd < 0 ? block : block.left(lineEnd);
        entry.body = lineEnd < 0 ? QString() : block.mid(lineEnd + 1);
        const QRegularExpressionMatch match = number.match(entry.header);
        entry.number = match.hasMatch() ? match.captured(1).toInt() : -1;
        entries.push_back(entry);
    }
    return entries;
}

// "01 03 02 " back to bytes.
std::vector<std::uint8_t> HexBytes(const QString& body) {
    std::vector<std::uint8_t> bytes;
    for (const QString& pair : body.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = pair.toUInt(&ok, 16);
        if (ok && value <= 0xFF) bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

class EndToEnd : public testsupport::WindowFixture {
protected:
    void TearDown() override {
        WindowFixture::TearDown();
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }

    bool Visible(int id) const { return window->Control(id)->isVisible(); }
    QString Text(int id) const { return QString::fromStdString(window->GetControlText(id)); }
    bool Checked(int id) const { return Get<QAbstractButton>(id)->isChecked(); }

    // 127.0.0.1 and the port typed in. Each key goes to the address field
    // that has the focus, as the user's would.
    void ChoosePeer(std::uint16_t port) {
        auto* ip = Get<ui::IpAddressEdit>(c::DestIp);
        for (int i = 0; i < 4; ++i) ip->Field(i)->clear();
        ip->Field(0)->setFocus();
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == ip->Field(0); }));
        for (char key : std::string("127.0.0.1")) QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_EQ(ip->Value(), 0x7F000001u);
        Type(c::DestPort, QString::number(port));
    }

    // Peers in other processes are slower to answer than the window: a
    // longer patience than the fixture's default.
    static bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
        return WindowFixture::WaitFor(condition, ms);
    }
    static void Idle(int ms) { QTest::qWait(ms); }
    // What the reply view's widget shows, once its pending repaint has run.
    QString View() {
        EXPECT_TRUE(WaitFor([&] { return !window->ReplyViewRepaintPending(); }));
        return window->ReplyViewWidgetText();
    }
    std::vector<Entry> Entries() { return ParseView(View()); }
    bool WaitForEntries(std::size_t count) {
        return WaitFor([&] { return Entries().size() >= count; });
    }
};

TEST_F(EndToEnd, ModbusSlaveOnAPtyAnswersWithItsCrc) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());

    ASSERT_TRUE(Checked(c::ChannelSerial));
    TypeMessage(QStringLiteral("01 03 00 00 00 01"));
    Click(c::AppendCrc);
    EXPECT_EQ(Get<QPlainTextEdit>(c::Message)->toPlainText(), QStringLiteral("01 03 00 00 00 01840A"));
    Type(c::PortBox, QString::fromStdString(pair.a));
    ASSERT_EQ(Text(c::BaudBox), QStringLiteral("9600"));

    // The slave opens its end a moment after it starts and drops what came
    // before; the user presses again until it answers.
    std::vector<Entry> entries;
    for (int attempt = 0; attempt < 20; ++attempt) {
        Click(c::Send);
        ASSERT_TRUE(WaitForEntries(1));
        entries = Entries();
        if (entries[0].body != QStringLiteral("超时")) break;
    }
    ASSERT_EQ(entries.size(), 1u) << View().toStdString();
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_TRUE(entries[0].header.endsWith(QStringLiteral("    字节数: 7  "))) << entries[0].header.toStdString();
    EXPECT_EQ(entries[0].body, QStringLiteral("01 03 02 12 34 B5 33 "));
    const std::vector<std::uint8_t> reply = HexBytes(entries[0].body);
    ASSERT_EQ(reply.size(), 7u);
    const std::uint16_t crc = msgtext::Crc16Modbus(reply.data(), 5);
    EXPECT_EQ(reply[5], crc & 0xFF);
    EXPECT_EQ(reply[6], crc >> 8);
    // The port stays as typed; the line was really opened (no error box).
    EXPECT_EQ(Text(c::PortBox), QString::fromStdString(pair.a));
    // The request ends in its CRC, so the reply is checked: it is right.
    EXPECT_TRUE(StatsText().startsWith(QStringLiteral("发送 1  回复 1  超时 0  CRC错 0  往返 最小 ")))
        << StatsText().toStdString();
}

// "Modbus" ticked: each entry gets its request and its reply in words under
// it; a register out of range reads as 非法数据地址. With a quiet gap of
// 300 ms the statistics show the slave's time: the reply ended by its length.
TEST_F(EndToEnd, ModbusTickedPutsEachEntrysFramesInWords) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    platform::SerialControlSettings control;
    control.gap.milliseconds = 300;
    window->Logic().SetSerialControl(control);
    TypeMessage(QStringLiteral("01 03 00 00 00 01 84 0A"));
    Type(c::PortBox, QString::fromStdString(pair.a));
    for (int attempt = 0; attempt < 20; ++attempt) {
        Click(c::Send);
        ASSERT_TRUE(WaitForEntries(1));
        if (Entries()[0].body != QStringLiteral("超时")) break;
    }
    ASSERT_EQ(Entries()[0].body, QStringLiteral("01 03 02 12 34 B5 33 ")) << "off by default: the entry as it was";
    EXPECT_FALSE(Checked(c::ModbusWords));

    Click(c::ModbusWords);
    EXPECT_EQ(window->CaptureSettings().at(app::key::ModbusWords), "1");
    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(Entries()[0].body,
              QStringLiteral("01 03 02 12 34 B5 33 \n"
                             "单元 1  读保持寄存器 请求  地址 0  数量 1\n"
                             "单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)"));
    const QRegularExpression fastest(QStringLiteral("往返 最小 (\\d+\\.\\d\\d) "));
    const QRegularExpressionMatch match = fastest.match(StatsText());
    ASSERT_TRUE(match.hasMatch()) << StatsText().toStdString();
    EXPECT_LT(match.captured(1).toDouble(), 150.0) << "half the gap";

    TypeMessage(QStringLiteral("01 03 00 64 00 01 C5 D5"));
    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(Entries()[0].body,
              QStringLiteral("01 83 02 C0 F1 \n"
                             "单元 1  读保持寄存器 请求  地址 100  数量 1\n"
                             "单元 1  读保持寄存器 异常应答  02 非法数据地址"));

    Click(c::ModbusWords);
    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(Entries()[0].body, QStringLiteral("01 83 02 C0 F1 ")) << "unticked: as it was";
}

TEST_F(EndToEnd, UdpEchoSingleSendLoopAndTimeout) {
    const std::uint16_t echoPort = nettest::FreePort(SOCK_DGRAM);
    nettest::Socat echo;
    ASSERT_TRUE(echo.StartUdpEcho(echoPort));
    const QString source = QStringLiteral("ip:127.0.0.1 port:%1").arg(echoPort);

    Click(c::ChannelUdp);
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(echoPort));

    // Single send: the echo is entry (1), named by its sender.
    TypeMessage(QStringLiteral("11 22 33"));
    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(1));
    std::vector<Entry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_TRUE(entries[0].header.endsWith(QStringLiteral("    字节数: 3  ") + source))
        << entries[0].header.toStdString();
    EXPECT_EQ(entries[0].body, QStringLiteral("11 22 33 "));

    // A second send empties the view and numbers from 1 again.
    TypeMessage(QStringLiteral("44"));
    Click(c::Send);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<Entry> now = Entries();
        return now.size() == 1 && now[0].body == QStringLiteral("44 ");
    })) << View().toStdString();
    EXPECT_EQ(Entries()[0].number, 1);

    // A loop of 3 at 200 ms: three echoes, numbered on, newest first.
    Click(c::ModeLoop);
    ASSERT_TRUE(Visible(c::RepeatCount));
    Type(c::RepeatCount, QStringLiteral("3"));
    Type(c::RepeatDelay, QStringLiteral("200"));
    TypeMessage(QStringLiteral("5A A5"));
    QElapsedTimer clock;
    clock.start();
    Click(c::Send);
    EXPECT_EQ(Text(c::Send), QStringLiteral("停止"));
    ASSERT_TRUE(WaitForEntries(3)) << View().toStdString();
    EXPECT_GE(clock.elapsed(), 380);  // frame 3 leaves at about 400 ms
    ASSERT_TRUE(WaitFor([&] { return Text(c::Send) == QStringLiteral("发送"); }));
    Idle(300);  // a fourth frame would have come by now
    entries = Entries();
    ASSERT_EQ(entries.size(), 3u) << View().toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].number, 3 - i);
        EXPECT_TRUE(entries[i].header.endsWith(source));
        EXPECT_EQ(entries[i].body, QStringLiteral("5A A5 "));
    }

    // Nobody answers: a time-out typed as 50 is used, and shown, as 100.
    nettest::UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    Click(c::ModeSingle);
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(silent.Port()));
    Type(c::ReplyTimeout, QStringLiteral("50"));
    clock.restart();
    Click(c::Send);
    EXPECT_EQ(Text(c::ReplyTimeout), QStringLiteral("100"));
    nettest::Bytes arrived;
    ASSERT_TRUE(silent.Receive(arrived));
    EXPECT_EQ(arrived, (nettest::Bytes{0x5A, 0xA5}));
    ASSERT_TRUE(WaitForEntries(1));
    const qint64 waited = clock.elapsed();
    entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[0].body, QStringLiteral("超时"));
    EXPECT_GE(waited, 90);  // not the 50 typed
}

// The figures of a run: "往返 最小 a 平均 b 最大 c ms" as three numbers.
struct RoundTrips {
    double min = -1, average = -1, max = -1;
};
RoundTrips ParseRoundTrips(const QString& stats) {
    static const QRegularExpression part(
        QStringLiteral("  往返 最小 (\\d+\\.\\d\\d) 平均 (\\d+\\.\\d\\d) 最大 (\\d+\\.\\d\\d) ms$"));
    const QRegularExpressionMatch m = part.match(stats);
    if (!m.hasMatch()) return {};
    return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()};
}

// A loop of 5 against a socat echo: the statistics line counts 5 sent and 5
// replies with their round trips, and the log holds each frame and its echo
// in order, with the round trips and the bytes that the view shows.
TEST_F(EndToEnd, UdpEchoLoopIsCountedAndLogged) {
    const std::uint16_t echoPort = nettest::FreePort(SOCK_DGRAM);
    nettest::Socat echo;
    ASSERT_TRUE(echo.StartUdpEcho(echoPort));
    char logPath[] = "/tmp/ovelin-e2e-log-XXXXXX";
    const int fd = mkstemp(logPath);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(window->Logic().StartLog(logPath));

    auto* stats = Get<QLineEdit>(c::Stats);
    EXPECT_TRUE(stats->isReadOnly());
    EXPECT_EQ(stats->accessibleName(), QStringLiteral("统计"));
    EXPECT_EQ(StatsText(), QStringLiteral("发送 0  回复 0  超时 0  CRC错 0"));

    Click(c::ChannelUdp);
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(echoPort));
    Click(c::ModeLoop);
    Type(c::RepeatCount, QStringLiteral("5"));
    Type(c::RepeatDelay, QStringLiteral("100"));
    TypeMessage(QStringLiteral("01 03 00 00 00 01"));
    Click(c::AppendCrc);
    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(5)) << View().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Text(c::Send) == QStringLiteral("发送"); }));
    Idle(200);
    const QString line = StatsText();
    EXPECT_TRUE(line.startsWith(QStringLiteral("发送 5  回复 5  超时 0  CRC错 0  往返 最小 "))) << line.toStdString();
    const RoundTrips figures = ParseRoundTrips(line);
    ASSERT_GT(figures.max, 0) << line.toStdString();
    EXPECT_LE(figures.min, figures.average);
    EXPECT_LE(figures.average, figures.max);

    window->Logic().StopLog();
    const std::vector<std::string> lines = testsupport::FileLines(logPath);
    unlink(logPath);
    ASSERT_EQ(lines.size(), 10u);
    const std::vector<Entry> entries = Entries();
    ASSERT_EQ(entries.size(), 5u);
    const std::string peer = " udp 127.0.0.1:" + std::to_string(echoPort) + " ";
    static const QRegularExpression received(
        QStringLiteral(" << (\\d+\\.\\d\\d) ms 8 bytes (.*) ip:127\\.0\\.0\\.1 port:%1$").arg(echoPort));
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string& sent = lines[2 * i];
        const std::string& echoed = lines[2 * i + 1];
        EXPECT_NE(sent.find(peer + ">> 8 bytes 01 03 00 00 00 01 84 0A"), std::string::npos) << sent;
        EXPECT_NE(echoed.find(peer + "<< "), std::string::npos) << echoed;
        const QRegularExpressionMatch m = received.match(QString::fromStdString(echoed));
        ASSERT_TRUE(m.hasMatch()) << echoed;
        // The round trip lies within what the statistics line shows.
        EXPECT_GE(m.captured(1).toDouble(), figures.min) << echoed;
        EXPECT_LE(m.captured(1).toDouble(), figures.max) << echoed;
        // The view shows the same bytes, newest entry first.
        EXPECT_EQ(m.captured(2) + QLatin1Char(' '), entries[4 - i].body) << echoed;
    }
}

// Whether the reply view shows its line that starts with `head` all in red.
bool RedLine(QPlainTextEdit* view, const QString& head) {
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().startsWith(head)) continue;
        bool red = true;
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            red = red && piece.fragment().charFormat().foreground().color() == QColor(Qt::red);
        }
        return red;
    }
    return false;
}

// A peer that says nothing gives a time-out; one that answers with a wrong
// CRC gives "CRC错 1", a red console line and a red head on its entry,
// which stays red as later entries go in front of it.
TEST_F(EndToEnd, SilentPeerTimesOutAndAWrongCrcIsCountedInRed) {
    std::string console;
    msgtext::SetConsoleSink([&console](std::string_view text) { console += text; }, true);
    nettest::UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    Click(c::ChannelUdp);
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(peer.Port()));
    Type(c::ReplyTimeout, QStringLiteral("100"));
    TypeMessage(QStringLiteral("01 03 00 00 00 01 84 0A"));

    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(1));
    ASSERT_EQ(Entries()[0].body, QStringLiteral("超时"));
    EXPECT_EQ(StatsText(), QStringLiteral("发送 1  回复 0  超时 1  CRC错 0"));
    EXPECT_NE(console.find("超时  <"), std::string::npos) << console;

    Type(c::ReplyTimeout, QStringLiteral("5000"));
    Click(c::Send);
    nettest::Bytes request;
    std::uint16_t from = 0;
    ASSERT_TRUE(peer.Receive(request, &from));
    ASSERT_TRUE(peer.Receive(request, &from)) << "the first send's frame came first";
    ASSERT_TRUE(peer.SendTo(from, {0x01, 0x03, 0x02, 0x12, 0x34, 0x00, 0x00}));
    ASSERT_TRUE(WaitFor([&] { return StatsText().contains(QStringLiteral("回复 1")); })) << StatsText().toStdString();
    EXPECT_TRUE(StatsText().startsWith(QStringLiteral("发送 1  回复 1  超时 0  CRC错 1  往返 最小 ")))
        << StatsText().toStdString();
    // Bright red (91) for the reply whose CRC is wrong.
    EXPECT_NE(console.find("\x1b[91m收到报文 <-- 01 03 02 12 34 00 00  <"), std::string::npos) << console;
    auto* view = Get<QPlainTextEdit>(c::ReplyView);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(RedLine(view, QStringLiteral("(1) "))) << View().toStdString();
    EXPECT_EQ(Entries()[0].body, QStringLiteral("01 03 02 12 34 00 00 "));

    // In a loop a good reply goes in front of a wrong one: only the wrong
    // one's head is red, and the view's text is the entries' own.
    Click(c::ModeLoop);
    Type(c::RepeatCount, QStringLiteral("2"));
    Type(c::RepeatDelay, QStringLiteral("100"));
    Click(c::Send);
    ASSERT_TRUE(peer.Receive(request, &from));
    ASSERT_TRUE(peer.SendTo(from, {0x01, 0x03, 0x02, 0x12, 0x34, 0x00, 0x00}));
    ASSERT_TRUE(WaitFor([&] { return Entries().size() == 1 && RedLine(view, QStringLiteral("(1) ")); }));
    ASSERT_TRUE(peer.Receive(request, &from));
    ASSERT_TRUE(peer.SendTo(from, {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}));
    ASSERT_TRUE(WaitForEntries(2));
    const std::vector<Entry> entries = Entries();
    EXPECT_EQ(entries[0].body, QStringLiteral("01 03 02 12 34 B5 33 "));
    EXPECT_EQ(entries[1].body, QStringLiteral("01 03 02 12 34 00 00 "));
    EXPECT_FALSE(RedLine(view, QStringLiteral("(2) ")));
    EXPECT_TRUE(RedLine(view, QStringLiteral("(1) ")));
    EXPECT_FALSE(RedLine(view, QStringLiteral("01 03 02 12 34 00 00"))) << "only the head is marked";
}

// In English every line the window words itself is English: the reply
// view's failure and reason lines and its notes, the status line and the
// console. The entries stay as they are.
TEST_F(EndToEnd, EnglishWindowSaysEverythingInEnglish) {
    struct Chinese {
        ~Chinese() { l10n::UseLanguage(l10n::Language::Chinese); }
    } restore;
    std::string console;
    msgtext::SetConsoleSink([&console](std::string_view text) { console += text; }, false);
    window->SwitchLanguage();
    ASSERT_EQ(l10n::CurrentLanguage(), l10n::Language::English);
    EXPECT_EQ(Text(c::Status), QStringLiteral("Serial port not open"));

    Type(c::PortBox, QStringLiteral("/nonexistent-ovelin/tty"));
    TypeMessage(QStringLiteral("01 03 00 00 00 01 84 0A"));
    Click(c::Send);
    EXPECT_EQ(View(), QStringLiteral("Cannot open the serial port!\n/nonexistent-ovelin/tty: no such device"));

    const std::uint16_t closedPort = nettest::FreePort(SOCK_STREAM);
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    Click(c::ChannelTcp);
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(closedPort));
    Click(c::Listen);
    EXPECT_EQ(View(), QStringLiteral("Cannot connect\n") + closed + QStringLiteral(": connection refused"));
    EXPECT_EQ(Text(c::Status), QStringLiteral("TCP ") + closed + QStringLiteral(" cannot connect: connection refused"));
    Click(c::Listen);

    const std::uint16_t echoPort = nettest::FreePort(SOCK_DGRAM);
    nettest::Socat echo;
    ASSERT_TRUE(echo.StartUdpEcho(echoPort));
    Click(c::ChannelUdp);
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(echoPort));
    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_TRUE(Entries()[0].header.contains(QStringLiteral("字节数: 8"))) << "the entry stays as it is";
    EXPECT_EQ(Text(c::Status), QStringLiteral("UDP to 127.0.0.1:%1").arg(echoPort));
    EXPECT_NE(console.find("Received <-- 01 03 00 00 00 01 84 0A  <"), std::string::npos) << console;

    // A loop of no frames says so in front of the entries.
    Click(c::ModeLoop);
    Type(c::RepeatCount, QStringLiteral("0"));
    Click(c::Send);
    const QString view = View();
    EXPECT_TRUE(view.section(QLatin1Char('\n'), 0, 0)
                    .endsWith(QStringLiteral("    Count is 0, nothing sent: enter in \"Count\" how many times the loop "
                                             "sends")))
        << view.toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("(1) "))) << "the view keeps its entries";
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    EXPECT_EQ(console.find("收到"), std::string::npos) << console;
}

TEST_F(EndToEnd, TcpConnectSendsAndAFrameBeforeTheConnectionIsRefused) {
    const std::uint16_t echoPort = nettest::FreePort(SOCK_STREAM);
    nettest::Socat echo;
    ASSERT_TRUE(echo.StartTcpEcho(echoPort));

    Click(c::ChannelTcp);
    EXPECT_EQ(Text(c::Listen), QStringLiteral("连接"));
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(echoPort));
    Click(c::Listen);
    EXPECT_EQ(View(), QStringLiteral("链接成功"));
    TypeMessage(QStringLiteral("A1 B2"));
    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(1));
    std::vector<Entry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 1);
    // TCP names no source.
    EXPECT_TRUE(entries[0].header.endsWith(QStringLiteral("    字节数: 2  "))) << entries[0].header.toStdString();
    EXPECT_EQ(entries[0].body, QStringLiteral("A1 B2 "));
    Click(c::Listen);
    EXPECT_FALSE(Checked(c::Listen));

    // Nothing listens on the new port: the box stays ticked, and a frame
    // cannot leave. One line says so; nothing waits to leave later, and
    // nothing times out.
    const std::uint16_t laterPort = nettest::FreePort(SOCK_STREAM);
    Type(c::DestPort, QString::number(laterPort));
    Click(c::Listen);
    // Why, as the serial channel's reason line says it; and the status line.
    const QString peer = QStringLiteral("127.0.0.1:%1").arg(laterPort);
    EXPECT_EQ(View(), QStringLiteral("链接失败\n") + peer + QStringLiteral(": 连接被拒绝"));
    EXPECT_EQ(Text(c::Status), QStringLiteral("TCP ") + peer + QStringLiteral(" 链接失败：连接被拒绝"));
    EXPECT_TRUE(Checked(c::Listen));
    Type(c::ReplyTimeout, QStringLiteral("100"));
    TypeMessage(QStringLiteral("C3"));
    Click(c::Send);
    const QString refused = View();
    EXPECT_TRUE(refused.trimmed().endsWith(QStringLiteral("    未连接，未发送"))) << refused.toStdString();
    EXPECT_EQ(refused.trimmed().count(QLatin1Char('\n')), 0) << "one line";
    EXPECT_EQ(StatsText(), QStringLiteral("发送 0  回复 0  超时 0  CRC错 0"));
    Idle(400);
    EXPECT_EQ(View(), refused);

    // A server comes; connecting again succeeds, and the next send sends its
    // own frame, only that.
    nettest::Socat later;
    ASSERT_TRUE(later.StartTcpEcho(laterPort));
    Click(c::Listen);
    Click(c::Listen);
    EXPECT_EQ(View(), QStringLiteral("链接成功"));
    Type(c::ReplyTimeout, QStringLiteral("1000"));
    TypeMessage(QStringLiteral("D4"));
    Click(c::Send);
    ASSERT_TRUE(WaitForEntries(1)) << View().toStdString();
    Idle(300);
    entries = Entries();
    ASSERT_EQ(entries.size(), 1u) << View().toStdString();
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[0].body, QStringLiteral("D4 "));
}

// What the user can do while a TCP peer takes nothing more: a bridge that
// answers each frame at once but reads slower than Ovelin writes (here a peer
// with a 4 KB receive buffer that answers every 20 ms and reads nothing), a
// loop of 64000-byte frames and a one-minute time-out. Once the stack holds
// all it takes, a write waits for the peer. The action comes as the window
// system delivers it: queued with the other input, so that a wait that held
// user input back would hold it back too.
enum class UserAction { Stop, Exit, Escape, CloseBox };

class StalledPeer : public EndToEnd, public ::testing::WithParamInterface<UserAction> {
protected:
    void Post(UserAction action) {
        QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        using Queued = QWindowSystemInterface::AsynchronousDelivery;
        switch (action) {
            case UserAction::Stop:
            case UserAction::Exit: {
                auto* button = Get<QPushButton>(action == UserAction::Stop ? c::Send : c::Cancel);
                const QPoint centre = button->rect().center();
                const QPointF local = button->mapTo(window.get(), centre);
                const QPointF global = button->mapToGlobal(centre);
                QWindowSystemInterface::handleMouseEvent<Queued>(handle, local, global, Qt::LeftButton, Qt::LeftButton,
                                                                 QEvent::MouseButtonPress);
                QWindowSystemInterface::handleMouseEvent<Queued>(handle, local, global, Qt::NoButton, Qt::LeftButton,
                                                                 QEvent::MouseButtonRelease);
                break;
            }
            case UserAction::Escape:
                QWindowSystemInterface::handleKeyEvent<Queued>(handle, QEvent::KeyPress, Qt::Key_Escape,
                                                               Qt::NoModifier);
                QWindowSystemInterface::handleKeyEvent<Queued>(handle, QEvent::KeyRelease, Qt::Key_Escape,
                                                               Qt::NoModifier);
                break;
            case UserAction::CloseBox: QWindowSystemInterface::handleCloseEvent<Queued>(handle); break;
        }
    }
    bool TookEffect(UserAction action) const {
        return action == UserAction::Stop ? window->GetControlText(c::Send) == "发送" : !window->isVisible();
    }
};

TEST_P(StalledPeer, StopAndCloseTakeEffectWithinOneSecond) {
    const UserAction action = GetParam();
    nettest::TcpServer peer(0, 8, 4096);
    ASSERT_TRUE(peer.ok());
    Click(c::ChannelTcp);
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(peer.Port()));
    Click(c::Listen);
    ASSERT_EQ(View(), QStringLiteral("链接成功"));
    const int first = peer.Accept();
    ASSERT_GE(first, 0);
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] { nettest::TcpServer::Write(first, {0x06}); });
    answering.start(20);
    Type(c::ReplyTimeout, QStringLiteral("60000"));
    Click(c::ModeLoop);
    Type(c::RepeatCount, QStringLiteral("100000"));
    Type(c::RepeatDelay, QStringLiteral("10"));
    Get<QPlainTextEdit>(c::Message)->setPlainText(QStringLiteral("5A ").repeated(64000));

    // Timers run whatever the window is doing: they look at the statistics
    // while the write waits, act, and see when the action has taken effect.
    // Should nothing take it, the peer lets go after 15 s.
    QElapsedTimer clock;
    QString statsBefore, statsAtAction;
    qint64 actedAt = -1;
    qint64 effectAt = -1;
    QTimer::singleShot(2500, [&] { statsBefore = StatsText(); });
    QTimer::singleShot(3000, [&] {
        statsAtAction = StatsText();
        answering.stop();
        actedAt = clock.elapsed();
        Post(action);
    });
    QTimer effect;
    QObject::connect(&effect, &QTimer::timeout, [&] {
        if (actedAt >= 0 && effectAt < 0 && TookEffect(action)) effectAt = clock.elapsed();
    });
    effect.start(5);
    QTimer::singleShot(15000, [&] {
        peer.CloseListener();
        peer.CloseConnection(first, true);
    });
    clock.start();
    Click(c::Send);
    ASSERT_TRUE(WaitFor([&] { return effectAt >= 0; }, 30000));

    // The write did wait: no frame left, and no reply came, for half a second.
    EXPECT_EQ(statsBefore, statsAtAction);
    EXPECT_FALSE(statsAtAction.startsWith(QStringLiteral("发送 0 "))) << statsAtAction.toStdString();
    EXPECT_LT(effectAt - actedAt, 1000);
    if (action != UserAction::Stop) return;

    // The write is abandoned: the connection is dropped and made again, and
    // nothing more is sent on it.
    EXPECT_TRUE(nettest::TcpServer::WaitEof(first));
    const int second = peer.Accept();
    ASSERT_GE(second, 0);
    EXPECT_FALSE(nettest::TcpServer::AnythingWithin(second, 500));
    EXPECT_TRUE(Checked(c::Listen));
}

std::string ActionName(const ::testing::TestParamInfo<UserAction>& info) {
    static const char* const names[] = {"Stop", "Exit", "Escape", "CloseBox"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Actions, StalledPeer,
                         ::testing::Values(UserAction::Stop, UserAction::Exit, UserAction::Escape,
                                           UserAction::CloseBox),
                         ActionName);

TEST_F(EndToEnd, UdpWatchShowsADatagramAndClearingClosesThePort) {
    const std::uint16_t watchPort = nettest::FreePort(SOCK_DGRAM);
    Click(c::ChannelUdp);
    ASSERT_TRUE(Visible(c::WatchPort));
    Type(c::WatchPort, QString::number(watchPort));
    Click(c::Listen);
    EXPECT_TRUE(Checked(c::Listen));
    EXPECT_EQ(View(), QString());
    EXPECT_FALSE(nettest::UdpPeer(watchPort).ok()) << "the watch holds its port";

    nettest::UdpPeer sender;
    ASSERT_TRUE(sender.ok());
    ASSERT_TRUE(sender.SendTo(watchPort, {0x68, 0x00, 0xFF}));
    ASSERT_TRUE(WaitForEntries(1));
    const std::vector<Entry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_TRUE(
        entries[0].header.endsWith(QStringLiteral("    字节数: 3  \t <\u2014 ip:127.0.0.1 port:%1").arg(sender.Port())))
        << entries[0].header.toStdString();
    EXPECT_EQ(entries[0].body, QStringLiteral("68 00 FF "));

    Click(c::Listen);
    EXPECT_FALSE(Checked(c::Listen));
    EXPECT_TRUE(nettest::UdpPeer(watchPort).ok()) << "clearing the box closes the port";
}

TEST_F(EndToEnd, SwitchingChannelsShowsTheirControlsAndClearsListening) {
    const int serialControls[] = {c::PortBox,     c::BaudBox,     c::ParityBox,
                                  c::DataBitsBox, c::StopBitsBox, c::StopBitsLabel};
    const int networkControls[] = {c::DestIp, c::DestPort, c::WatchPort};

    Click(c::ChannelUdp);
    for (int id : serialControls) EXPECT_FALSE(Visible(id)) << id;
    for (int id : networkControls) EXPECT_TRUE(Visible(id)) << id;
    EXPECT_EQ(Text(c::PortLabel), QStringLiteral("目的IP"));
    EXPECT_EQ(Text(c::ParityLabel), QStringLiteral("目的端口"));
    EXPECT_EQ(Text(c::DataBitsLabel), QStringLiteral("监听端口"));
    EXPECT_TRUE(Visible(c::DataBitsLabel));
    EXPECT_EQ(Text(c::Listen), QStringLiteral("监控"));
    EXPECT_FALSE(Checked(c::Listen));

    // Count and listening set up on UDP...
    const std::uint16_t watchPort = nettest::FreePort(SOCK_DGRAM);
    Click(c::ModeLoop);
    Type(c::RepeatCount, QStringLiteral("5"));
    Type(c::WatchPort, QString::number(watchPort));
    Click(c::Listen);
    ASSERT_FALSE(nettest::UdpPeer(watchPort).ok());
    // ...survive a click on the radio already chosen...
    Click(c::ChannelUdp);
    EXPECT_TRUE(Checked(c::Listen));
    EXPECT_EQ(Text(c::RepeatCount), QStringLiteral("5"));
    EXPECT_FALSE(nettest::UdpPeer(watchPort).ok()) << "still watching";

    // ...and not a change of channel.
    Click(c::ChannelTcp);
    EXPECT_EQ(Text(c::Listen), QStringLiteral("连接"));
    EXPECT_FALSE(Checked(c::Listen));
    EXPECT_EQ(Text(c::RepeatCount), QStringLiteral("0"));
    EXPECT_TRUE(nettest::UdpPeer(watchPort).ok()) << "the watch closed its port";
    EXPECT_FALSE(Visible(c::WatchPort));
    EXPECT_FALSE(Visible(c::DataBitsLabel));
    EXPECT_TRUE(Visible(c::DestIp));
    EXPECT_TRUE(Visible(c::DestPort));

    // Leaving TCP while "连接" holds a connection closes it.
    nettest::TcpServer server;
    ASSERT_TRUE(server.ok());
    ASSERT_NO_FATAL_FAILURE(ChoosePeer(server.Port()));
    Click(c::Listen);
    EXPECT_EQ(View(), QStringLiteral("链接成功"));
    const int accepted = server.Accept();
    ASSERT_GE(accepted, 0);
    Click(c::ChannelUdp);
    EXPECT_FALSE(Checked(c::Listen));
    EXPECT_EQ(Text(c::Listen), QStringLiteral("监控"));
    EXPECT_TRUE(Visible(c::WatchPort));
    EXPECT_TRUE(nettest::TcpServer::WaitEof(accepted)) << "the connection was closed";

    Click(c::ChannelSerial);
    for (int id : serialControls) EXPECT_TRUE(Visible(id)) << id;
    for (int id : networkControls) EXPECT_FALSE(Visible(id)) << id;
    EXPECT_EQ(Text(c::PortLabel), QStringLiteral("串口"));
    EXPECT_EQ(Text(c::ParityLabel), QStringLiteral("校验"));
    EXPECT_EQ(Text(c::DataBitsLabel), QStringLiteral("数据位"));
    EXPECT_TRUE(Visible(c::DataBitsLabel));
    EXPECT_EQ(Text(c::Listen), QStringLiteral("监控"));
    EXPECT_FALSE(Checked(c::Listen));
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
