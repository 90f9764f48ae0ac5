// The real ovelin-cli program, run as a process against real peers.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "cli/Request.h"
#include "cli/Session.h"
#include "l10n/Language.h"
#include "msgtext/Checksum.h"
#include "support/Files.h"
#include "support/NetPeers.h"
#include "support/QtApp.h"
#include "support/SerialPeers.h"
#include "support/TempDir.h"
#include "support/UartDriver.h"

namespace {

using clitest::Cli;
using clitest::Outcome;
using clitest::kCli;
using clitest::RunCli;
using nettest::B;
using nettest::Bytes;
using nettest::FreePort;
using nettest::Socat;
using nettest::TcpServer;
using nettest::UdpPeer;
using testsupport::FileLines;
using testsupport::Lines;
using testsupport::SpinUntil;
using testsupport::TempDir;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The head of an exchange log line up to its arrow: local time with
// microseconds, then the channel and what it reaches.
std::string LogHead(const std::string& channelAndPeer) {
    return R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} )" + channelAndPeer + " ";
}

// Until the program has bound its port, datagrams are lost: sends `text`
// every 50 ms until the listening program has printed `printed`.
bool SendUntilPrinted(Cli& cli, UdpPeer& sender, std::uint16_t port, const std::string& text,
                      const std::string& printed) {
    return SpinUntil(
        [&] {
            sender.SendTo(port, B(text));
            SpinUntil([] { return false; }, 50);
            return cli.OutSoFar().find(printed) != std::string::npos;
        },
        10000);
}

TEST(CliProcess, ModbusSlaveOnAPtyAnswersTheExpectedReply) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    // The slave opens its end a moment after it starts and drops what came
    // before: ask again until it answers.
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/exchanges.log";
    Outcome o;
    for (int attempt = 0; attempt < 20 && o.exitCode != 0; ++attempt) {
        std::remove(log.c_str());
        o = RunCli({"send", "--serial", pair.a, "--crc", "--timeout", "500", "--expect", "01 03 02 12 34 B5 33",
                    "--log", log, "01", "03", "00", "00", "00", "01"});
        ASSERT_TRUE(o.finished);
        ASSERT_NE(o.exitCode, 2) << o.err;
    }
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    // The log names the line in no language: device, rate, data bits, parity, stop bits.
    const std::vector<std::string> lines = FileLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" serial " + pair.a + " 9600 8N1 >> 8 bytes 01 03 00 00 00 01 84 0A"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" serial " + pair.a + " 9600 8N1 << "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" ms 7 bytes 01 03 02 12 34 B5 33"), std::string::npos) << lines[1];
    const std::regex entry(R"(^\(1\) )" + std::string(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \(\d{3}\))") +
                           "    字节数: 7\n01 03 02 12 34 B5 33\n往返 \\d+\\.\\d\\d ms\n\n");
    EXPECT_TRUE(std::regex_search(o.out, entry)) << o.out;
    EXPECT_NE(o.out.find("发送 1  回复 1  超时 0  CRC错 0  往返 最小 "), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
}

// The round trip an entry prints, in milliseconds; -1 when there is none.
double PrintedRoundTrip(const std::string& out) {
    std::smatch found;
    if (!std::regex_search(out, found, std::regex(R"(往返 (\d+\.\d\d) ms\n)"))) return -1;
    return std::stod(found[1]);
}

// --gap reaches the serial line: a reply that is no Modbus reply ends after
// that much quiet; the reply to a Modbus request from the slave ends by its
// length however long the gap.
TEST(CliProcess, GapOptionReachesTheSerialLine) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    {
        serialtest::FarEnd far(pair.b);
        ASSERT_TRUE(far.Ok());
        Cli cli({"send", "--serial", pair.a, "--gap", "300", "--timeout", "3000", "41", "54"});
        ASSERT_EQ(far.Read(2, 5000), (serialtest::Bytes{0x41, 0x54}));
        ASSERT_TRUE(far.Write({0x4F, 0x4B}));
        const Outcome o = cli.Wait();
        ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
        EXPECT_GE(PrintedRoundTrip(o.out), 300.0) << o.out;
    }
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    Outcome o;
    for (int attempt = 0; attempt < 20 && o.exitCode != 0; ++attempt) {
        o = RunCli({"send", "--serial", pair.a, "--gap", "300", "--crc", "--timeout", "500", "01 03 00 00 00 01"});
        ASSERT_TRUE(o.finished);
    }
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    const double roundTrip = PrintedRoundTrip(o.out);
    EXPECT_GE(roundTrip, 0.0) << o.out;
    EXPECT_LT(roundTrip, 150.0) << o.out << "half the gap";
}

// --decode modbus: the request and the reply in words under the entry, in
// the language asked for, in the JSON objects and in the log.
TEST(CliProcess, DecodeModbusPrintsTheFramesInWords) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/exchanges.log";
    const std::vector<std::string> read = {"send",      "--serial", pair.a,     "--crc",
                                           "--timeout", "500",      "--decode", "modbus"};
    const auto with = [&read](std::vector<std::string> more) {
        std::vector<std::string> args = read;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    Outcome o;
    for (int attempt = 0; attempt < 20 && o.exitCode != 0; ++attempt) {
        std::remove(log.c_str());
        o = RunCli(with({"--log", log, "01 03 00 64 00 01"}));
        ASSERT_TRUE(o.finished);
    }
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("01 83 02 C0 F1\n"
                         "单元 1  读保持寄存器 请求  地址 100  数量 1\n"
                         "单元 1  读保持寄存器 异常应答  02 非法数据地址\n"
                         "往返 "),
              std::string::npos)
        << o.out;
    const std::vector<std::string> lines = FileLines(log);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find(" 9600 8N1 ## 单元 1  读保持寄存器 请求  地址 100  数量 1"), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find(" 9600 8N1 ## 单元 1  读保持寄存器 异常应答  02 非法数据地址"), std::string::npos)
        << lines[3];

    o = RunCli(with({"--lang", "en", "--json", "01 03 00 00 00 01"}));
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find(R"j("modbus_request":"unit 1  Read Holding Registers request  address 0  count 1",)j"
                         R"j("modbus":"unit 1  Read Holding Registers reply  registers 0=0x1234(4660)"})j"),
              std::string::npos)
        << o.out;

    // Without the option the entry stays as it was.
    o = RunCli({"send", "--serial", pair.a, "--crc", "01 03 00 00 00 01"});
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_EQ(o.out.find("单元"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("01 03 02 12 34 B5 33\n往返 "), std::string::npos) << o.out;
}

