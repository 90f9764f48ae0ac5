// The sequence panel of the real window (offscreen): sequence files run on
// the window's channel against pymodbus' RTU slave on a pty, an echo thread
// and the test's own UDP socket, through the window's exchange core.

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/OvelinDlg.h"
#include "l10n/Language.h"
#include "library/LibraryFile.h"
#include "support/Examples.h"
#include "support/Files.h"
#include "support/NetPeers.h"
#include "support/Processes.h"
#include "support/SerialPeers.h"
#include "support/TempDir.h"
#include "support/UdpEcho.h"
#include "support/WindowFixture.h"
#include "ui/LibraryPanel.h"
#include "ui/SequencePanel.h"

namespace {

namespace c = app::ctl;
using Column = ui::SequenceStepModel::Column;

using testsupport::ResidentKiB;

class SequenceWindowTest : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_FALSE(dir.path.empty());
    }
    void TearDown() override {
        // Tests that switch the language switch it back.
        if (l10n::CurrentLanguage() != l10n::Language::Chinese) l10n::UseLanguage(l10n::Language::Chinese);
        WindowFixture::TearDown();
    }
    ui::SequencePanel& Panel() { return window->Sequences(); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.path + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The text a cell of the step list shows.
    std::string Cell(int row, int column) {
        const QAbstractItemModel* model = Panel().StepView()->model();
        return model->data(model->index(row, column), Qt::DisplayRole).toString().toStdString();
    }
    int Rows() { return Panel().StepView()->model()->rowCount(); }
    // Presses "运行" and runs the event loop as the program does (no sleep
    // between its turns) until the run ends.
    bool RunToEnd(int ms = 20000) {
        QSignalSpy ended(&Panel(), &ui::SequencePanel::runEnded);
        QTest::mouseClick(Panel().RunButton(), Qt::LeftButton);
        return !ended.isEmpty() || ended.wait(ms);
    }

    testsupport::TempDir dir{"ovelin-seqwin"};
};

// The Modbus example against the slave on a pty: read holding register 0,
// capture it, write it plus one with function 06, read it back. Each step
// shows PASS, its round trip and what it captured; the reply view, the
// statistics row and the summary count the run; the panel then reads in
// English after the language switch, and is read aloud as it shows.
TEST_F(SequenceWindowTest, ModbusSlaveReadWritePlusOneReadBackPassesStepByStep) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    ASSERT_TRUE(Get<QAbstractButton>(c::ChannelSerial)->isChecked());
    Type(c::PortBox, QString::fromStdString(pair.a));
    // The slave drops what comes before it has opened its end: a plain read
    // until it answers.
    TypeMessage(QStringLiteral("01 03 00 00 00 01 84 0A"));
    for (int attempt = 0; attempt < 20; ++attempt) {
        Click(c::Send);
        ASSERT_TRUE(WaitFor([&] { return window->Logic().replyCount >= 1; }, 20000));
        // The statistics row is paced: its last count shows within a pacing period.
        if (WaitForStats(QStringLiteral("发送 1  回复 1"), 500)) break;
    }
    ASSERT_TRUE(StatsText().startsWith(QStringLiteral("发送 1  回复 1"))) << StatsText().toStdString();

    const std::string file = testsupport::ExampleText("read-write-register.toml");
    ASSERT_TRUE(Panel().Open(Write("register.toml", file)));
    EXPECT_EQ(Panel().windowTitle(), QStringLiteral("运行序列 - Register 0: read, write plus one, read back"));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, Column::StepColumn), "1 read the register");
    EXPECT_EQ(Cell(0, Column::StateColumn), "");
    ASSERT_TRUE(RunToEnd());

    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, Column::StateColumn), "PASS") << row << " " << Cell(row, Column::DetailColumn);
        EXPECT_EQ(Cell(row, Column::CountColumn), "通过 1  失败 0") << row;
        EXPECT_TRUE(QString::fromStdString(Cell(row, Column::RoundTripColumn)).endsWith(" ms")) << row;
    }
    EXPECT_EQ(Cell(0, Column::DetailColumn), "value = 12 34");
    EXPECT_EQ(Cell(1, Column::DetailColumn), "written = 12 35");
    EXPECT_EQ(Panel().SummaryText(), QStringLiteral("通过 3  失败 0  跳过 0  全部通过"));
    // The run went through the window: three entries, and the row counts them.
    EXPECT_EQ(window->Logic().replyCount, 3);
    EXPECT_TRUE(WaitForStats(QStringLiteral("发送 3  回复 3  超时 0  CRC错 0"))) << StatsText().toStdString();
    EXPECT_NE(window->Logic().replyText.find("01 03 02 12 35 "), std::string::npos);

    window->SwitchLanguage();
    EXPECT_EQ(Panel().StepView()->model()->headerData(Column::StepColumn, Qt::Horizontal).toString(),
              QStringLiteral("Step"));
    EXPECT_EQ(Cell(0, Column::CountColumn), "passed 1  failed 0");
    EXPECT_EQ(Panel().RunButton()->text(), QStringLiteral("Run"));
    EXPECT_EQ(Panel().StepView()->accessibleName(), QStringLiteral("Sequence steps"));
    // The open sequence stays named in the title.
    EXPECT_EQ(Panel().windowTitle(), QStringLiteral("Run sequence - Register 0: read, write plus one, read back"));
    const QAbstractItemModel* model = Panel().StepView()->model();
    EXPECT_EQ(model->data(model->index(0, Column::StateColumn), Qt::AccessibleTextRole).toString(),
              QStringLiteral("PASS"));
}

