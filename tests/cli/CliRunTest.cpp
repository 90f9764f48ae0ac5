// `ovelin-cli run`: the real program runs sequence files against the Modbus
// slave on a pty, a socat UDP echo and the test's own silent port; its
// JUnit reports are read by Python's xml.etree.

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <signal.h>
#include <sys/socket.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "cli/RunRequest.h"
#include "support/Examples.h"
#include "support/Files.h"
#include "support/NetPeers.h"
#include "support/SerialPeers.h"
#include "support/TempDir.h"

namespace {

using clitest::Cli;
using clitest::Outcome;
using clitest::RunCli;
using nettest::Bytes;
using nettest::FreePort;
using nettest::Socat;
using nettest::UdpPeer;
using testsupport::Lines;
using testsupport::SpinUntil;
using testsupport::TempDir;

const auto Write = testsupport::WriteFileIn;

const auto Example = testsupport::ExampleText;

// The report as a JUnit reader sees it: the suite's counts, the counts of
// test cases with a failure and with skipped, then each failure's message
// and text.
std::string ReadJUnit(const std::string& path) {
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, xml.etree.ElementTree as ET\n"
                  "suite = ET.parse(sys.argv[1]).getroot().find('testsuite')\n"
                  "cases = suite.findall('testcase')\n"
                  "print(suite.get('tests'), suite.get('failures'), suite.get('skipped'),\n"
                  "      len(cases), sum(c.find('failure') is not None for c in cases),\n"
                  "      sum(c.find('skipped') is not None for c in cases))\n"
                  "for c in cases:\n"
                  "    f = c.find('failure')\n"
                  "    if f is not None: print(c.get('name') + ': ' + f.get('message'))\n"
                  "    if f is not None: print(f.text, end='')\n",
                  QString::fromStdString(path)});
    if (!python.waitForFinished(10000) || python.exitCode() != 0)
        return "python failed: " + python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().toStdString();
}

// The run's arguments: a file, at most one channel, any number of --set in
// their order; anything else is refused with what is wrong.
TEST(CliRun, Arguments) {
    const cli::ParsedRun good =
        cli::ParseRunArguments({"run", "--set", "unit=5", "seq.toml", "--udp=127.0.0.1:502", "--set=register=7",
                                "--junit", "r.xml", "--json", "--library", "lib.toml"});
    ASSERT_TRUE(good.request) << good.error;
    EXPECT_EQ(good.request->file, "seq.toml");
    EXPECT_EQ(good.request->channel, cli::ChannelKind::Udp);
    EXPECT_EQ(good.request->endpoint.ip, 0x7F000001u);
    EXPECT_EQ(good.request->endpoint.port, 502);
    EXPECT_EQ(good.request->assignments, (std::vector<std::string>{"unit=5", "register=7"}));
    EXPECT_EQ(good.request->junitFile, "r.xml");
    EXPECT_TRUE(good.request->json);
    EXPECT_EQ(good.request->libraryPath, "lib.toml");
    const cli::ParsedRun fileOnly = cli::ParseRunArguments({"run", "--", "--odd-name.toml"});
    ASSERT_TRUE(fileOnly.request) << fileOnly.error;
    EXPECT_EQ(fileOnly.request->file, "--odd-name.toml");
    EXPECT_FALSE(fileOnly.request->channel);

    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"run"}, "run 需要一个序列文件"},
        {{"run", "a.toml", "b.toml"}, "run 只运行一个序列文件（又给了“b.toml”）"},
        {{"run", "a.toml", "--udp", "127.0.0.1:1", "--tcp", "127.0.0.1:2"}, "只能给一个通道：--serial、--udp 或 --tcp"},
        {{"run", "a.toml", "--set"}, "--set 需要一个值"},
        {{"run", "a.toml", "--junit="}, "--junit：文件名是空的"},
        {{"run", "a.toml", "--count", "3"}, "run 不认识选项“--count”"},
        {{"run", "a.toml", "--udp", "127.0.0.1"}, "--udp：“127.0.0.1”不是 IP:端口"},
    };
    for (const auto& [args, error] : bad) {
        const cli::ParsedRun parsed = cli::ParseRunArguments(args);
        EXPECT_FALSE(parsed.request) << args.back();
        EXPECT_EQ(parsed.error, error);
    }
}