TEST(CliProcess, UdpEchoLoopOfThreeAsJson) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    const Outcome o = RunCli({"send", "--udp", "127.0.0.1:" + std::to_string(port), "--count", "3", "--delay", "20",
                              "--json", "--crc", "01 03 00 00 00 01"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 4u) << o.out;
    const std::string source = "\"source\":\"ip:127.0.0.1 port:" + std::to_string(port) + "\"";
    for (int n = 1; n <= 3; ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n - 1)];
        const std::regex object("^\\{\"n\":" + std::to_string(n) +
                                R"re(,"time":"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \(\d{3}\)","rtt_ms":\d+\.\d{3},)re"
                                R"("bytes":"010300000001840A","len":8,)" +
                                source + R"(,"event":"reply","crc":"good"\}$)");
        EXPECT_TRUE(std::regex_match(line, object)) << line;
    }
    const std::regex summary(
        R"(^\{"event":"summary","sent":3,"replies":3,"timeouts":0,"crc_errors":0,)"
        R"("rtt_min_ms":\d+\.\d{3},"rtt_avg_ms":\d+\.\d{3},"rtt_max_ms":\d+\.\d{3},)"
        R"("text":"发送 3  回复 3  超时 0  CRC错 0  往返 最小 [\d.]+ 平均 [\d.]+ 最大 [\d.]+ ms"\}$)");
    EXPECT_TRUE(std::regex_match(lines[3], summary)) << lines[3];
}

TEST(CliProcess, SilentUdpPortTimesOut) {
    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    Cli cli({"send", "--udp", "127.0.0.1:" + std::to_string(silent.Port()), "--timeout", "200", "01", "02"});
    Bytes got;
    EXPECT_TRUE(silent.Receive(got));
    EXPECT_EQ(got, (Bytes{0x01, 0x02}));
    const Outcome o = cli.Wait();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(std::regex_search(o.out, std::regex(R"(^\(1\) \d{4}/\d\d/\d\d \d\d:\d\d:\d\d \(\d{3}\)\n超时\n\n)")))
        << o.out;
    EXPECT_EQ(Lines(o.out).back(), "发送 1  回复 0  超时 1  CRC错 0");
}

// The time-out counts on the monotonic clock: the date and time set ahead
// or back while a frame waits (libfaketime sets them for the program alone)
// neither ends the wait early nor holds it back.
TEST(CliProcess, TimeOutIgnoresTheClockBeingSet) {
    ASSERT_STRNE(OVELIN_LIBFAKETIME, "") << "libfaketime is not installed (scripts/install-deps.sh)";
    for (const char* step : {"+600", "-1"}) {  // ten minutes ahead; one second back
        UdpPeer silent;
        ASSERT_TRUE(silent.ok());
        TempDir dir("ovelin-cli");
        ASSERT_FALSE(dir.path.empty());
        const std::string clock = dir.path + "/clock";
        const std::string log = dir.path + "/exchanges.log";
        std::ofstream(clock) << "+0\n";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", OVELIN_LIBFAKETIME);
        environment.insert("FAKETIME_TIMESTAMP_FILE", QString::fromStdString(clock));
        environment.insert("FAKETIME_NO_CACHE", "1");
        environment.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
        // A sanitizer build wants its runtime first among the libraries.
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
        Cli cli(
            {"send", "--udp", "127.0.0.1:" + std::to_string(silent.Port()), "--timeout", "1500", "--log", log, "01 02"},
            environment);
        Bytes got;
        ASSERT_TRUE(silent.Receive(got));
        SpinUntil([] { return false; }, 300);
        // Whole at once: the program reads the file at every look at the clock.
        std::ofstream(clock + ".new") << step << "\n";
        std::filesystem::rename(clock + ".new", clock);
        const Outcome o = cli.Wait();
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, 1) << o.err;
        const std::vector<std::string> lines = FileLines(log);
        ASSERT_EQ(lines.size(), 2u) << step;
        std::smatch waited;
        ASSERT_TRUE(std::regex_search(lines[1], waited, std::regex(R"( !! (\d+\.\d\d) ms )"))) << lines[1];
        // The line shows the wait after the frame left; the time-out counts
        // from when it was queued, a few milliseconds earlier on a busy machine.
        const double ms = std::stod(waited[1]);
        EXPECT_GE(ms, 1450.0) << "clock set " << step;
        EXPECT_LT(ms, 2500.0) << "clock set " << step;
    }
}

// A datagram from another host is no reply: it prints as received traffic
// with its sender, and the frame ends by its time-out.
TEST(CliProcess, UdpDatagramFromAnotherHostIsNoReply) {
    UdpPeer peer;
    UdpPeer otherHost(0, "127.0.0.2");
    ASSERT_TRUE(peer.ok() && otherHost.ok());
    Cli cli({"send", "--udp", "127.0.0.1:" + std::to_string(peer.Port()), "--timeout", "500", "01 02"});
    Bytes got;
    std::uint16_t cliPort = 0;
    ASSERT_TRUE(peer.Receive(got, &cliPort));
    ASSERT_TRUE(otherHost.SendTo(cliPort, B("\x0A\x0B")));
    const Outcome o = cli.Wait();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \(\d{3}\))";
    const std::regex entries(R"(^\(1\) )" + stamp + "    字节数: 2  ip:127\\.0\\.0\\.2 port:" +
                             std::to_string(otherHost.Port()) + "\n0A 0B\n\n\\(2\\) " + stamp + "\n超时\n\n");
    EXPECT_TRUE(std::regex_search(o.out, entries)) << o.out;
    EXPECT_EQ(Lines(o.out).back(), "发送 1  回复 0  超时 1  CRC错 0");
}

