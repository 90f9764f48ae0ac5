// The window's rule table ("应答..."): the real window offscreen answers
// real clients on loopback and a real pty, through the responder the
// command line runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <fstream>
#include <string>

#include "app/OvelinDlg.h"
#include "app/RememberedSettings.h"
#include "app/WindowResponder.h"
#include "l10n/Language.h"
#include "sequence/Rules.h"
#include "support/Files.h"
#include "support/Loopback.h"
#include "support/NetPeers.h"
#include "support/SerialPeers.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"
#include "ui/RuleTableBox.h"
#include "ui/SettingsFile.h"

namespace {

namespace c = app::ctl;
using nettest::B;
using nettest::Bytes;

// The table's columns of the hit counts.
constexpr int kMatchedColumn = 6;
constexpr int kAnsweredColumn = 7;

const char kRules[] = R"(format = "ovelin-rules"
version = 1

[[rule]]
name = "ping"
match = "70 69 6E 67"
reply = "70 6F 6E 67"
)";

class RuleTableWindowTest : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        rulesPath = dir.path + "/rules.toml";
        std::ofstream(rulesPath) << kRules;
    }
    // "应答..." in the window's menu.
    ui::RuleTableBox* OpenTable() {
        window->Control(c::Message)->setFocus();
        EXPECT_TRUE(testsupport::ChooseMenuItemByKeys(QStringLiteral("应答...")));
        auto* box = window->findChild<ui::RuleTableBox*>();
        if (box == nullptr) {
            ADD_FAILURE() << "no rule table";
            return window->OpenRuleTable();
        }
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->OpenRules(rulesPath)) << (boxes.empty() ? "" : boxes.back());
        return box;
    }
    void StartOn(ui::RuleTableBox* box, std::uint16_t port) {
        box->PortBox()->setValue(port);
        ASSERT_EQ(box->StartButton()->text(), "启动应答");
        QTest::mouseClick(box->StartButton(), Qt::LeftButton);
        ASSERT_EQ(box->StartButton()->text(), "停止应答") << box->StateLine()->text().toStdString();
    }
    static QString CellText(QTableWidget* table, int row, int column) {
        QTableWidgetItem* item = table->item(row, column);
        return item != nullptr ? item->text() : QString();
    }
    bool CountsShow(ui::RuleTableBox* box, int row, const QString& matched, const QString& answered) {
        return WaitFor([&] {
            return CellText(box->RuleTable(), row, kMatchedColumn) == matched &&
                CellText(box->RuleTable(), row, kAnsweredColumn) == answered;
        });
    }
    std::string ReplyView() const { return window->ReplyViewWidgetText().toStdString(); }

    testsupport::TempDir dir{"ovelin-rule-table"};
    std::string rulesPath;
};

