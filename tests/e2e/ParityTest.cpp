// The same exchanges through the window (offscreen) and through the real
// ovelin-cli program against the same peer: both go through one exchange
// core, so they find the same counts, the same entries and the same log
// lines, time stamps and round trips aside.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "app/OvelinDlg.h"
#include "support/Files.h"
#include "support/NetPeers.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace {

namespace c = app::ctl;

const char* const kCli = OVELIN_BINARY_DIR "/src/cli/ovelin-cli";

std::string Replace(const std::string& text, const std::string& pattern, const std::string& with) {
    return std::regex_replace(text, std::regex(pattern), with);
}

// Entries oldest first, line ends "\n", time stamps as "T"; `newestFirst`
// for the window's view. Blocks that are no numbered entry (a note, the
// summary) and the round-trip notes under an entry are left out.
std::vector<std::string> Entries(std::string text, bool newestFirst) {
    text = Replace(Replace(text, "\r\n", "\n"), R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \(\d{3}\))", "T");
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\n\n", at);
        if (end == std::string::npos) end = text.size();
        std::string block = text.substr(at, end - at);
        at = end + 2;
        // A note's own line end comes before the separator.
        block.erase(0, block.find_first_not_of('\n'));
        if (!std::regex_search(block, std::regex(R"(^\(\d+\) )"))) continue;
        // The command line ends its lines with nothing trailing them.
        block = Replace(Replace(block, "\n往返 [^\n]*", ""), " +(\n|$)", "$1");
        entries.push_back(block);
    }
    if (newestFirst) std::reverse(entries.begin(), entries.end());
    return entries;
}

// Time stamps, round trips and the peer's port (each run has a peer of its
// own) left out.
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& line : testsupport::FileLines(path)) {
        lines.push_back(
            Replace(Replace(Replace(line, R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} )", ""), R"(\d+\.\d\d ms)", "X ms"),
                    R"(127\.0\.0\.1:\d+)", "127.0.0.1:PORT"));
    }
    return lines;
}

// "发送 5  回复 4  超时 1  CRC错 0", without the round trips.
std::string Counts(const std::string& stats) { return stats.substr(0, stats.find("  往返")); }

class Parity : public testsupport::WindowFixture {
protected:
    struct Run {
        std::vector<std::string> entries;
        std::string counts;
        std::vector<std::string> log;
    };

    // The loop in the window: the channel chosen, the peer and the loop
    // typed in, logging to a file of its own.
    Run ThroughWindow(int channelRadio, std::uint16_t port, const std::vector<std::string>& loop,
                      const std::function<void()>& serve) {
        UseLoopbackPeer(channelRadio, port);
        Click(c::ModeLoop);
        Type(c::RepeatCount, QString::fromStdString(loop[0]));
        Type(c::RepeatDelay, QString::fromStdString(loop[1]));
        Type(c::ReplyTimeout, QString::fromStdString(loop[2]));
        TypeMessage(QString::fromStdString(loop[3]));
        if (channelRadio == c::ChannelTcp) Click(c::Listen);  // 连接
        const std::string log = dir.path + "/window" + std::to_string(++runs) + ".log";
        EXPECT_TRUE(window->Logic().StartLog(log));
        Click(c::Send);
        EXPECT_TRUE(WaitFor(
            [&] {
                serve();
                return Get<QAbstractButton>(c::Send)->text() == QStringLiteral("发送");
            },
            20000));
        window->Logic().StopLog();
        QTest::qWait(100);  // the statistics row's last repaint
        Run run{Entries(window->Logic().replyText, true), Counts(StatsText().toStdString()), LogLines(log)};
        if (channelRadio == c::ChannelTcp) Click(c::Listen);  // the connection ends with the run
        return run;
    }

    Run ThroughCli(const std::string& channelOption, std::uint16_t port, const std::vector<std::string>& loop,
                   const std::function<void()>& serve) {
        const std::string log = dir.path + "/cli" + std::to_string(++runs) + ".log";
        QProcess cli;
        QStringList args{"send",
                         QString::fromStdString(channelOption),
                         QStringLiteral("127.0.0.1:%1").arg(port),
                         "--count",
                         QString::fromStdString(loop[0]),
                         "--delay",
                         QString::fromStdString(loop[1]),
                         "--timeout",
                         QString::fromStdString(loop[2]),
                         "--log",
                         QString::fromStdString(log),
                         QString::fromStdString(loop[3])};
        cli.start(kCli, args);
        EXPECT_TRUE(WaitFor(
            [&] {
                serve();
                return cli.state() == QProcess::NotRunning;
            },
            20000));
        const std::string out = cli.readAllStandardOutput().toStdString();
        std::string summary = out.substr(out.rfind("发送 "));
        summary.erase(summary.find('\n'));
        return {Entries(out, false), Counts(summary), LogLines(log)};
    }