// A peer of the test's own answers with a reply whose CRC is wrong: the
// reply counts in "CRC错" and, not being the expected bytes, fails the run.
// With --lang en the notes and the summary are English; the entry is not.
TEST(CliProcess, WrongCrcAndUnexpectedReplyFailTheRun) {
    const struct {
        std::vector<std::string> lang;
        const char* notes;
        const char* summary;
    } languages[] = {
        {{}, "往返 \\d+\\.\\d\\d ms  CRC错  与 --expect 不符", "发送 1  回复 1  超时 0  CRC错 1  往返"},
        {{"--lang", "en"},
         "round trip \\d+\\.\\d\\d ms  bad CRC  not as --expect",
         "Sent 1  Replies 1  Time-outs 0  CRC errors 1  Round trip min "},
    };
    for (const auto& language : languages) {
        UdpPeer peer;
        ASSERT_TRUE(peer.ok());
        std::vector<std::string> args = {"send",
                                         "--udp",
                                         "127.0.0.1:" + std::to_string(peer.Port()),
                                         "--crc",
                                         "--expect",
                                         "01 03 02 12 34 B5 33",
                                         "01 03 00 00 00 01"};
        args.insert(args.end(), language.lang.begin(), language.lang.end());
        Cli cli(args);
        Bytes got;
        std::uint16_t from = 0;
        ASSERT_TRUE(peer.Receive(got, &from));
        EXPECT_EQ(got, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
        ASSERT_TRUE(peer.SendTo(from, Bytes{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x34}));
        const Outcome o = cli.Wait();
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(
            std::regex_search(o.out, std::regex("\n01 03 02 12 34 B5 34\n" + std::string(language.notes) + "\n")))
            << o.out;
        EXPECT_NE(o.out.find(language.summary), std::string::npos) << o.out;
    }
}

// Without --expect a reply whose CRC is wrong still fails the run: the
// status says what the "CRC错" note says.
TEST(CliProcess, ReplyWithAWrongCrcFailsTheRun) {
    const struct {
        Bytes reply;
        int exitCode;
    } cases[] = {
        {{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x34}, 1},
        {{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}, 0},
    };
    for (const auto& c : cases) {
        UdpPeer peer;
        ASSERT_TRUE(peer.ok());
        Cli cli({"send", "--udp", "127.0.0.1:" + std::to_string(peer.Port()), "--crc", "01 03 00 00 00 01"});
        Bytes got;
        std::uint16_t from = 0;
        ASSERT_TRUE(peer.Receive(got, &from));
        ASSERT_TRUE(peer.SendTo(from, c.reply));
        const Outcome o = cli.Wait();
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.out;
        EXPECT_EQ(o.out.find("CRC错 1") != std::string::npos, c.exitCode == 1) << o.out;
    }
}

// On a terminal or a pipe every line ends in "\n" alone with nothing
// trailing it: entries in both views, with and without a source, their
// notes and the summary. A carriage return among the bytes shows as the
// window shows it.
TEST(CliProcess, EveryLineEndsInANewlineAlone) {
    Socat udpEcho;
    const std::uint16_t udpPort = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(udpEcho.StartUdpEcho(udpPort));
    Socat tcpEcho;
    const std::uint16_t tcpPort = FreePort(SOCK_STREAM);
    ASSERT_TRUE(tcpEcho.StartTcpEcho(tcpPort));
    const struct {
        std::vector<std::string> args;
        const char* shows;
    } cases[] = {
        {{"send", "--udp", "127.0.0.1:" + std::to_string(udpPort), "--count", "2", "--delay", "20", "01 02"},
         "\n01 02\n往返 "},
        {{"send", "--tcp", "127.0.0.1:" + std::to_string(tcpPort), "--asc", "48 69 0D 0A 41 20 0D"},
         "字节数: 7\nHi\nA \u240D\n往返 "},
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli(c.args);
        ASSERT_TRUE(o.finished) << c.args[1];
        EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
        EXPECT_NE(o.out.find(c.shows), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find('\r'), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find(" \n"), std::string::npos) << o.out;
        ASSERT_FALSE(o.out.empty());
        EXPECT_EQ(o.out.back(), '\n');
    }
}

TEST(CliProcess, TcpEcho) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(socat.StartTcpEcho(port));
    const Outcome o =
        RunCli({"send", "--tcp", "127.0.0.1:" + std::to_string(port), "--expect", "48 69", "--asc", "48", "69"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    // TCP gives no source text; --asc shows the bytes as text.
    EXPECT_TRUE(std::regex_search(o.out, std::regex(R"(^\(1\) [^\n]*    字节数: 2\nHi\n往返 \d+\.\d\d ms\n)")))
        << o.out;
    EXPECT_NE(o.out.find("发送 1  回复 1  超时 0  CRC错 0  往返"), std::string::npos);
}

// A TCP peer that answers once and closes, and takes no second connection:
// the next frame cannot leave. One line says so, the run ends at once, and
// the summary counts as sent only the frame that reached the peer. (The
// delay leaves the peer time to go; with less, the next frame may still
// meet its connection, or wait for the next one until its time-out.)
TEST(CliProcess, TcpPeerThatAnswersOnceAndGoesEndsTheRun) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(socat.StartTcpOnce(port, "head -c 3"));
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const Outcome o = RunCli(
        {"send", "--tcp", address, "--count", "3", "--delay", "1000", "--timeout", "500", "01", "02", "03"}, 10000);
    ASSERT_TRUE(o.finished) << o.out;
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    EXPECT_EQ(o.err, "ovelin-cli: 无法发送到 " + address + "：未连接\n");
    EXPECT_EQ(Count(o.out, "字节数: 3\n"), 1u) << o.out;
    EXPECT_NE(o.out.find("\n发送 1  回复 1  超时 0  CRC错 0"), std::string::npos) << o.out;
}

TEST(CliProcess, ListenPrintsDatagramsUntilTheCount) {
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    Cli cli({"listen", "--udp", std::to_string(port), "--count", "2"});
    ASSERT_TRUE(cli.Started());
    UdpPeer sender;
    ASSERT_TRUE(sender.ok());
    // Until the program has bound its port, datagrams are lost: keep sending.
    Outcome o;
    for (int i = 0; i < 100; ++i) {
        sender.SendTo(port, B("ping"));
        o = cli.Wait(100);
        if (o.finished) break;
    }
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::string entry =
        "    字节数: 4  \t <\u2014 ip:127.0.0.1 port:" + std::to_string(sender.Port()) + "\n70 69 6E 67\n\n";
    EXPECT_EQ(Count(o.out, entry), 2u) << o.out;
    EXPECT_NE(o.out.find("(1) "), std::string::npos);
    EXPECT_NE(o.out.find("\n(2) "), std::string::npos);
    EXPECT_EQ(Lines(o.out).back(), "发送 0  回复 2  超时 0  CRC错 0");
}

TEST(CliProcess, ListenEndsOnSigtermOrAfterItsDuration) {
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    Outcome o = RunCli({"listen", "--udp", std::to_string(port), "--duration", "0.3", "--json"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out.rfind("{\"event\":\"summary\",\"sent\":0,\"replies\":0,", 0), 0u) << o.out;

    Cli cli({"listen", "--udp", std::to_string(port)});
    ASSERT_TRUE(cli.Started());
    UdpPeer sender;
    ASSERT_TRUE(SendUntilPrinted(cli, sender, port, "x", "字节数: 1"));
    ::kill(static_cast<pid_t>(cli.Pid()), SIGTERM);
    o = cli.Wait();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(std::regex_search(o.out, std::regex("\n发送 0  回复 \\d+  超时 0  CRC错 0\n$"))) << o.out;
}

// Ctrl+C in a loop lets the frame in flight end by its reply, then prints
// the summary: every frame sent was answered.
TEST(CliProcess, CtrlCEndsALoopAfterTheFrameInFlight) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    Cli cli({"send", "--udp", "127.0.0.1:" + std::to_string(port), "--count", "1000", "--delay", "50", "01"});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(SpinUntil([&] { return cli.OutSoFar().find("(2) ") != std::string::npos; }, 10000));
    ::kill(static_cast<pid_t>(cli.Pid()), SIGINT);
    const Outcome o = cli.Wait();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.out;
    std::smatch m;
    const std::string last = Lines(o.out).back();
    ASSERT_TRUE(std::regex_match(last, m, std::regex(R"(发送 (\d+)  回复 (\d+)  超时 0  CRC错 0  往返 .* ms)")))
        << last;
    EXPECT_EQ(m[1], m[2]);
    EXPECT_LT(std::stoi(m[1]), 1000);
    EXPECT_EQ(Count(o.out, "字节数: 1  "), static_cast<std::size_t>(std::stoi(m[2])));
}

// Bad input: one line on standard error saying why, status 2, and not a
// byte reaches the peer that a good request would have reached.
TEST(CliProcess, BadInputSendsNothing) {
    UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    const std::string to = "127.0.0.1:" + std::to_string(peer.Port());
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"send", "--udp", to, "01", "G1"}, "数据\"G1\"不识别"},
        {{"send", "--udp", to, "01", "023"}, "数据长度应为偶数个"},
        {{"send", "--udp", to, std::string(64001 * 2, 'F')}, "数据长度不能超过64000个字节"},
        {{"send", "--udp", "127.0.0.1:0", "01"}, "端口“0”不是 1 到 65535 之间的数"},
        {{"send", "--udp", "127.0.0.1:65536", "01"}, "端口“65536”"},
        {{"send", "--udp", "127.0.1:" + std::to_string(peer.Port()), "01"}, "不是点分十进制的 IPv4 地址"},
        {{"send", "--udp", "127.0.0.256:" + std::to_string(peer.Port()), "01"}, "不是点分十进制"},
        {{"send", "--udp", to, "--expect", "0", "01"}, "--expect: 数据长度应为偶数个"},
        {{"send", "--udp", to, "--count", "x", "01"}, "--count：“x”"},
        {{"send", "--udp", to, "--udp", to, "01"}, "只能给一个通道"},
        {{"send", "--udp", to, "--bogus", "01"}, "send 不认识选项“--bogus”"},
        {{"send", "--udp", to, "--lang", "fr", "01"}, "--lang：“fr”不是 zh 或 en"},
        {{"send", "--udp", to, "01", "--lang"}, "--lang 需要一个值"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli(c.args);
        const std::string shown = c.args.back().substr(0, 40);
        ASSERT_TRUE(o.finished) << shown;
        EXPECT_EQ(o.exitCode, 2) << shown;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_EQ(o.err.rfind("ovelin-cli: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << shown << ": " << o.err;
        const bool languageKnown = c.args.back() != "--lang" && c.args[c.args.size() - 2] != "--lang";
        if (languageKnown) {
            EXPECT_NE(o.err.find("\n（ovelin-cli --help 列出所有选项）\n"), std::string::npos) << o.err;
        }
    }
    SpinUntil([] { return false; }, 200);
    Bytes got;
    EXPECT_FALSE(peer.TryReceive(got)) << got.size() << " bytes reached the peer";
}

// Every frame of the loop and its reply, logged in order as the window logs
// them: the very bytes and round trips the entries on standard output show.
TEST(CliProcess, LogHoldsEachFrameAndItsReplyAsPrinted) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/exchanges.log";
    const Outcome o = RunCli({"send", "--udp", "127.0.0.1:" + std::to_string(port), "--count", "3", "--delay", "20",
                              "--crc", "--log", log, "01 03 00 00 00 01"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");

    const std::string head = LogHead("udp 127\\.0\\.0\\.1:" + std::to_string(port));
    const std::regex sent(head + ">> 8 bytes 01 03 00 00 00 01 84 0A$");
    const std::regex reply(head + R"(<< (\d+\.\d\d) ms 8 bytes (01 03 00 00 00 01 84 0A) ip:127\.0\.0\.1 port:)" +
                           std::to_string(port) + "$");
    const std::regex entry(R"(\(\d\) [^\n]*\n([0-9A-F]{2}(?: [0-9A-F]{2})*)\n往返 (\d+\.\d\d) ms\n)");
    const std::vector<std::string> lines = FileLines(log);
    ASSERT_EQ(lines.size(), 6u) << o.out;
    auto printed = std::sregex_iterator(o.out.begin(), o.out.end(), entry);
    for (std::size_t n = 0; n < 3; ++n, ++printed) {
        EXPECT_TRUE(std::regex_match(lines[2 * n], sent)) << lines[2 * n];
        std::smatch logged;
        ASSERT_TRUE(std::regex_match(lines[2 * n + 1], logged, reply)) << lines[2 * n + 1];
        ASSERT_NE(printed, std::sregex_iterator()) << o.out;
        EXPECT_EQ((*printed)[1].str(), logged[2].str());
        EXPECT_EQ((*printed)[2].str(), logged[1].str());
    }
}

// A time-out's line carries the frame that went unanswered.
TEST(CliProcess, LogHoldsTheFrameThatTimedOut) {
    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/exchanges.log";
    const Outcome o = RunCli(
        {"send", "--udp", "127.0.0.1:" + std::to_string(silent.Port()), "--timeout", "200", "--log", log, "01 02"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    const std::string head = LogHead("udp 127\\.0\\.0\\.1:" + std::to_string(silent.Port()));
    const std::vector<std::string> lines = FileLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(head + ">> 2 bytes 01 02$"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(head + R"(!! \d+\.\d\d ms 2 bytes 01 02$)"))) << lines[1];
}

// Listening logs each chunk it prints, without a round trip, and a SIGTERM
// leaves every line in the file.
TEST(CliProcess, ListenLogsEveryChunkItPrintsUntilSigterm) {
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/exchanges.log";
    Cli cli({"listen", "--udp", std::to_string(port), "--log", log});
    ASSERT_TRUE(cli.Started());
    UdpPeer sender;
    ASSERT_TRUE(sender.ok());
    ASSERT_TRUE(SendUntilPrinted(cli, sender, port, "ping", "字节数: 4"));
    ::kill(static_cast<pid_t>(cli.Pid()), SIGTERM);
    const Outcome o = cli.Wait();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    std::smatch m;
    const std::string last = Lines(o.out).back();
    ASSERT_TRUE(std::regex_match(last, m, std::regex(R"(发送 0  回复 (\d+)  超时 0  CRC错 0)"))) << last;
    const std::regex chunk(LogHead("udp-listen " + std::to_string(port)) +
                           "<< 4 bytes 70 69 6E 67 ip:127\\.0\\.0\\.1 port:" + std::to_string(sender.Port()) + "$");
    const std::vector<std::string> lines = FileLines(log);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::stoi(m[1])));
    EXPECT_EQ(Count(o.out, "字节数: 4"), lines.size());
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, chunk)) << line;
}