// Read holding register 0 of the slave, capture it, write it back plus one
// with function 06 and read it back: every step passes. Run again with the
// last expect wrong, the step fails, the differing byte named in the
// output and in the JUnit report, exit 1.
TEST(CliRun, ModbusSlaveReadWritePlusOneReadBack) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    // The slave drops what comes before it has opened its end: a plain
    // read until it answers.
    Outcome ready;
    for (int attempt = 0; attempt < 20 && ready.exitCode != 0; ++attempt) {
        ready = RunCli({"send", "--serial", pair.a, "--crc", "--timeout", "500", "01", "03", "00", "00", "00", "01"});
    }
    ASSERT_EQ(ready.exitCode, 0) << ready.out << ready.err;
    TempDir dir("ovelin-run");
    ASSERT_FALSE(dir.path.empty());
    const std::string good = Write(dir, "good.toml", Example("read-write-register.toml"));
    const std::string junit = dir.path + "/report.xml";

    Outcome o = RunCli({"run", good, "--serial", pair.a, "--junit", junit});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_TRUE(std::regex_search(o.out, std::regex(R"(^PASS 1 read the register  往返 [\d.]+ ms  value = 12 34\n)")))
        << o.out;
    EXPECT_TRUE(std::regex_search(
        o.out, std::regex(R"(\nPASS 2 write it plus one  往返 [\d.]+ ms  written = 12 35\nPASS 3 read it back  往返)")))
        << o.out;
    EXPECT_NE(o.out.find("通过 3  失败 0  跳过 0\n发送 3  回复 3  超时 0  CRC错 0"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(ReadJUnit(junit), "3 0 0 3 0 0\n");

    // The register holds 0x1235 now: the wrong file reads it, writes
    // 0x1236 and insists on reading 0x1234 back.
    std::string text = Example("read-write-register.toml");
    const std::string readBack = "expect = \"{unit} 03 02 {written}\"";
    ASSERT_NE(text.find(readBack), std::string::npos);
    text.replace(text.find(readBack), readBack.size(), "expect = \"{unit} 03 02 12 34\"");
    const std::string wrong = Write(dir, "wrong.toml", text);
    o = RunCli({"run", wrong, "--serial", pair.a, "--junit", junit, "--lang", "en"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    EXPECT_TRUE(std::regex_search(o.out,
                                  std::regex(R"(\nFAIL 3 read it back  round trip [\d.]+ ms  )"
                                             R"(byte 5 \(36\) differs: expected 0x34\n)"
                                             R"(    sent     01 03 00 00 00 01 84 0A\n)"
                                             R"(    expected 01 03 02 12 34 \+ CRC-16/MODBUS\n)"
                                             R"(    received 01 03 02 12 36 34 F2\n)")))
        << o.out;
    EXPECT_NE(o.out.find("Passed 2  Failed 1  Skipped 0\n"), std::string::npos) << o.out;
    EXPECT_EQ(ReadJUnit(junit),
              "3 1 0 3 1 0\n"
              "3 read it back: byte 5 (36) differs: expected 0x34\n"
              "sent:     01 03 00 00 00 01 84 0A\n"
              "expected: 01 03 02 12 34 + CRC-16/MODBUS\n"
              "received: 01 03 02 12 36 34 F2\n");
}

// A hundred numbered frames and the text line of the UDP example against
// a socat echo, one JSON object per step and a JUnit case for each.
TEST(CliRun, UdpEchoRepeatOfAHundredAsJsonAndJUnit) {
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    TempDir dir("ovelin-run");
    std::string text = Example("udp-echo.toml");
    const std::string peer = "udp = \"127.0.0.1:11000\"";
    ASSERT_NE(text.find(peer), std::string::npos);
    text.replace(text.find(peer), peer.size(), "udp = \"127.0.0.1:" + std::to_string(port) + "\"");
    const std::string file = Write(dir, "udp.toml", text);
    const std::string junit = dir.path + "/report.xml";

    const Outcome o = RunCli({"run", file, "--json", "--junit", junit}, 60000);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 104u) << o.out;
    EXPECT_TRUE(std::regex_match(lines[0],
                                 std::regex(R"(^\{"step":"1","name":"hello","iterations":\[\],)"
                                            R"("verdict":"PASS","attempt":1,"rtt_ms":[\d.]+,)"
                                            R"("sent":"68 65 6C 6C 6F 0D 0A",)"
                                            R"("received":"68 65 6C 6C 6F 0D 0A"\}$)")))
        << lines[0];
    for (int n = 1; n <= 100; ++n) {
        char counter[8];
        std::snprintf(counter, sizeof counter, "%02X %02X", n >> 8, n & 0xFF);
        const std::string& line = lines[static_cast<std::size_t>(n)];
        EXPECT_NE(line.find(R"("step":"2.1","name":"","iterations":[)" + std::to_string(n) + R"(],"verdict":"PASS")"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(std::string(R"("sent":"AA )") + counter + " 01 02 03\""), std::string::npos) << line;
    }
    EXPECT_NE(lines[102].find(R"("step":"4","name":"then nothing","iterations":[],"verdict":"PASS")"),
              std::string::npos);
    EXPECT_EQ(lines[103], R"({"event":"summary","passed":103,"failed":0,"skipped":0,"stopped":false})");
    EXPECT_EQ(ReadJUnit(junit), "103 0 0 103 0 0\n");
}

// Every error of the file, each with its line and column, before the
// channel opens: the peer the file names hears nothing.
TEST(CliRun, FileWithErrorsListsEveryOneAndSendsNothing) {
    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    TempDir dir("ovelin-run");
    const std::string file = Write(dir, "broken.toml",
                                   "format = \"ovelin-sequence\"\n"
                                   "version = 1\n"
                                   "[channel]\n"
                                   "udp = \"127.0.0.1:" +
                                       std::to_string(silent.Port()) +
                                       "\"\n"
                                       "[[step]]\n"
                                       "send = \"01 0G\"\n"
                                       "expect = \"01\"\n"
                                       "[[step]]\n"
                                       "send = \"{nobody}\"\n"
                                       "on-fial = \"stop\"\n");
    const Outcome o = RunCli({"run", file, "--lang", "en"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 2);
    const std::vector<std::string> errors = Lines(o.err);
    ASSERT_EQ(errors.size(), 3u) << o.err;
    EXPECT_EQ(errors[0].rfind("ovelin-cli: " + file + ":6:12: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("ovelin-cli: " + file + ":9:9: ", 0), 0u) << errors[1];
    EXPECT_NE(errors[1].find("nobody"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2].rfind("ovelin-cli: " + file + ":10:1: ", 0), 0u) << errors[2];
    EXPECT_NE(errors[2].find("on-fial"), std::string::npos) << errors[2];
    EXPECT_EQ(o.out, "");
    Bytes got;
    EXPECT_FALSE(silent.Receive(got, nullptr, 300));

    // A --set for a name the file does not set is as bad, and as silent.
    const std::string good = Write(dir, "good.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\n[set]\nunit = 1\n"
                                   "[channel]\nudp = \"127.0.0.1:" +
                                       std::to_string(silent.Port()) + "\"\n[[step]]\nsend = \"{unit}\"\n");
    const Outcome set = RunCli({"run", good, "--set", "unti=2", "--lang", "en"});
    EXPECT_EQ(set.exitCode, 2);
    EXPECT_NE(set.err.find("unti"), std::string::npos) << set.err;
    EXPECT_FALSE(silent.Receive(got, nullptr, 300));
}

// send-entry takes its entry from the library --library names: its bytes
// and its own checksum go out and the echo passes. A name the library does
// not hold is an error at its line and column with the closest names,
// found before the channel opens: the peer hears nothing.
TEST(CliRun, SendEntryFromTheLibraryAndAMissingNameSendsNothing) {
    TempDir dir("ovelin-run");
    const std::string libraryFile = Write(dir, "library.toml",
                                          "format = \"ovelin-library\"\nversion = 1\n[[group]]\nname = \"Echo\"\n"
                                          "[[group.entry]]\nname = \"ping\"\nmode = \"hex\"\ntext = \"70 69\"\n"
                                          "checksum = \"XOR-8\"\n");
    Socat socat;
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(socat.StartUdpEcho(port));
    const std::string good = Write(dir, "good.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\n"
                                   "[[step]]\nsend-entry = \"ping\"\nexpect = \"70 69 19\"\n");
    const std::string peer = "127.0.0.1:" + std::to_string(port);
    Outcome o = RunCli({"run", good, "--udp", peer, "--library", libraryFile, "--json"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find(R"("verdict":"PASS","attempt":1,)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(R"("sent":"70 69 19")"), std::string::npos) << o.out;

    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    const std::string missing = Write(dir, "missing.toml",
                                      "format = \"ovelin-sequence\"\nversion = 1\n"
                                      "[[step]]\nsend = \"01\"\n"
                                      "[[step]]\nsend-entry = \"pnig\"\n");
    o = RunCli({"run", missing, "--udp", "127.0.0.1:" + std::to_string(silent.Port()), "--library", libraryFile,
                "--lang", "en"});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err, "ovelin-cli: " + missing + ":6:14: the library has no 'pnig'; the closest: Echo/ping\n");
    EXPECT_EQ(o.out, "");
    Bytes got;
    EXPECT_FALSE(silent.Receive(got, nullptr, 300));

    // No library where --library points: said so, and nothing sent either.
    o = RunCli({"run", missing, "--udp", "127.0.0.1:" + std::to_string(silent.Port()), "--library",
                dir.path + "/none.toml", "--lang", "en"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find("none.toml"), std::string::npos) << o.err;
    EXPECT_FALSE(silent.Receive(got, nullptr, 300));
}

// Ctrl+C while the first frame waits on a silent peer: that frame ends by
// its time-out, nothing more is sent, the report so far is written, exit 1.
TEST(CliRun, CtrlCStopsAfterTheFrameInFlightAndWritesTheReport) {
    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    TempDir dir("ovelin-run");
    const std::string file = Write(dir, "three.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\ntimeout = 500\n"
                                   "[[step]]\nsend = \"01\"\nexpect = \"01\"\n"
                                   "[[step]]\nsend = \"02\"\nexpect = \"02\"\n"
                                   "[[step]]\nrepeat = 3\n  [[step.step]]\n  send = \"03\"\n  expect = \"03\"\n");
    const std::string junit = dir.path + "/report.xml";
    Cli cli({"run", file, "--udp", "127.0.0.1:" + std::to_string(silent.Port()), "--junit", junit});
    ASSERT_TRUE(cli.Started());
    Bytes got;
    ASSERT_TRUE(silent.Receive(got));
    EXPECT_EQ(got, Bytes{0x01});
    ::kill(static_cast<pid_t>(cli.Pid()), SIGINT);
    const Outcome o = cli.Wait();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    EXPECT_EQ(o.out,
              "FAIL 1  超时，没有回复\n    发送 01\n    期望 01\n"
              "SKIP 2\nSKIP 3\n"
              "通过 0  失败 1  跳过 2\n发送 1  回复 0  超时 1  CRC错 0\n");
    EXPECT_FALSE(silent.Receive(got, nullptr, 300));
    EXPECT_EQ(ReadJUnit(junit), "3 1 2 3 1 2\n1: 超时，没有回复\nsent:     01\nexpected: 01\nreceived: \n");
}

// A second Ctrl+C does not wait for the frame in flight: its step is
// reported interrupted (in the lines and the report alike), the rest
// skipped, exit 1.
TEST(CliRun, ASecondCtrlCEndsAtOnceWithTheStepInFlightInterrupted) {
    UdpPeer silent;
    ASSERT_TRUE(silent.ok());
    TempDir dir("ovelin-run");
    const std::string file = Write(dir, "two.toml",
                                   "format = \"ovelin-sequence\"\nversion = 1\ntimeout = 60000\n"
                                   "[[step]]\nsend = \"01\"\nexpect = \"01\"\n"
                                   "[[step]]\nsend = \"02\"\nexpect = \"02\"\n");
    const std::string junit = dir.path + "/report.xml";
    Cli cli({"run", file, "--udp", "127.0.0.1:" + std::to_string(silent.Port()), "--junit", junit});
    ASSERT_TRUE(cli.Started());
    Bytes got;
    ASSERT_TRUE(silent.Receive(got));
    ::kill(static_cast<pid_t>(cli.Pid()), SIGINT);
    // Two signals at once could be taken as one.
    QThread::msleep(200);
    ::kill(static_cast<pid_t>(cli.Pid()), SIGINT);
    const Outcome o = cli.Wait(10000);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    EXPECT_EQ(o.out, "STOP 1  中断\nSKIP 2\n通过 0  失败 0  跳过 2\n发送 1  回复 0  超时 0  CRC错 0\n");
    EXPECT_EQ(ReadJUnit(junit), "2 0 2 2 0 2\n");
}

}  // namespace