// UDP: a loaded rule answers a client, its counts show, the entries and the
// log carry the peer; a frame no rule took becomes a rule that answers the
// next one; the table saves to a file that reads back; stopping frees the port.
TEST_F(RuleTableWindowTest, AnswersOnUdpAndTurnsAnUnmatchedFrameIntoARule) {
    Click(c::ChannelUdp);
    const std::string logPath = dir.path + "/answers.log";
    ASSERT_TRUE(window->Logic().StartLog(logPath));
    ui::RuleTableBox* box = OpenTable();
    ASSERT_EQ(box->RuleTable()->rowCount(), 1);
    EXPECT_EQ(CellText(box->RuleTable(), 0, 1), "ping");
    const std::uint16_t port = nettest::FreePort(SOCK_DGRAM);
    StartOn(box, port);
    EXPECT_EQ(box->StateLine()->text(), QString("应答中：UDP %1").arg(port));
    EXPECT_NE(window->GetControlText(c::Status).find("应答 UDP " + std::to_string(port)), std::string::npos);

    nettest::UdpPeer client;
    ASSERT_TRUE(client.ok());
    const std::string peer = "ip:127.0.0.1 port:" + std::to_string(client.Port());
    Bytes got;
    ASSERT_TRUE(client.SendTo(port, B("ping")));
    ASSERT_TRUE(client.Receive(got));
    EXPECT_EQ(got, B("pong"));
    EXPECT_TRUE(CountsShow(box, 0, "1", "1"));
    ASSERT_TRUE(WaitFor([&] { return ReplyView().find("应答（规则 1 ping）") != std::string::npos; }));
    EXPECT_NE(ReplyView().find("字节数: 4  " + peer + "  请求（规则 1 ping）"), std::string::npos) << ReplyView();
    EXPECT_NE(ReplyView().find("字节数: 4  " + peer + "  应答（规则 1 ping）"), std::string::npos) << ReplyView();
    EXPECT_TRUE(WaitForStats("发送 1  回复 1  超时 0")) << StatsText().toStdString();

    // A frame no rule takes: counted, kept with its bytes and sender, and made a rule.
    ASSERT_TRUE(client.SendTo(port, B("abc")));
    QTableWidget* frames = box->UnmatchedTable();
    ASSERT_TRUE(WaitFor([&] { return frames->rowCount() == 1; }));
    EXPECT_EQ(CellText(frames, 0, 0).toStdString(), peer);
    EXPECT_EQ(CellText(frames, 0, 1), "3");
    EXPECT_EQ(CellText(frames, 0, 2), "61 62 63");
    EXPECT_NE(ReplyView().find(peer + "  请求（没有规则应答）"), std::string::npos) << ReplyView();
    EXPECT_FALSE(client.Receive(got, nullptr, 200));
    frames->selectRow(0);
    QTest::mouseClick(box->FromFrameButton(), Qt::LeftButton);
    auto* editor = box->findChild<ui::RuleEditor*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->MatchField()->text(), "61 62 63");
    testsupport::WindowFixture::ReplaceText(editor->ReplyField(), "78 79 {r0}");
    editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(box->RuleTable()->rowCount(), 2);
    EXPECT_EQ(CellText(box->RuleTable(), 1, 2), "61 62 63");
    EXPECT_TRUE(CountsShow(box, 1, "0", "0"));
    EXPECT_TRUE(CountsShow(box, 0, "1", "1"));  // the first rule keeps its counts

    ASSERT_TRUE(client.SendTo(port, B("abc")));
    ASSERT_TRUE(client.Receive(got));
    EXPECT_EQ(got, (Bytes{0x78, 0x79, 0x61}));
    EXPECT_TRUE(CountsShow(box, 1, "1", "1"));

    // The table with its new rule, saved, reads back as the same two rules.
    const std::string savedPath = dir.path + "/saved.toml";
    ASSERT_TRUE(box->SaveRulesAs(savedPath));
    const sequence::ParsedRules saved = sequence::ParseRules(testsupport::ReadFile(savedPath));
    ASSERT_TRUE(saved.errors.empty());
    ASSERT_EQ(saved.rules.rules.size(), 2u);
    EXPECT_EQ(saved.rules.rules[1].matchText, "61 62 63");
    EXPECT_EQ(saved.rules.rules[1].replyText, "78 79 {r0}");

    // Stopping closes the port: another socket binds it.
    QTest::mouseClick(box->StartButton(), Qt::LeftButton);
    EXPECT_EQ(box->StartButton()->text(), "启动应答");
    nettest::UdpPeer after(port);
    EXPECT_TRUE(after.ok());

    window->Logic().StopLog();
    const std::string log = testsupport::ReadFile(logPath);
    EXPECT_NE(log.find("udp-listen " + std::to_string(port) + " << 4 bytes 70 69 6E 67 " + peer), std::string::npos)
        << log;
    EXPECT_NE(log.find("udp-listen " + std::to_string(port) + " >> 4 bytes 70 6F 6E 67 " + peer), std::string::npos)
        << log;
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A TCP server listens on 127.0.0.1 unless "所有地址" is chosen, answers a
// client for as long as it stays connected, and lets go of the port when
// stopped.
TEST_F(RuleTableWindowTest, AnswersAsATcpServerOnLoopbackUnlessEveryAddressIsChosen) {
    Click(c::ChannelTcp);
    ui::RuleTableBox* box = OpenTable();
    ASSERT_TRUE(box->AddressBox()->isVisible());
    EXPECT_EQ(box->AddressBox()->currentText(), "127.0.0.1");
    EXPECT_EQ(box->AddressBox()->itemText(ui::RuleTableBox::kAllAddresses), "所有地址");
    const std::uint16_t port = nettest::FreePort(SOCK_STREAM);
    StartOn(box, port);
    EXPECT_EQ(box->StateLine()->text(), QString("应答中：TCP 127.0.0.1:%1").arg(port));
    EXPECT_FALSE(box->AddressBox()->isEnabled());

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = testsupport::Loopback(port);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(nettest::TcpServer::Write(client, B("ping")));
        EXPECT_EQ(nettest::TcpServer::Read(client, 4), B("pong")) << i;
    }
    EXPECT_TRUE(CountsShow(box, 0, "3", "3"));
    const std::string peer = "ip:127.0.0.1 port:" + std::to_string(testsupport::LocalPortOf(client));
    EXPECT_NE(ReplyView().find(peer + "  应答（规则 1 ping）"), std::string::npos) << ReplyView();

    QTest::mouseClick(box->StartButton(), Qt::LeftButton);
    EXPECT_TRUE(nettest::TcpServer::WaitEof(client));
    ::close(client);
    nettest::TcpServer again(port);
    EXPECT_TRUE(again.ok());
    again.CloseListener();

    // Every address, chosen on purpose, says so where it answers.
    box->AddressBox()->setCurrentIndex(ui::RuleTableBox::kAllAddresses);
    StartOn(box, port);
    EXPECT_EQ(box->StateLine()->text(), QString("应答中：TCP 0.0.0.0:%1").arg(port));
    QTest::mouseClick(box->StartButton(), Qt::LeftButton);
}