// A log that cannot be opened ends the run before its channel opens: the
// peers hear nothing, not even a TCP connection.
TEST(CliProcess, LogThatCannotBeOpenedSendsNothing) {
    UdpPeer udpPeer;
    ASSERT_TRUE(udpPeer.ok());
    TcpServer tcpPeer;
    ASSERT_TRUE(tcpPeer.ok());
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string missing = dir.path + "/missing/exchanges.log";
    const std::string udp = "127.0.0.1:" + std::to_string(udpPeer.Port());
    const struct {
        std::vector<std::string> args;
        std::string log;
        const char* why;
    } cases[] = {
        {{"send", "--udp", udp, "--log", missing, "01"}, missing, "文件或目录不存在"},
        {{"send", "--udp", udp, "--log=" + dir.path, "01"}, dir.path, "这是一个目录"},
        {{"send", "--tcp", "127.0.0.1:" + std::to_string(tcpPeer.Port()), "--log", missing, "01"},
         missing,
         "文件或目录不存在"},
        {{"listen", "--udp", std::to_string(FreePort(SOCK_DGRAM)), "--log", missing}, missing, "文件或目录不存在"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli(c.args);
        ASSERT_TRUE(o.finished) << c.args[2];
        EXPECT_EQ(o.exitCode, 2) << c.args[2];
        EXPECT_EQ(o.err, "ovelin-cli: 无法打开记录文件 " + c.log + "：" + c.why + "\n");
        EXPECT_EQ(o.out, "");
    }
    SpinUntil([] { return false; }, 200);
    Bytes got;
    EXPECT_FALSE(udpPeer.TryReceive(got)) << got.size() << " bytes reached the peer";
    EXPECT_EQ(tcpPeer.TryAccept(), -1);
}

// A log that fails on its first line is one line on standard error; the
// loop goes on and ends as it would without a log.
TEST(CliProcess, LogThatCannotBeWrittenStopsWithOneLine) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    const Outcome o = RunCli({"send", "--udp", "127.0.0.1:" + std::to_string(port), "--count", "3", "--delay", "20",
                              "--log", "/dev/full", "01"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "ovelin-cli: 写入记录文件 /dev/full 失败，记录已停止：设备上没有空间\n");
    EXPECT_EQ(Count(o.out, "字节数: 1"), 3u) << o.out;
    EXPECT_EQ(Lines(o.out).back().rfind("发送 3  回复 3  超时 0  CRC错 0  往返", 0), 0u) << o.out;
}

// Killed mid-flood, the program leaves in its log every chunk it had
// reported: a report is printed only after its line was appended. Every
// finished line is whole.
TEST(CliProcess, KilledListenLeavesEveryReportedChunkInTheLog) {
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/exchanges.log";
    Cli cli({"listen", "--udp", std::to_string(port), "--json", "--log", log});
    ASSERT_TRUE(cli.Started());
    UdpPeer sender;
    ASSERT_TRUE(sender.ok());
    const std::string reported = "\"event\":\"receive\"";
    ASSERT_TRUE(SendUntilPrinted(cli, sender, port, "ping", reported));
    SpinUntil(
        [&] {
            for (int i = 0; i < 50; ++i) sender.SendTo(port, B("ping"));
            SpinUntil([] { return false; }, 1);
            return Count(cli.OutSoFar(), reported) >= 3000;
        },
        20000);
    sender.SendTo(port, B("ping"));
    ::kill(static_cast<pid_t>(cli.Pid()), SIGKILL);
    const Outcome o = cli.Wait();
    EXPECT_FALSE(o.finished);
    const std::size_t reports = Count(o.out, reported);
    EXPECT_GE(reports, 3000u);
    const std::regex chunk(LogHead("udp-listen " + std::to_string(port)) +
                           "<< 4 bytes 70 69 6E 67 ip:127\\.0\\.0\\.1 port:" + std::to_string(sender.Port()) + "$");
    const std::vector<std::string> lines = FileLines(log);
    EXPECT_GE(lines.size(), reports);
    for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, chunk)) << line;
}

