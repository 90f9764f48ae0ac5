#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/OvelinDlg.h"
#include "app/RememberedSettings.h"
#include "msgtext/Checksum.h"
#include "support/Loopback.h"
#include "support/WindowFixture.h"
#include "ui/ChecksumPicker.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;

// The window talking UDP to a socket of the test on loopback, which answers
// each datagram as the test says.
class UdpWindowTest : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_GE(peer, 0);
        Click(c::ChannelUdp);
        window->SetIpAddress(c::DestIp, 0x7F000001);
        Type(c::DestPort, QString::number(testsupport::LocalPortOf(peer)));
    }
    void TearDown() override {
        if (peer >= 0) ::close(peer);
        WindowFixture::TearDown();
    }
    // Answers the next datagram with `reply` (its bytes given back when
    // `reply` is empty); the datagram's bytes.
    std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& reply = {}) {
        std::vector<std::uint8_t> got(65536);
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        ssize_t n = -1;
        WaitFor([&] {
            n = ::recvfrom(peer, got.data(), got.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            return n >= 0;
        });
        if (n < 0) return {};
        got.resize(static_cast<std::size_t>(n));
        const std::vector<std::uint8_t>& answer = reply.empty() ? got : reply;
        ::sendto(peer, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
        return got;
    }
    ui::ChecksumPicker* Picker() const { return window->findChild<ui::ChecksumPicker*>(); }
    void Pick(const QString& name) {
        QAction* item = testsupport::MenuAction(Picker()->menu(), name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        item->trigger();
    }
    QString StatsText() { return Get<QLineEdit>(c::Stats)->text(); }

    int peer = testsupport::BoundLoopbackSocket(SOCK_DGRAM);
};

using ChecksumPickerTest = UdpWindowTest;

// "CRC校验" appends what the drop-down picks, and the statistics row checks
// the reply by it: a CRC-16/XMODEM reply with a wrong checksum counts in
// "CRC错", a right one does not.
TEST_F(ChecksumPickerTest, CrcButtonAndReplyCheckFollowTheChoice) {
    ASSERT_NE(Picker(), nullptr);
    EXPECT_EQ(Picker()->accessibleName(), QStringLiteral("校验算法：CRC-16/MODBUS"));
    Pick(QStringLiteral("CRC-16/XMODEM"));
    EXPECT_EQ(Picker()->accessibleName(), QStringLiteral("校验算法：CRC-16/XMODEM"));

    TypeMessage(QStringLiteral("31 32 33 34 35 36 37 38 39"));
    Click(c::AppendCrc);
    // The check value of "123456789", high byte first.
    EXPECT_EQ(Get<QPlainTextEdit>(c::Message)->toPlainText(), QStringLiteral("31 32 33 34 35 36 37 38 3931C3"));

    ReplaceText(Get<QLineEdit>(c::ReplyTimeout), QStringLiteral("2000"));
    Click(c::Send);
    const std::vector<std::uint8_t> sent = Answer({0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x31, 0xC4});
    EXPECT_EQ(sent.size(), 11u);
    ASSERT_TRUE(WaitFor([&] { return StatsText().startsWith(QStringLiteral("发送 1  回复 1")); }));
    EXPECT_TRUE(StatsText().contains(QStringLiteral("CRC错 1"))) << StatsText().toStdString();

    Click(c::Send);
    Answer();  // its own bytes: a right checksum
    ASSERT_TRUE(WaitFor([&] { return StatsText().startsWith(QStringLiteral("发送 1  回复 1")); }));
    EXPECT_TRUE(StatsText().contains(QStringLiteral("CRC错 0"))) << StatsText().toStdString();
}

// The choice is kept by its catalogue name, comes back at the next start,
// and "恢复默认设置" brings back CRC-16/MODBUS.
TEST_F(ChecksumPickerTest, ChoiceIsRememberedByName) {
    Pick(QStringLiteral("CRC-32/ISO-HDLC"));
    const app::SettingsMap saved = window->CaptureSettings();
    EXPECT_EQ(saved.at(app::key::Checksum), "CRC-32/ISO-HDLC");

    window = std::make_unique<ui::COvelinWindow>(nullptr, PortRoots());
    EXPECT_EQ(&window->Logic().ChosenChecksum(), &msgtext::ModbusCrc());
    app::SettingsMap restored = saved;
    restored[app::key::Checksum] = "crc-16/ccitt-false";  // an alias, in any case
    window->RestoreSettings(restored);
    EXPECT_EQ(window->Logic().ChosenChecksum().Name(), "CRC-16/IBM-3740");
    EXPECT_EQ(Picker()->accessibleName(), QStringLiteral("校验算法：CRC-16/IBM-3740"));
    restored[app::key::Checksum] = "CRC-99";  // none such: the choice stays
    window->RestoreSettings(restored);
    EXPECT_EQ(window->Logic().ChosenChecksum().Name(), "CRC-16/IBM-3740");

    window->RestoreDefaults();
    EXPECT_EQ(&window->Logic().ChosenChecksum(), &msgtext::ModbusCrc());
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