// "停止" while the first frame waits for its answer: that frame ends by its
// reply, nothing more is sent, and the repeat not begun shows as skipped.
TEST_F(SequenceWindowTest, StopEndsTheRunAfterTheFrameInFlight) {
    nettest::UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    UseLoopbackPeer(c::ChannelUdp, peer.Port());
    ASSERT_TRUE(Panel().Open(Write("slow.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\ntimeout = 5000\n"
                                   "[[step]]\nsend = \"01\"\nexpect = \"01\"\n"
                                   "[[step]]\nrepeat = 3\n  [[step.step]]\n  send = \"02\"\n  expect = \"02\"\n")));
    ASSERT_EQ(Rows(), 3);
    QTest::mouseClick(Panel().RunButton(), Qt::LeftButton);
    ASSERT_TRUE(Panel().Running());
    EXPECT_FALSE(Panel().RunButton()->isEnabled());
    nettest::Bytes got;
    std::uint16_t from = 0;
    ASSERT_TRUE(peer.Receive(got, &from));
    EXPECT_EQ(Cell(0, Column::StateColumn), "等待中");
    QTest::mouseClick(Panel().StopButton(), Qt::LeftButton);
    // The frame in flight is still awaited.
    QTest::qWait(200);
    EXPECT_TRUE(Panel().Running());
    QSignalSpy ended(&Panel(), &ui::SequencePanel::runEnded);
    ASSERT_TRUE(peer.SendTo(from, got));
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(Cell(0, Column::StateColumn), "PASS");
    // The repeat not begun is skipped whole, as the command line reports it.
    EXPECT_EQ(Cell(1, Column::StateColumn), "SKIP");
    EXPECT_EQ(Cell(2, Column::StateColumn), "");
    EXPECT_EQ(Panel().SummaryText(), QStringLiteral("通过 1  失败 0  跳过 1  已停止"));
    EXPECT_FALSE(peer.Receive(got, nullptr, 300)) << "sent after the stop";
    EXPECT_TRUE(Panel().RunButton()->isEnabled());
    EXPECT_TRUE(StatsText().startsWith(QStringLiteral("发送 1  回复 1"))) << StatsText().toStdString();
}

// A run of 10 000 steps against an echo thread: the step list stays the
// file's two rows with the counts of the repeats, the process's memory
// grows by a bounded amount, and the window's event loop keeps turning
// (a 20 ms timer ticks on) all through the run.
TEST_F(SequenceWindowTest, TenThousandStepsKeepThePanelBoundedAndTheWindowAnswering) {
    testsupport::EchoThread echo;
    UseLoopbackPeer(c::ChannelUdp, static_cast<std::uint16_t>(echo.port));
    ASSERT_TRUE(Panel().Open(Write("many.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\n"
                                   "[[step]]\nrepeat = 10000\ncounter = \"n\"\ncounter-bytes = 2\n"
                                   "  [[step.step]]\n  send = \"AA {n}\"\n  expect = \"AA {n}\"\n")));
    ASSERT_EQ(Rows(), 2);
    // Once for the room a first run takes (the reply view fills to its limit).
    ASSERT_TRUE(RunToEnd(120000));
    const long before = ResidentKiB();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunToEnd(120000));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ticker.stop();
    const long after = ResidentKiB();

    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, Column::CountColumn), "第 10000/10000 次");
    EXPECT_EQ(Cell(1, Column::CountColumn), "通过 10000  失败 0");
    EXPECT_EQ(Panel().SummaryText(), QStringLiteral("通过 10000  失败 0  跳过 0  全部通过"));
    // The statistics row is paced: its last count shows a moment later.
    EXPECT_TRUE(WaitForStats(QStringLiteral("发送 10000  回复 10000  超时 0"))) << StatsText().toStdString();
    // Generous: a window that did not answer for the run would tick a few times.
    EXPECT_GE(ticks, static_cast<int>(ms / 20 / 4)) << ms << " ms";
#if defined(__SANITIZE_ADDRESS__)
    // ASan's quarantine keeps freed memory resident for a while: the rows
    // above are the bound there.
    (void)before;
    (void)after;
#else
    EXPECT_LT(after - before, 16 * 1024) << before << " KiB before, " << after << " KiB after";
#endif
}