// A FIFO whose reader never reads: the program goes on listening and ends
// when it should, and says once that the log failed.
TEST(CliProcess, LogFifoThatIsNeverReadFailsWithOneLine) {
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string fifo = dir.path + "/exchanges.fifo";
    const int reader = testsupport::MakeFifoWithReader(fifo);
    ASSERT_GE(reader, 0);
    Cli cli({"listen", "--udp", std::to_string(port), "--duration", "5", "--log", fifo});
    ASSERT_TRUE(cli.Started());
    UdpPeer sender;
    ASSERT_TRUE(sender.ok());
    // Lines of 3 KB fill the pipe and the log's queue at once; the reader
    // then takes nothing for longer than the log waits.
    const Bytes large(1000, 0x5A);
    ASSERT_TRUE(SendUntilPrinted(cli, sender, port, "ping", "字节数: 4"));
    SpinUntil(
        [&] {
            for (int i = 0; i < 20; ++i) sender.SendTo(port, large);
            SpinUntil([] { return false; }, 10);
            return false;
        },
        3500);
    const Outcome o = cli.Wait();
    ::close(reader);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, "ovelin-cli: 写入记录文件 " + fifo + " 失败，记录已停止：资源暂时不可用\n");
}

// A channel that cannot be opened: status 2 and the cause in words, in
// Chinese or, with --lang en, in English.
TEST(CliProcess, ChannelsThatCannotBeOpenedSayWhy) {
    const std::string closedTcp = std::to_string(FreePort(SOCK_STREAM));
    UdpPeer taken;
    ASSERT_TRUE(taken.ok());
    const std::string takenPort = std::to_string(taken.Port());

    const struct {
        std::vector<std::string> args;
        std::string zh;
        std::string en;
    } cases[] = {
        {{"send", "--tcp", "127.0.0.1:" + closedTcp, "01"},
         "无法连接 127.0.0.1:" + closedTcp + "：连接被拒绝",
         "cannot connect to 127.0.0.1:" + closedTcp + ": connection refused"},
        {{"listen", "--udp", takenPort},
         "无法监听 UDP 端口 " + takenPort + "：端口已被占用",
         "cannot listen on UDP port " + takenPort + ": port in use"},
    };
    for (const auto& c : cases) {
        for (const bool english : {false, true}) {
            std::vector<std::string> args = c.args;
            if (english) args.insert(args.end(), {"--lang", "en"});
            const std::string& says = english ? c.en : c.zh;
            const Outcome o = RunCli(args);
            ASSERT_TRUE(o.finished) << says;
            EXPECT_EQ(o.exitCode, 2) << says;
            EXPECT_EQ(o.err, "ovelin-cli: " + says + "\n");
            EXPECT_EQ(o.out, "");
        }
    }
}