// The port and "所有地址" are remembered with the window's settings, through
// its settings file; a remembered "所有地址" is said in words before it is
// used, and a UDP port's every address does not become the TCP choice.
TEST_F(RuleTableWindowTest, PortAndEveryAddressAreRememberedAndShownPlainly) {
    Click(c::ChannelTcp);
    ui::RuleTableBox* box = OpenTable();
    EXPECT_EQ(box->StateLine()->text(), "未应答");
    const std::uint16_t port = nettest::FreePort(SOCK_STREAM);
    box->PortBox()->setValue(port);
    box->AddressBox()->setCurrentIndex(ui::RuleTableBox::kAllAddresses);
    const QString file = QString::fromStdString(dir.path + "/settings.ini");
    ASSERT_TRUE(ui::WriteSettingsFile(file, window->CaptureSettings()));

    window = std::make_unique<ui::COvelinWindow>(nullptr, PortRoots());
    window->RestoreSettings(ui::ReadSettingsFile(file).values);
    box = window->OpenRuleTable();
    ASSERT_TRUE(box->AddressBox()->isVisible());
    EXPECT_EQ(box->PortBox()->value(), port);
    EXPECT_EQ(box->AddressBox()->currentText(), "所有地址");
    EXPECT_EQ(box->StateLine()->text(), "未应答；启动后在所有地址（0.0.0.0）上监听");
    EXPECT_EQ(box->StateLine()->accessibleName(), box->StateLine()->text());
    QTest::mouseClick(box->StartButton(), Qt::LeftButton);
    EXPECT_EQ(box->StateLine()->text(), QString("应答中：TCP 0.0.0.0:%1").arg(port));
    QTest::mouseClick(box->StartButton(), Qt::LeftButton);

    box->AddressBox()->setCurrentIndex(ui::RuleTableBox::kLoopbackOnly);
    EXPECT_EQ(box->StateLine()->text(), "未应答");
    Click(c::ChannelUdp);
    EXPECT_EQ(box->AddressBox()->currentText(), "所有地址");
    Click(c::ChannelTcp);
    EXPECT_EQ(box->AddressBox()->currentText(), "127.0.0.1");
    EXPECT_EQ(window->CaptureSettings().at(app::key::AnswerAllAddresses), "0");
}