    static void ExpectSame(const Run& viaWindow, const Run& viaCli) {
        EXPECT_EQ(viaWindow.counts, viaCli.counts);
        EXPECT_EQ(viaWindow.entries, viaCli.entries);
        EXPECT_EQ(viaWindow.log, viaCli.log);
    }

    testsupport::TempDir dir{"ovelin-parity"};
    int runs = 0;  // each run logs to a file of its own
};

// A UDP echo that lets the third frame of each run go unanswered; the time-out
// is longer than the period, so later frames wait behind the silent one.
TEST_F(Parity, UdpEchoWithASilentFrameInTheMiddle) {
    nettest::UdpPeer echo;
    ASSERT_TRUE(echo.ok());
    int received = 0;
    const auto serve = [&] {
        nettest::Bytes bytes;
        std::uint16_t from = 0;
        while (echo.TryReceive(bytes, &from)) {
            if (++received != 3) echo.SendTo(from, bytes);
        }
    };
    const std::vector<std::string> loop = {"5", "100", "300", "01 02 03"};
    const Run viaWindow = ThroughWindow(c::ChannelUdp, echo.Port(), loop, serve);
    received = 0;
    const Run viaCli = ThroughCli("--udp", echo.Port(), loop, serve);
    EXPECT_EQ(viaWindow.counts, "发送 5  回复 4  超时 1  CRC错 0");
    ASSERT_EQ(viaWindow.entries.size(), 5u);
    EXPECT_EQ(viaWindow.entries[2], "(3) T\n超时");
    EXPECT_EQ(viaWindow.log.size(), 10u);
    ExpectSame(viaWindow, viaCli);
}

// A TCP peer of the test's own that echoes each frame and takes the third
// without an answer, closing its connection; `andListener` closes its
// listening socket too, so that no connection is made again.
class ClosingPeer {
public:
    explicit ClosingPeer(bool andListener) : closeListener(andListener) { }
    std::uint16_t Port() const { return server.Port(); }
    bool ok() const { return server.ok(); }
    void Serve() {
        if (!closed || !closeListener) {
            if (const int accepted = server.TryAccept(); accepted >= 0) connections.push_back(accepted);
        }
        for (auto connection = connections.begin(); connection != connections.end();) {
            std::uint8_t buffer[64];
            const ssize_t got = recv(*connection, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0 && ++received == 3) {
                server.CloseConnection(*connection, false);
                if (closeListener) server.CloseListener();
                closed = true;
                connection = connections.erase(connection);
                continue;
            }
            if (got > 0) nettest::TcpServer::Write(*connection, nettest::Bytes(buffer, buffer + got));
            ++connection;
        }
    }

private:
    nettest::TcpServer server;
    std::vector<int> connections;
    int received = 0;
    bool closeListener;
    bool closed = false;
};

// Closed at the third frame, the peer either takes the connection made again
// (the loop goes on) or is gone (the loop ends at the frame that finds it
// gone); either way the third frame times out.
TEST_F(Parity, TcpPeerThatClosesMidLoop) {
    const struct {
        bool andListener;
        const char* counts;
        std::size_t entries;
    } cases[] = {
        {false, "发送 5  回复 4  超时 1  CRC错 0", 5},
        {true, "发送 3  回复 2  超时 1  CRC错 0", 3},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.andListener ? "the listener closes too" : "the peer takes a new connection");
        ClosingPeer forWindow(expected.andListener);
        ClosingPeer forCli(expected.andListener);
        ASSERT_TRUE(forWindow.ok() && forCli.ok());
        const std::vector<std::string> loop = {"5", "100", "300", "01 02 03"};
        const Run viaWindow = ThroughWindow(c::ChannelTcp, forWindow.Port(), loop, [&] { forWindow.Serve(); });
        const Run viaCli = ThroughCli("--tcp", forCli.Port(), loop, [&] { forCli.Serve(); });
        EXPECT_EQ(viaWindow.counts, expected.counts);
        ASSERT_EQ(viaWindow.entries.size(), expected.entries);
        EXPECT_EQ(viaWindow.entries[2], "(3) T\n超时");
        EXPECT_EQ(viaWindow.log.size(), 2 * expected.entries);
        ExpectSame(viaWindow, viaCli);
    }
}

}  // namespace