// A serial port that cannot be opened: the window's reason after the path,
// in Chinese or, with --lang en, in English.
TEST(CliProcess, SerialPortThatCannotBeOpenedSaysTheWindowsReason) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    const int held = ::open(pair.a.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // as another program holding the port
    const std::string file = pair.dir + "/plain-file";
    const int made = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
    // The holder is this test: its pid and command name.
    std::string self;
    std::getline(std::ifstream("/proc/self/comm"), self);
    const std::string holder = std::to_string(::getpid()) + " " + self;

    const struct {
        std::vector<std::string> args;
        std::string zh;
        std::string en;
    } cases[] = {
        {{"send", "--serial", pair.dir + "/missing", "01"},
         pair.dir + "/missing: 设备不存在",
         pair.dir + "/missing: no such device"},
        {{"send", "--serial", file, "01"}, file + ": 不是串口设备", file + ": not a serial device"},
        {{"send", "--serial", "/dev/null", "01"}, "/dev/null: 不是串口设备", "/dev/null: not a serial device"},
        {{"send", "--serial", pair.a, "01"},
         pair.a + ": 被其他程序占用（进程 " + holder + "）",
         pair.a + ": in use by another program (process " + holder + ")"},
        {{"listen", "--serial", pair.a},
         pair.a + ": 被其他程序占用（进程 " + holder + "）",
         pair.a + ": in use by another program (process " + holder + ")"},
    };
    for (const auto& c : cases) {
        const Outcome zh = RunCli(c.args);
        ASSERT_TRUE(zh.finished) << c.zh;
        EXPECT_EQ(zh.exitCode, 2) << c.zh;
        EXPECT_EQ(zh.err, "ovelin-cli: 绑定串口失败！" + c.zh + "\n");
        EXPECT_EQ(zh.out, "");

        std::vector<std::string> english = c.args;
        english.insert(english.begin() + 1, {"--lang", "en"});
        const Outcome en = RunCli(english);
        ASSERT_TRUE(en.finished) << c.en;
        EXPECT_EQ(en.exitCode, 2) << c.en;
        EXPECT_EQ(en.err, "ovelin-cli: cannot open serial port " + c.en + "\n");
        EXPECT_EQ(en.out, "");
    }
    ::close(held);
}

// Rates beyond the classic ones, listed in the window or not, open the line.
TEST(CliProcess, RatesBeyondTheClassicOnesOpenTheLine) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    for (const char* rate : {"230400", "250000", "921600", "4000000"}) {
        const Outcome o = RunCli({"listen", "--serial", pair.a + ":" + rate, "--duration", "0.2"});
        ASSERT_TRUE(o.finished) << rate;
        EXPECT_EQ(o.exitCode, 0) << rate << ": " << o.err;
        EXPECT_EQ(o.err, "") << rate;
    }
}

// A driver that does not take the rate, played in this process (a
// pseudo-terminal takes any rate, so no process of its own can show it): the
// line names the rate, in either language.
TEST(CliSession, ARateTheDriverDoesNotTakeIsNamedInEitherLanguage) {
    testsupport::QtApp();
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::UartDriver driver(115200);
    const std::pair<l10n::Language, std::string> cases[] = {
        {l10n::Language::Chinese, "绑定串口失败！" + pair.a + ": 驱动不支持波特率 921600"},
        {l10n::Language::English, "cannot open serial port " + pair.a + ": the driver does not take baud rate 921600"},
    };
    for (const auto& [language, line] : cases) {
        ASSERT_TRUE(l10n::UseLanguage(language));
        const cli::ParsedArguments parsed = cli::ParseArguments({"send", "--serial", pair.a + ":921600", "01"});
        ASSERT_TRUE(parsed.request.has_value()) << parsed.error;
        std::vector<std::string> errors;
        cli::Session session(
            *parsed.request, [](std::string_view) {}, [&](std::string_view text) { errors.emplace_back(text); });
        EXPECT_EQ(session.Run(), cli::kExitUsage);
        EXPECT_EQ(errors, std::vector<std::string>{line});
    }
    l10n::UseLanguage(l10n::Language::Chinese);
}

// Everything the program writes on its own is English with --lang en,
// wherever --lang stands; the entries stay as the window shows them.
TEST(CliProcess, LangEnLeavesNoChineseOutsideTheEntries) {
    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* says;  // in standard output, or in standard error when that is not empty
    } cases[] = {
        {{"--lang", "en", "--help"}, 0, "then a summary: frames sent, replies, time-outs"},
        {{"send", "--udp", "127.0.0.1:1", "--lang=en", "01", "G1"}, 2, "message: \"G1\" is not a hex byte."},
        {{"send", "--lang", "en", "--udp", "127.0.0.1:" + std::to_string(silent.Port()), "--timeout", "200", "01"},
         1,
         "\n超时\n\nSent 1  Replies 0  Time-outs 1  CRC errors 0\n"},
        {{"send", "--serial", "/nonexistent-ovelin/tty", "--lang", "en", "01"},
         2,
         "ovelin-cli: cannot open serial port /nonexistent-ovelin/tty: no such device\n"},
        {{"send", "--udp", "1.2.3.4:5", "--lang", "en", "--serial", "x", "01"},
         2,
         "ovelin-cli: give exactly one channel: --serial, --udp or --tcp\n(ovelin-cli --help lists the options)\n"},
        {{"send", "--serial", "/x:9600:Q", "--lang", "en", "01"},
         2,
         "parity 'Q' is not one of None, Odd, Even, Space, Mark or N, O, E, S, M"},
        {{"send", "--lang", "en", "--tcp", "127.0.0.1:" + std::to_string(FreePort(SOCK_STREAM)), "01"},
         2,
         ": connection refused\n"},
    };
    // An entry: its head line and the line of its bytes.
    const std::regex entry(R"(\(\d+\) [^\n]*\n[^\n]*\n)");
    // The lead bytes of U+3000..U+9FFF in UTF-8: CJK punctuation and ideographs.
    const auto hasChinese = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0xE3 && byte <= 0xE9;
        });
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli(c.args);
        const std::string shown = c.args[1];
        ASSERT_TRUE(o.finished) << shown;
        EXPECT_EQ(o.exitCode, c.exitCode) << shown << o.err;
        EXPECT_NE((o.err.empty() ? o.out : o.err).find(c.says), std::string::npos) << o.out << o.err;
        const std::string own = std::regex_replace(o.out, entry, "") + o.err;
        EXPECT_FALSE(hasChinese(own)) << own;
    }
}