// send-entry takes the entry from the library the window has open; a name
// the library does not hold is an error at its line and column with the
// closest names, and nothing is sent.
TEST_F(SequenceWindowTest, SendEntryTakesTheWindowsLibraryAndAMissingNameIsAFileError) {
    const std::string libraryPath = dir.path + "/library.toml";
    std::ofstream(libraryPath) << "format = \"ovelin-library\"\nversion = 1\n[[group]]\nname = \"Echo\"\n"
                                  "[[group.entry]]\nname = \"ping\"\nmode = \"hex\"\ntext = \"70 69\"\n"
                                  "checksum = \"XOR-8\"\n";
    ASSERT_TRUE(window->Library().OpenLibrary(libraryPath, library::DamagedFile::LeaveInPlace));
    nettest::UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    UseLoopbackPeer(c::ChannelUdp, peer.Port());

    const std::string missing = Write("missing.toml",
                                      "format = \"ovelin-sequence\"\nversion = 1\n"
                                      "[[step]]\nsend-entry = \"pnig\"\n");
    EXPECT_FALSE(Panel().Open(missing));
    EXPECT_EQ(Panel().ErrorsText().toStdString(), missing + ":4:14: 报文库里没有 “pnig”；最接近的是：Echo/ping");
    EXPECT_FALSE(Panel().Run());
    nettest::Bytes got;
    EXPECT_FALSE(peer.Receive(got, nullptr, 300)) << "sent despite the error";

    // A file that is not a sequence at all: its error, and no steps.
    EXPECT_FALSE(
        Panel().Open(Write("bad.toml", "format = \"ovelin-sequence\"\nversion = 1\n[[step]]\nsned = \"01\"\n")));
    EXPECT_NE(Panel().ErrorsText().toStdString().find("bad.toml:4:1: "), std::string::npos)
        << Panel().ErrorsText().toStdString();
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(Panel().RunButton()->isEnabled());

    ASSERT_TRUE(Panel().Open(Write("entry.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\n"
                                   "[[step]]\nsend-entry = \"ping\"\nexpect = \"70 69 19\"\n")));
    EXPECT_EQ(Panel().ErrorsText(), QString());
    QTest::mouseClick(Panel().RunButton(), Qt::LeftButton);
    std::uint16_t from = 0;
    ASSERT_TRUE(peer.Receive(got, &from));
    EXPECT_EQ(got, (nettest::Bytes{0x70, 0x69, 0x19}));  // its XOR-8 appended
    ASSERT_TRUE(peer.SendTo(from, got));
    ASSERT_TRUE(WaitFor([&] { return !Panel().Running(); }));
    EXPECT_EQ(Cell(0, Column::StateColumn), "PASS") << Cell(0, Column::DetailColumn);
}

// The window's own "发送" while a run is on sends nothing: its reply would
// be taken for the run's.
TEST_F(SequenceWindowTest, SendDuringARunSendsNothing) {
    nettest::UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    UseLoopbackPeer(c::ChannelUdp, peer.Port());
    ASSERT_TRUE(Panel().Open(Write("one.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\ntimeout = 5000\n"
                                   "[[step]]\nsend = \"01\"\nexpect = \"01\"\n")));
    QTest::mouseClick(Panel().RunButton(), Qt::LeftButton);
    nettest::Bytes got;
    std::uint16_t from = 0;
    ASSERT_TRUE(peer.Receive(got, &from));
    TypeMessage(QStringLiteral("02"));
    Click(c::Send);
    EXPECT_NE(window->Logic().replyText.find("序列正在运行，没有发送"), std::string::npos);
    nettest::Bytes more;
    EXPECT_FALSE(peer.Receive(more, nullptr, 300));
    ASSERT_TRUE(peer.SendTo(from, got));
    ASSERT_TRUE(WaitFor([&] { return !Panel().Running(); }));
    EXPECT_EQ(Cell(0, Column::StateColumn), "PASS");
}

// A change of channel during a run ends it at once: the frame in flight
// went with the channel, and the run must not wait for it for ever. The
// step it belonged to shows it was interrupted, the step after it skipped,
// in either language.
TEST_F(SequenceWindowTest, ChangingTheChannelEndsTheRun) {
    nettest::UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    UseLoopbackPeer(c::ChannelUdp, peer.Port());
    ASSERT_TRUE(Panel().Open(Write("two.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\ntimeout = 60000\n"
                                   "[[step]]\nsend = \"01\"\nexpect = \"01\"\n"
                                   "[[step]]\nsend = \"02\"\nexpect = \"02\"\n")));
    QTest::mouseClick(Panel().RunButton(), Qt::LeftButton);
    nettest::Bytes got;
    ASSERT_TRUE(peer.Receive(got));
    EXPECT_EQ(Cell(0, Column::StateColumn), "等待中");
    Click(c::ChannelTcp);
    EXPECT_FALSE(Panel().Running());
    EXPECT_TRUE(Panel().RunButton()->isEnabled());
    EXPECT_EQ(Cell(0, Column::StateColumn), "中断");
    EXPECT_EQ(Cell(1, Column::StateColumn), "SKIP");
    EXPECT_EQ(Panel().SummaryText(), QStringLiteral("通过 0  失败 0  跳过 2  通道已更换，序列已停止"));
    window->SwitchLanguage();
    EXPECT_EQ(Cell(0, Column::StateColumn), "interrupted");
    // The title keeps the file's name.
    EXPECT_EQ(Panel().windowTitle(), QStringLiteral("Run sequence - two.toml"));
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