// The framing is set beside "启动应答" for the channel chosen, read with the
// file's own checks (a wrong delimiter is named and nothing starts), saved
// into the rules file so that it reads back the same, and taken at the
// next start: a request in two TCP writes 100 ms apart is one frame, cut at
// its delimiter, with a gap of 2000 ms.
TEST_F(RuleTableWindowTest, FramingIsSetInTheTableSavedAndTakenAtTheNextStart) {
    ui::RuleTableBox* box = OpenTable();
    ASSERT_TRUE(box->SerialEndBox()->isVisible());
    EXPECT_FALSE(box->TcpEndBox()->isVisible());
    EXPECT_EQ(box->SerialEndBox()->accessibleName(), "分帧");
    EXPECT_FALSE(box->SerialChecksumBox()->isEnabled());
    box->SerialEndBox()->setCurrentIndex(2);  // a checksum that holds
    ASSERT_TRUE(box->SerialChecksumBox()->isEnabled());
    box->SerialChecksumBox()->setCurrentText("XOR-8");
    QTest::mouseClick(box->SerialGapInCharactersBox(), Qt::LeftButton);
    EXPECT_FALSE(box->SerialGapBox()->isEnabled());

    Click(c::ChannelTcp);
    ASSERT_TRUE(box->TcpEndBox()->isVisible());
    EXPECT_FALSE(box->SerialEndBox()->isVisible());
    box->TcpEndBox()->setCurrentIndex(1);  // a delimiter
    box->TcpGapBox()->setValue(2000);
    testsupport::WindowFixture::ReplaceText(box->DelimiterField(), "0D 0G");
    QTest::keyClick(box->DelimiterField(), Qt::Key_Return);
    ASSERT_TRUE(box->FramingErrorLine()->isVisible());
    EXPECT_NE(box->FramingErrorLine()->text().toStdString().find("delimiter"), std::string::npos);
    const std::uint16_t port = nettest::FreePort(SOCK_STREAM);
    box->PortBox()->setValue(port);
    QTest::mouseClick(box->StartButton(), Qt::LeftButton);
    EXPECT_EQ(box->StartButton()->text(), "启动应答");
    EXPECT_EQ(box->StateLine()->text(), box->FramingErrorLine()->text());
    EXPECT_EQ(box->DelimiterField()->text(), "0D 0G");
    testsupport::WindowFixture::ReplaceText(box->DelimiterField(), "0D 0A");
    QTest::keyClick(box->DelimiterField(), Qt::Key_Return);
    EXPECT_FALSE(box->FramingErrorLine()->isVisible());

    ASSERT_TRUE(box->SaveRules());
    const std::string text = testsupport::ReadFile(rulesPath);
    const sequence::ParsedRules saved = sequence::ParseRules(text);
    ASSERT_TRUE(saved.errors.empty()) << text;
    EXPECT_EQ(saved.rules.serial.end, sequence::SerialFraming::End::Checksum);
    ASSERT_TRUE(saved.rules.serial.checksum);
    EXPECT_EQ(saved.rules.serial.checksum->checksum->Name(), "XOR-8");
    EXPECT_TRUE(saved.rules.serial.gapInCharacters);
    EXPECT_EQ(saved.rules.tcp.end, sequence::TcpFraming::End::Delimiter);
    EXPECT_EQ(saved.rules.tcp.delimiter, (Bytes{0x0D, 0x0A}));
    EXPECT_EQ(saved.rules.tcp.gapMs, 2000u);
    EXPECT_EQ(sequence::RulesFileText(saved.rules), text);
    ASSERT_TRUE(box->OpenRules(rulesPath));
    EXPECT_EQ(box->TcpEndBox()->currentIndex(), 1);
    EXPECT_EQ(box->DelimiterField()->text(), "0D 0A");

    StartOn(box, port);
    EXPECT_FALSE(box->TcpEndBox()->isEnabled());
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = testsupport::Loopback(port);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(nettest::TcpServer::Write(client, B("pi")));
    QTest::qWait(100);
    ASSERT_TRUE(nettest::TcpServer::Write(client, B("ng\r\n")));
    QTableWidget* frames = box->UnmatchedTable();
    ASSERT_TRUE(WaitFor([&] { return frames->rowCount() == 1; }, 1500));
    EXPECT_EQ(CellText(frames, 0, 2), "70 69 6E 67 0D 0A");
    ::close(client);
    QTest::mouseClick(box->StartButton(), Qt::LeftButton);
    EXPECT_TRUE(box->TcpEndBox()->isEnabled());

    window->SwitchLanguage();
    ASSERT_TRUE(WaitFor([&] { return box->TcpEndBox()->accessibleName() == "Framing"; }));
    EXPECT_EQ(box->TcpEndBox()->itemText(1), "Delimiter");
    EXPECT_EQ(box->DelimiterField()->accessibleName(), "Delimiter");
    window->SwitchLanguage();
    EXPECT_TRUE(WaitFor([&] { return box->TcpEndBox()->accessibleName() == "分帧"; }));
}