// Every catalogue entry on a line of its own, with its check value over the
// ASCII bytes "123456789".
TEST(CliProcess, ChecksumsListsEveryEntryWithItsCheckValue) {
    const Outcome o = RunCli({"checksums"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    const std::span<const msgtext::Checksum> catalogue = msgtext::ChecksumCatalogue();
    ASSERT_EQ(lines.size(), catalogue.size()) << o.out;
    const std::string digits = "123456789";
    const auto data = reinterpret_cast<const std::uint8_t*>(digits.data());
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const msgtext::Checksum& c = catalogue[i];
        char check[16];
        std::snprintf(check, sizeof check, " 0x%0*X ", static_cast<int>(c.Size() * 2), c.Compute(data, digits.size()));
        EXPECT_EQ(lines[i].rfind(c.Name() + " ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(check), std::string::npos) << lines[i];
    }
    // A few of the published values; the catalogue's own test holds them all.
    for (const char* published : {"CRC-16/MODBUS    16  0x4B37      LE  MODBUS", "CRC-32/ISO-HDLC  32  0xCBF43926  LE",
                                  "CRC-16/IBM-3740  16  0x29B1      BE", "LRC               8  0x23        -"}) {
        EXPECT_NE(o.out.find(std::string("\n") + published), std::string::npos) << published;
    }
}

// A library for the tests to send from: an entry that carries its
// checksum, one that leaves it to --checksum, an entry of text.
const char kLibrary[] = R"(format = "ovelin-library"
version = 1

[[group]]
name = "Modbus"

[[group.entry]]
name = "Read register 0"
text = "01 03 00 00 00 01"
checksum = "CRC-16/MODBUS"

[[group.entry]]
name = "Read bare"
text = "01 03 00 00 00 01"

[[group]]
name = "Echo"

[[group.entry]]
name = "Ping"
mode = "asc"
text = "ping"
checksum = "XMODEM"
)";

std::string WriteLibrary(const TempDir& dir) {
    const std::string path = dir.path + "/library.toml";
    std::ofstream(path, std::ios::binary) << kLibrary;
    return path;
}

// The entry goes out with its checksum, or with the one --checksum names,
// and the echo's check value is checked by that checksum, not by
// CRC-16/MODBUS.
TEST(CliProcess, LibraryEntryToAUdpEchoIsCheckedByItsChecksum) {
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string library = WriteLibrary(dir);
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    const struct {
        std::vector<std::string> options;
        const char* bytes;
    } cases[] = {
        // "ping" and its CRC-16/XMODEM, high byte first.
        {{"--name", "Echo/Ping"}, "70696E6773EB"},
        // CRC-32 over the six bytes, low byte first.
        {{"--name", "Read bare", "--checksum", "CRC-32"}, "0103000000014038394A"},
        // CRC-16/MODBUS the other way round: a reply low byte first would be wrong.
        {{"--name", "Read bare", "--checksum", "modbus:high-first"}, "0103000000010A84"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"send",      "--udp", "127.0.0.1:" + std::to_string(port),
                                         "--library", library, "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome o = RunCli(args);
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_NE(o.out.find(std::string("\"bytes\":\"") + c.bytes + "\""), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("\"event\":\"reply\",\"crc\":\"good\""), std::string::npos) << o.out;
    }

    // A reply whose XMODEM is wrong is a CRC error, as it would be by
    // CRC-16/MODBUS for a frame that ends in that.
    UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    Cli cli({"send", "--udp", "127.0.0.1:" + std::to_string(peer.Port()), "--library", library, "--name", "Ping"});
    Bytes got;
    std::uint16_t from = 0;
    ASSERT_TRUE(peer.Receive(got, &from));
    EXPECT_EQ(got, (Bytes{0x70, 0x69, 0x6E, 0x67, 0x73, 0xEB}));
    got.back() ^= 1;
    ASSERT_TRUE(peer.SendTo(from, got));
    const Outcome o = cli.Wait();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_NE(o.out.find("\n70 69 6E 67 73 EA\n往返 "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  CRC错\n"), std::string::npos) << o.out;
}

TEST(CliProcess, LibraryEntryToTheModbusSlaveOnAPty) {
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string library = WriteLibrary(dir);
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    // The slave answers only a frame whose CRC holds.
    const std::vector<std::string> cases[] = {
        {"--name", "Modbus/Read register 0"},
        {"--name", "Read bare", "--checksum", "modbus"},
    };
    for (const auto& options : cases) {
        std::vector<std::string> args = {"send",      "--serial", pair.a,     "--library",           library,
                                         "--timeout", "500",      "--expect", "01 03 02 12 34 B5 33"};
        args.insert(args.end(), options.begin(), options.end());
        // The slave opens its end a moment after it starts: ask again until it answers.
        Outcome o;
        for (int attempt = 0; attempt < 20 && o.exitCode != 0; ++attempt) {
            o = RunCli(args);
            ASSERT_TRUE(o.finished);
            ASSERT_NE(o.exitCode, 2) << o.err;
        }
        EXPECT_EQ(o.exitCode, 0) << options[1] << o.out << o.err;
        EXPECT_NE(o.out.find("\n01 03 02 12 34 B5 33\n往返 "), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("发送 1  回复 1  超时 0  CRC错 0  往返"), std::string::npos) << o.out;
    }
}

// A name the library does not hold sends nothing and exits 2, naming the
// entries closest to it.
TEST(CliProcess, MissingNameExitsTwoWithTheClosestNames) {
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    const std::string library = WriteLibrary(dir);
    UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    const std::string to = "127.0.0.1:" + std::to_string(peer.Port());
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"send", "--udp", to, "--library", library, "--name", "Read registr 0"},
         "报文库 " + library + " 里没有“Read registr 0”；最接近的是：Modbus/Read register 0"},
        {{"send", "--udp", to, "--library", library, "--name", "Echo/Pong"},
         "里没有“Echo/Pong”；最接近的是：Echo/Ping"},
        {{"library", "show", "Modbus/Read", "--library", library},
         "里没有“Modbus/Read”；最接近的是：Modbus/Read bare、Modbus/Read register 0"},
        {{"send", "--udp", to, "--library", library, "--name", "zzzzzzzzzzzz"}, "里没有“zzzzzzzzzzzz”\n"},
        {{"send", "--udp", to, "--library", dir.path + "/none.toml", "--name", "Ping"}, "none.toml 不存在"},
        {{"send", "--lang", "en", "--udp", to, "--library", library, "--name", "ping!"},
         "has no 'ping!'; the closest: Echo/Ping"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli(c.args);
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind("ovelin-cli: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
    SpinUntil([] { return false; }, 200);
    Bytes got;
    EXPECT_FALSE(peer.TryReceive(got)) << got.size() << " bytes reached the peer";
}

// A macro file of 24 buttons becomes a group of 24 entries in the window's
// library; exported as a macro file and imported again, or exported in the
// library's own format, it lists the same.
TEST(CliProcess, LibraryImportListExportRoundTrip) {
    TempDir dir("ovelin-cli");
    ASSERT_FALSE(dir.path.empty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.path + "/config"));
    const auto run = [&](const std::vector<std::string>& args) { return Cli(args, environment).Wait(); };
    const std::string data = OVELIN_SOURCE_DIR "/tests/library/data/";

    Outcome o = run({"library", "import", data + "macros-24.tmf"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::string library = dir.path + "/config/ovelin/library.toml";
    EXPECT_EQ(o.out, "已把 24 条报文导入报文库 " + library + " 的新分组“macros-24”\n");
    o = run({"library", "list"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::string list = o.out;
    const std::vector<std::string> lines = Lines(list);
    ASSERT_EQ(lines.size(), 24u) << list;
    // "$hh" bytes in either case of digit, and a "$" that is no byte.
    EXPECT_EQ(lines[0], "macros-24/Macro 01\t43 4D 44 30 31 0D 0A");
    EXPECT_EQ(lines[1], "macros-24/Macro 02\t01 03 00 02 00 01");
    EXPECT_EQ(lines[2], "macros-24/Macro 03\t70 72 69 63 65 20 24 35 20 23 33 7E");
    EXPECT_EQ(lines[23].rfind("macros-24/Macro 24\t", 0), 0u) << lines[23];

    o = run({"library", "export", dir.path + "/out.tmf"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "已把 24 条报文导出到 " + dir.path + "/out.tmf\n");
    const std::string second = dir.path + "/second.toml";
    o = run({"library", "import", dir.path + "/out.tmf", "--library", second, "--group", "macros-24"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(run({"library", "list", "--library", second}).out, list);

    o = run({"library", "export", dir.path + "/out.toml"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(testsupport::ReadFile(dir.path + "/out.toml"), testsupport::ReadFile(library));
    EXPECT_EQ(run({"library", "list", "--library", dir.path + "/out.toml"}).out, list);

    // Packet Sender's list as a group of its own beside it; the HTTP request
    // it cannot send is named with its reason, and the status says so.
    o = run({"library", "import", data + "packetsender-8.1.1-export.ini", "--group", "macros-24"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.out.find("已把 3 条报文导入报文库 " + library + " 的新分组“macros-24 (2)”\n"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("“Status page”未导入：HTTP 请求"), std::string::npos) << o.out;
    o = run({"library", "show", "读取温度"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("\nname = \"macros-24 (2)\"\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n# sends: 01 04 00 01 00 01\n"), std::string::npos) << o.out;

    // Neither kind of list: nothing is taken and the library is as it was.
    const std::string before = testsupport::ReadFile(library);
    o = run({"library", "import", library});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find("既不是宏文件"), std::string::npos) << o.err;
    EXPECT_EQ(testsupport::ReadFile(library), before);

    // A damaged library is neither taken as empty nor written over.
    const std::string damaged = dir.path + "/damaged.toml";
    const std::string text = "format = \"ovelin-library\"\nversion = \n";
    std::ofstream(damaged, std::ios::binary) << text;
    for (const char* action : {"import", "list"}) {
        std::vector<std::string> args = {"library", action, "--library", damaged};
        if (std::string(action) == "import") args.push_back(data + "macros-24.tmf");
        o = run(args);
        EXPECT_EQ(o.exitCode, 2) << action;
        EXPECT_EQ(o.out, "") << action;
        EXPECT_EQ(o.err.rfind("ovelin-cli: 无法读取报文库 " + damaged + "：第 2 行", 0), 0u) << o.err;
        EXPECT_EQ(testsupport::ReadFile(damaged), text);
    }
}

// The help speaks Chinese, as the window does, unless --lang en is given.
TEST(CliProcess, HelpVersionAndNoWidgets) {
    Outcome o = RunCli({"--help"});
    EXPECT_EQ(o.exitCode, 0);
    for (const char* option : {"用法：",
                               "--serial",
                               "--udp",
                               "--tcp",
                               "--crc",
                               "--bcc",
                               "--checksum",
                               "--name",
                               "--library",
                               "--timeout",
                               "--count",
                               "--delay",
                               "--asc",
                               "--json",
                               "--expect",
                               "--duration",
                               "--log",
                               "示例：",
                               "ovelin-cli listen",
                               "ovelin-cli checksums",
                               "ovelin-cli library list",
                               "PARITY 无校验 奇校验"}) {
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(o.out.find(" \n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Usage"), std::string::npos) << o.out;
    o = RunCli({"--version"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, "ovelin-cli (Ovelin V1.4) 1.4.0\n");

    // Without a display, and without the widget libraries loaded at all.
    QProcess ldd;
    ldd.start("ldd", {kCli});
    ASSERT_TRUE(ldd.waitForFinished(10000));
    const std::string libraries = ldd.readAllStandardOutput().toStdString();
    EXPECT_NE(libraries.find("libQt6Core"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Gui"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
}

}  // namespace