// A rule with a mistake stays in its form with what is wrong under it;
// nothing is added until it reads.
TEST_F(RuleTableWindowTest, ARuleThatDoesNotReadStaysInItsForm) {
    ui::RuleTableBox* box = OpenTable();
    ui::RuleEditor* editor = box->AddRule();
    ASSERT_NE(editor, nullptr);
    testsupport::WindowFixture::ReplaceText(editor->MatchField(), "01 03 {count:2}");
    testsupport::WindowFixture::ReplaceText(editor->ReplyField(), "01 83 {counted}");
    editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->ErrorLine()->isVisible());
    EXPECT_NE(editor->ErrorLine()->text().toStdString().find("counted"), std::string::npos);
    EXPECT_EQ(box->RuleTable()->rowCount(), 1);
    testsupport::WindowFixture::ReplaceText(editor->ReplyField(), "01 83 {count}");
    editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(box->RuleTable()->rowCount(), 2);
}

// In English every text of the table is English, and what assistive
// technology reads is what the table shows.
TEST_F(RuleTableWindowTest, TheTableSpeaksEnglishAndIsNamedAsItShows) {
    Click(c::ChannelTcp);
    ui::RuleTableBox* box = OpenTable();
    window->SwitchLanguage();
    ASSERT_EQ(l10n::CurrentLanguage(), l10n::Language::English);
    ASSERT_TRUE(WaitFor([&] { return box->windowTitle() == "Answer rules"; }));
    EXPECT_EQ(box->StartButton()->text(), "Start answering");
    EXPECT_EQ(box->StartButton()->accessibleName(), box->StartButton()->text());
    EXPECT_EQ(box->FromFrameButton()->text(), "Make a rule from the unmatched frame");
    EXPECT_EQ(box->AddressBox()->itemText(ui::RuleTableBox::kAllAddresses), "All addresses");
    EXPECT_EQ(box->AddressBox()->accessibleName(), "Address");
    EXPECT_EQ(box->RuleTable()->horizontalHeaderItem(kMatchedColumn)->text(), "Matched");
    QTableWidgetItem* on = box->RuleTable()->item(0, 0);
    EXPECT_EQ(on->text(), "On");
    on->setCheckState(Qt::Unchecked);
    EXPECT_EQ(box->RuleTable()->item(0, 0)->text(), "Off");
    EXPECT_FALSE(window->Logic().Answering().Rules().rules[0].enabled);
    EXPECT_EQ(box->StateLine()->text(), "Not answering");
    EXPECT_EQ(box->StateLine()->accessibleName(), box->StateLine()->text());
    window->SwitchLanguage();
    EXPECT_TRUE(WaitFor([&] { return box->StartButton()->text() == "启动应答"; }));
}

// On a serial line the responder owns the port the window's boxes name: the
// window's own send there is refused in one line, and when the device goes
// and comes back (socat's far end restarted), it answers again.
TEST_F(RuleTableWindowTest, SerialAnswersAgainAfterTheDeviceReturnsAndTheWindowKeepsOff) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    Click(c::ChannelSerial);
    Type(c::PortBox, QString::fromStdString(pair.a));
    ui::RuleTableBox* box = OpenTable();
    StartOn(box, 1);
    EXPECT_FALSE(box->PortBox()->isVisible());
    EXPECT_NE(box->StateLine()->text().toStdString().find("应答中：" + pair.a + " 9600 8N1"), std::string::npos)
        << box->StateLine()->text().toStdString();

    {
        serialtest::FarEnd master(pair.b);
        ASSERT_TRUE(master.Ok());
        // The driver's worker clears the line as it starts: a request sent in
        // that moment is lost, as one sent before the port opened would be.
        EXPECT_TRUE(WaitFor(
            [&] {
                if (!master.Write(B("ping"))) return false;
                return master.Read(4, 300) == B("pong");
            },
            10000));
    }

    TypeMessage("01 02 03");
    Click(c::Send);
    EXPECT_TRUE(WaitFor([&] {
        return ReplyView().find(pair.a + " 正在应答，窗口不在这个串口上收发") != std::string::npos;
    })) << ReplyView();

    pair.Replug();
    serialtest::FarEnd master(pair.b);
    ASSERT_TRUE(master.Ok());
    Bytes got;
    // The port is opened again once the device is back; until then a request is lost.
    ASSERT_TRUE(WaitFor(
        [&] {
            if (!master.Write(B("ping"))) return false;
            got = master.Read(4, 300);
            return got == B("pong");
        },
        30000));
    EXPECT_TRUE(WaitFor([&] { return CellText(box->RuleTable(), 0, kAnsweredColumn).toInt() >= 2; }));
    QTest::mouseClick(box->StartButton(), Qt::LeftButton);
    EXPECT_EQ(box->StartButton()->text(), "启动应答");
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
