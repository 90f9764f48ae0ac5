// `ovelin-cli respond`: the real program stands in for a device, and real
// masters nobody here wrote ask it: Debian's mbpoll, pymodbus' serial and
// TCP clients, socat, and the test's own sockets and pty writes.

#include <gtest/gtest.h>

#include <QProcess>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CliProcess.h"
#include "support/Examples.h"
#include "support/Files.h"
#include "support/HexBytes.h"
#include "support/NetPeers.h"
#include "support/Processes.h"
#include "support/SerialPeers.h"
#include "support/TempDir.h"

namespace {

using clitest::Cli;
using clitest::Outcome;
using clitest::RunCli;
using nettest::Bytes;
using nettest::FreePort;
using nettest::TcpServer;
using testsupport::SpinUntil;
using testsupport::TempDir;
// Parses spaced hex text such as "01 02" into Bytes, so frames can be written the way the
// responder logs them.
const auto H = testsupport::HexBytes;

// Writes text to a named file inside the temporary directory; the tests pass its result straight
// to --rules as the file's path.
const auto Write = testsupport::WriteFileIn;

// Text of a shipped example rules file, so the tests exercise the same rules a user would copy.
const auto Example = testsupport::ExampleText;

// A tool run to its end while the event loop turns: its exit code and
// standard output (standard error after it).
struct ToolRun {
    // Stays -1 when the tool could not be started, because RunTool then returns a
    // default-constructed run.
    int exitCode = -1;
    std::string out;
};

// Starts the tool, feeds it any input and waits up to a minute. SpinUntil keeps the event loop
// turning, so the responder's output keeps being collected meanwhile. A tool still running after
// that is killed, so a hung master fails its own test instead of blocking the rest.
ToolRun RunTool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess tool;
    tool.start(program, args);
    // A tool that is not installed gives exitCode -1 and empty output, which the callers'
    // EXPECT_EQ(…, 0) then reports.
    if (!tool.waitForStarted(5000)) return {};
    if (!input.isEmpty()) tool.write(input);
    // Closing standard input gives tools that read it, like socat, an end of input; tools that
    // ignore it are unaffected.
    tool.closeWriteChannel();
    // The 60 s limit covers the pymodbus loops of a thousand reads each.
    SpinUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000);
    if (tool.state() != QProcess::NotRunning) tool.kill();
    tool.waitForFinished(5000);
    // Standard error is appended after standard output, so a failing tool's message shows in the
    // assertion text and an exact match on out still fails if the tool printed any error.
    return {tool.exitCode(), tool.readAllStandardOutput().toStdString() + tool.readAllStandardError().toStdString()};
}

// The responder's first line says it answers.
bool Answering(Cli& responder) {
    // Accepts the Chinese line, the English line and the JSON listening event, so this one check
    // serves every --lang and --json combination used below.
    return SpinUntil([&] {
        const std::string out = responder.OutSoFar();
        return out.find("应答中：") != std::string::npos || out.find("Answering: ") != std::string::npos ||
            out.find("\"event\":\"listening\"") != std::string::npos;
    });
}

// SIGINT by default, as Ctrl+C would send; the TCP test passes SIGTERM so both signals are shown
// to end the responder with exit code 0 and its summary.
Outcome Stop(Cli& responder, int signal = SIGINT) {
    ::kill(static_cast<pid_t>(responder.Pid()), signal);
    // Ten seconds is enough for the summary to be printed; o.finished stays false if the process
    // has not exited by then.
    return responder.Wait(10000);
}

// Opens a blocking loopback TCP connection to the responder and returns its descriptor, or -1 if
// the connect is refused.
int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Counts the responder's open descriptors by listing /proc/<pid>/fd; returns -1 where the
// directory cannot be opened.
int FdCount(qint64 pid) {
    int count = 0;
    // Each entry of /proc/<pid>/fd is one open descriptor of that process.
    DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) return -1;
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
    // Entries whose name begins with a dot, i.e. "." and "..", are not counted.
    return count;
}

// A Modbus TCP read of holding register 0 with transaction id `tid`.
Bytes ReadRequest(std::uint16_t tid) {
    // Twelve bytes: transaction id high and low, protocol id 0 0, length 0 6 for the six bytes
    // after it, unit 1, function 3, start address 0 0, count 0 1. For tid 0xBEEF the frame starts
    // BE EF, as the JSON log line below expects.
    return {static_cast<std::uint8_t>(tid >> 8), static_cast<std::uint8_t>(tid), 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
}
// Eleven bytes, hence Read(fd, 11): the same id, protocol 0, length 5, unit 1, function 3, byte
// count 2, then the value 0x12 0x34, which is 4660 in mbpoll's decimal output.
Bytes ReadReply(std::uint16_t tid) {
    return {static_cast<std::uint8_t>(tid >> 8), static_cast<std::uint8_t>(tid), 0, 0, 0, 5, 1, 3, 2, 0x12, 0x34};
}

// The README's slave on a pty: mbpoll reads three registers (register 1
// by its own rule), writes one; pymodbus reads register 1 and writes one;
// the summary counts each rule's hits.
TEST(CliRespond, ModbusRtuSlaveOfRulesAnswersMbpollAndPymodbus) {
    // The responder takes end b of the pty pair and every master talks on end a, so no serial
    // hardware is needed.
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    TempDir dir("ovelin-respond");
    const std::string rules = Write(dir, "rtu.toml", Example("modbus-rtu-slave.rules.toml"));
    Cli responder({"respond", "--rules", rules, "--serial", pair.b});
    ASSERT_TRUE(responder.Started());
    // Masters are run only after the responder says it answers; the test fails at once if that
    // line never appears.
    ASSERT_TRUE(Answering(responder)) << responder.OutSoFar();

    // mbpoll counts references from 1: reference 1 is register 0.
    ToolRun read = RunTool("mbpoll",
                           {"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-r", "1", "-c", "3", "-1",
                            QString::fromStdString(pair.a)});
    // The -1 option makes mbpoll poll once and exit, so RunTool can wait for it to finish.
    EXPECT_EQ(read.exitCode, 0) << read.out;
    // References 1 to 3 are registers 0 to 2, all answered 0x1234 by the rule for the
    // three-register read.
    EXPECT_NE(read.out.find("[1]: \t4660\n[2]: \t4660\n[3]: \t4660\n"), std::string::npos) << read.out;
    // Reference 3 is register 2; the written value 77 follows the device argument.
    ToolRun write = RunTool(
        "mbpoll",
        {"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-r", "3", "-1", QString::fromStdString(pair.a), "77"});
    EXPECT_EQ(write.exitCode, 0) << write.out;
    EXPECT_NE(write.out.find("Written 1 references."), std::string::npos) << write.out;

    // pymodbus counts registers from 0, so it asks for register 1 and writes 0x0102 to register 9.
    ToolRun pymodbus = RunTool("/usr/bin/python3",
                               {"-c",
                                "import sys\n"
                                "from pymodbus.client import ModbusSerialClient\n"
                                "c = ModbusSerialClient(port=sys.argv[1], baudrate=9600, timeout=2)\n"
                                "assert c.connect()\n"
                                "r = c.read_holding_registers(1, 1, slave=1)\n"
                                "w = c.write_register(9, 0x0102, slave=1)\n"
                                "print(hex(r.registers[0]), w.address, w.value)\n",
                                QString::fromStdString(pair.a)});
    EXPECT_EQ(pymodbus.exitCode, 0) << pymodbus.out;
    // 0x0102 prints as 258; the write's echo carries back the address and value sent.
    EXPECT_EQ(pymodbus.out, "0x5678 9 258\n");

    const Outcome o = Stop(responder);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // Request 01 03 00 00 00 03 05 CB is unit 1, function 3, start 0, count 3 plus its CRC; the
    // reply carries six bytes of three 0x1234 registers and its CRC. The leading \S+ \S+ (\d+) is
    // left loose.
    EXPECT_TRUE(std::regex_search(
        o.out,
        std::regex(R"(\n\S+ \S+ \(\d+\) << 01 03 00 00 00 03 05 CB  \[规则 2 read holding registers\]\n)"
                   R"(\S+ \S+ \(\d+\) >> 01 03 06 12 34 12 34 12 34 DA 02\n)")))
        << o.out;
    // Four requests in all: mbpoll's read hit rule 2, pymodbus' read hit rule 1, and both writes
    // hit rule 3; rule 4 is expected to have matched neither write.
    EXPECT_NE(o.out.find("规则 1 read register 1：匹配 1  应答 1\n"
                         "规则 2 read holding registers：匹配 1  应答 1\n"
                         "规则 3 write one register：匹配 2  应答 2\n"
                         "规则 4 refuse the first write to register 9：匹配 0  应答 0\n"
                         "请求 4  应答 4  没有规则应答 0\n"),
              std::string::npos)
        << o.out;
}

// The Modbus TCP slave: mbpoll, then two pymodbus clients of 1000 reads
// each at once (pymodbus takes only the reply with its own transaction
// id), an odd id echoed, two requests in one write answered as two.
TEST(CliRespond, ModbusTcpSlaveAnswersClientsAtOnceWithTheirTransactionIds) {
    TempDir dir("ovelin-respond");
    const std::string rules = Write(dir, "tcp.toml", Example("modbus-tcp-slave.rules.toml"));
    // FreePort supplies a port number for the listener, so parallel runs need no fixed port.
    const std::uint16_t port = FreePort(SOCK_STREAM);
    Cli responder({"respond", "--rules", rules, "--tcp-listen", std::to_string(port), "--json"});
    ASSERT_TRUE(responder.Started());
    ASSERT_TRUE(Answering(responder)) << responder.OutSoFar();
    EXPECT_NE(responder.OutSoFar().find("\"channel\":\"127.0.0.1:" + std::to_string(port) + "\""), std::string::npos);

    ToolRun mbpoll = RunTool(
        "mbpoll", {"-m", "tcp", "-p", QString::number(port), "-a", "1", "-r", "1", "-c", "1", "-1", "127.0.0.1"});
    EXPECT_EQ(mbpoll.exitCode, 0) << mbpoll.out;
    EXPECT_NE(mbpoll.out.find("[1]: \t4660\n"), std::string::npos) << mbpoll.out;

    // Each client counts the replies that carry register 0 as 0x1234 and prints that count;
    // anything short of 1000 means a reply was lost, wrong or given to the other client.
    const QStringList client = {"-c",
                                "import sys\n"
                                "from pymodbus.client import ModbusTcpClient\n"
                                "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]), timeout=5)\n"
                                "assert c.connect()\n"
                                "ok = 0\n"
                                "for i in range(1000):\n"
                                "    r = c.read_holding_registers(0, 1, slave=1)\n"
                                "    ok += not r.isError() and r.registers == [0x1234]\n"
                                "print(ok)\n",
                                QString::number(port)};
    QProcess first;
    QProcess second;
    // Both clients run at once, so their requests interleave on the responder's two connections.
    first.start("/usr/bin/python3", client);
    second.start("/usr/bin/python3", client);
    // Waits for both clients together, up to a minute.
    SpinUntil([&] { return first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning; }, 60000);
    EXPECT_EQ(first.readAllStandardOutput().toStdString(), "1000\n") << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), "1000\n") << second.readAllStandardError().toStdString();

    // A raw socket checks framing that a library client would hide.
    const int fd = Connect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(TcpServer::Write(fd, ReadRequest(0xBEEF)));
    // An unusual id like 0xBEEF must come back unchanged in the reply's first two bytes.
    EXPECT_EQ(TcpServer::Read(fd, 11), ReadReply(0xBEEF));
    Bytes two = ReadRequest(1);
    const Bytes second2 = ReadRequest(2);
    two.insert(two.end(), second2.begin(), second2.end());
    // Both requests go out in one write, so they likely arrive in one read; the responder must
    // split them by each MBAP length and answer both, in order, 22 bytes in all.
    ASSERT_TRUE(TcpServer::Write(fd, two));
    Bytes replies = ReadReply(1);
    const Bytes reply2 = ReadReply(2);
    replies.insert(replies.end(), reply2.begin(), reply2.end());
    EXPECT_EQ(TcpServer::Read(fd, 22), replies);
    ::close(fd);

    // SIGTERM here, so ending on that signal is covered as well.
    const Outcome o = Stop(responder, SIGTERM);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find(R"({"event":"request","time":)"), std::string::npos);
    EXPECT_NE(o.out.find(R"("bytes":"BE EF 00 00 00 06 01 03 00 00 00 01","len":12,"source":"ip:127.0.0.1 port:)"),
              std::string::npos)
        << o.out;
    // 2004 requests: mbpoll's 1, the two clients' 2000, the 0xBEEF request and the pair. Only the
    // last 400 characters of output are printed on failure, since the log holds thousands of JSON
    // lines.
    EXPECT_NE(o.out.find(R"({"event":"summary","rules":[{"name":"read holding register 0","matched":2004,)"
                         R"("answered":2004},{"name":"write one register","matched":0,"answered":0}],)"
                         R"("unanswered":0,"requests":2004,"replies":2004})"),
              std::string::npos)
        << o.out.substr(o.out.size() > 400 ? o.out.size() - 400 : 0);
}

// Each datagram from socat is answered to its sender; one no rule takes is
// shown as such and answered with nothing.
TEST(CliRespond, UdpResponderAnswersEachDatagramToItsSender) {
    TempDir dir("ovelin-respond");
    // The match is "ping" followed by anything; the reply is "pong" followed by request bytes 4
    // and 5 counted from zero, so "ping42" becomes "pong42".
    const std::string rules =
        Write(dir, "udp.toml",
              "format = \"ovelin-rules\"\nversion = 1\n"
              "[[rule]]\nname = \"ping\"\nmatch = \"70 69 6E 67 *\"\nreply = \"70 6F 6E 67 {r4..5}\"\n");
    const std::uint16_t port = FreePort(SOCK_DGRAM);
    // --lang en makes the log and summary English, matched below.
    Cli responder({"respond", "--rules", rules, "--udp", std::to_string(port), "--lang", "en"});
    ASSERT_TRUE(responder.Started());
    ASSERT_TRUE(Answering(responder)) << responder.OutSoFar();

    const QString peer = "UDP:127.0.0.1:" + QString::number(port);
    // socat sends its standard input as one datagram and prints what comes back; -t 1 leaves it a
    // second to receive after its input ends.
    ToolRun answered = RunTool("socat", {"-t", "1", "-", peer}, "ping42");
    EXPECT_EQ(answered.out, "pong42");
    nettest::UdpPeer other;
    // A second sender from another port: the reply must reach this peer and not socat's earlier
    // address.
    ASSERT_TRUE(other.SendTo(port, H("01 02")));
    // "01 02" matches no rule, so Receive must get only the answer to the later ping.
    ASSERT_TRUE(other.SendTo(port, H("70 69 6E 67 41 42")));
    Bytes got;
    ASSERT_TRUE(other.Receive(got));
    EXPECT_EQ(got, H("70 6F 6E 67 41 42"));

    const Outcome o = Stop(responder);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // The unmatched datagram is logged with its sender's address and port and the no-rule mark.
    EXPECT_NE(o.out.find("<< 01 02  ip:127.0.0.1 port:" + std::to_string(other.Port()) + "  [no rule answered]\n"),
              std::string::npos)
        << o.out;
    // Three requests, two answered: socat's and the peer's ping; the 01 02 datagram is the one
    // left unanswered.
    EXPECT_NE(o.out.find("Rule 1 ping: matched 2  answered 2\nRequests 3  replies 2  no rule answered 1\n"),
              std::string::npos)
        << o.out;
}

// A request written in two pieces 10 ms apart is one frame on a serial line
// cut by the quiet gap; pieces 200 ms apart are two.
TEST(CliRespond, SerialRequestSplitOverTwoWritesIsOneFrame) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    TempDir dir("ovelin-respond");
    // A 50 ms quiet gap ends a frame; the reply is 01 followed by request byte 1, so AA BB CC DD
    // gets 01 BB.
    const std::string rules = Write(dir, "gap.toml",
                                    "format = \"ovelin-rules\"\nversion = 1\n"
                                    "[framing.serial]\ngap = 50\n"
                                    "[[rule]]\nmatch = \"AA BB CC DD\"\nreply = \"01 {r1}\"\n");
    Cli responder({"respond", "--rules", rules, "--serial", pair.b});
    ASSERT_TRUE(responder.Started());
    ASSERT_TRUE(Answering(responder)) << responder.OutSoFar();
    serialtest::FarEnd master(pair.a);
    ASSERT_TRUE(master.Ok());

    ASSERT_TRUE(master.Write(H("AA BB")));
    // 10 ms is well under the 50 ms gap, so the two writes form one frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(master.Write(H("CC DD")));
    // Up to 3 s is allowed for the reply, since the frame only ends once the line has been quiet
    // for the gap.
    EXPECT_EQ(master.Read(2, 3000), H("01 BB"));

    ASSERT_TRUE(master.Write(H("AA BB")));
    // 200 ms exceeds the gap, so AA BB and CC DD are two frames, neither matching the rule.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(master.Write(H("CC DD")));
    // Nothing comes back within 500 ms: neither half matches, so neither is answered.
    EXPECT_EQ(master.Read(2, 500), Bytes{});

    const Outcome o = Stop(responder);
    ASSERT_TRUE(o.finished);
    EXPECT_NE(o.out.find("<< AA BB CC DD  [规则 1]\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("<< AA BB  [没有规则应答]\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("<< CC DD  [没有规则应答]\n"), std::string::npos) << o.out;
    // Three requests: the whole frame and the two halves; only the whole one is answered.
    EXPECT_NE(o.out.find("请求 3  应答 1  没有规则应答 2\n"), std::string::npos) << o.out;
}

// --gap stands in for the rules file's gap: a request in two pieces 200 ms
// apart is one frame when --gap 1000 overrides the file's 50 ms, and two
// when --gap auto (3.5 characters, some 4 ms at 9600) overrides its 1000.
TEST(CliRespond, GapOptionStandsInForTheRulesFilesGap) {
    // Each case gives the gap written in the file, the --gap value that replaces it, and whether a
    // 200 ms pause must then be inside one frame.
    const struct {
        int fileGapMs;
        std::string option;
        bool oneFrame;
    } cases[] = {{50, "1000", true}, {1000, "auto", false}};
    // Each case gets its own pty pair, directory and responder, so neither case's state reaches
    // the other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        serialtest::PtyPair pair;
        ASSERT_TRUE(pair.Ready());
        TempDir dir("ovelin-respond");
        const std::string rules =
            Write(dir, "gap.toml",
                  "format = \"ovelin-rules\"\nversion = 1\n[framing.serial]\ngap = " + std::to_string(c.fileGapMs) +
                      "\n[[rule]]\nmatch = \"AA BB CC DD\"\nreply = \"01 {r1}\"\n");
        Cli responder({"respond", "--rules", rules, "--serial", pair.b, "--gap", c.option});
        ASSERT_TRUE(responder.Started());
        ASSERT_TRUE(Answering(responder)) << responder.OutSoFar();
        serialtest::FarEnd master(pair.a);
        ASSERT_TRUE(master.Ok());
        ASSERT_TRUE(master.Write(H("AA BB")));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(master.Write(H("CC DD")));
        if (c.oneFrame) {
            EXPECT_EQ(master.Read(2, 5000), H("01 BB"));
        } else {
            // With two frames neither half is answered, so the test waits until the second half
            // has been logged, so that stopping cannot cut the log short.
            EXPECT_TRUE(SpinUntil([&] { return responder.OutSoFar().find("<< CC DD  [") != std::string::npos; }))
                << responder.OutSoFar();
        }
        const Outcome o = Stop(responder);
        ASSERT_TRUE(o.finished);
        // The first half as a frame of its own is expected exactly when the case is not one frame,
        // and the whole four bytes exactly when it is.
        EXPECT_EQ(o.out.find("<< AA BB  [没有规则应答]\n") == std::string::npos, c.oneFrame) << o.out;
        EXPECT_EQ(o.out.find("<< AA BB CC DD  [规则 1]\n") != std::string::npos, c.oneFrame) << o.out;
    }
}

// A request whole by its Modbus length, or by a CRC that holds where the
// rules say so, is answered at once, not after the line's quiet gap: with
// a 300 ms gap, every one of pymodbus' reads and writes is answered well
// within it.
TEST(CliRespond, SerialRequestWholeByItsLengthOrChecksumIsAnsweredBeforeTheGap) {
    // One case ends a frame by the Modbus RTU length, the other by a CRC-16/MODBUS that checks
    // out; both must end before the 300 ms gap.
    const struct {
        const char* end;
    } cases[] = {{"end = \"modbus-rtu\"\n"}, {"end = \"checksum\"\nchecksum = \"CRC-16/MODBUS\"\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        serialtest::PtyPair pair;
        ASSERT_TRUE(pair.Ready());
        TempDir dir("ovelin-respond");
        // The file-level checksum means replies get a CRC appended and requests are matched
        // without theirs; {register:2} and {value:2} capture two bytes each and are echoed in the
        // write's reply.
        const std::string rules =
            Write(dir, "rtu.toml",
                  std::string("format = \"ovelin-rules\"\nversion = 1\nchecksum = \"CRC-16/MODBUS\"\n"
                              "[framing.serial]\ngap = 300\n") +
                      c.end +
                      "[[rule]]\nmatch = \"01 03 00 00 00 01\"\nreply = \"01 03 02 12 34\"\n"
                      "[[rule]]\nmatch = \"01 06 {register:2} {value:2}\"\nreply = \"01 06 {register} {value}\"\n");
        // No --gap is given, so the 300 ms gap from the file applies.
        Cli responder({"respond", "--rules", rules, "--serial", pair.b});
        ASSERT_TRUE(responder.Started());
        ASSERT_TRUE(Answering(responder)) << responder.OutSoFar();

        // The slowest answer in milliseconds, after one to warm up.
        ToolRun master =
            RunTool("/usr/bin/python3",
                    {"-c",
                     "import sys, time\n"
                     "from pymodbus.client import ModbusSerialClient\n"
                     "c = ModbusSerialClient(port=sys.argv[1], baudrate=9600, timeout=2)\n"
                     "assert c.connect()\n"
                     "assert c.read_holding_registers(0, 1, slave=1).registers == [0x1234]\n"
                     "slowest = 0\n"
                     "for i in range(20):\n"
                     "    start = time.monotonic()\n"
                     "    r = c.read_holding_registers(0, 1, slave=1) if i % 2 else c.write_register(7, i, "
                     "slave=1)\n"
                     "    slowest = max(slowest, time.monotonic() - start)\n"
                     "    assert not r.isError(), r\n"
                     "print(round(slowest * 1000))\n",
                     QString::fromStdString(pair.a)});
        ASSERT_EQ(master.exitCode, 0) << master.out;
        // 150 ms is half the 300 ms gap, so any answer sent only after the gap would fail this.
        EXPECT_LT(std::stoi(master.out), 150) << master.out;

        const Outcome o = Stop(responder);
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, 0) << o.err;
        // 21 requests: the warm-up read and the twenty timed ones, all answered.
        EXPECT_NE(o.out.find("请求 21  应答 21  没有规则应答 0\n"), std::string::npos) << o.out;
    }
}

// While one client never sends, one sends 10 MB of garbage and 500 connect
// and vanish, a well-behaved client is answered every time; afterwards the
// responder holds no descriptor more than before, and its memory has not
// grown with the garbage.
TEST(CliRespond, ClientsThatMisbehaveCostTheOthersNothing) {
    TempDir dir("ovelin-respond");
    const std::string rules = Write(dir, "tcp.toml", Example("modbus-tcp-slave.rules.toml"));
    const std::uint16_t port = FreePort(SOCK_STREAM);
    Cli responder({"respond", "--rules", rules, "--tcp-listen", std::to_string(port)});
    ASSERT_TRUE(responder.Started());
    ASSERT_TRUE(Answering(responder)) << responder.OutSoFar();
    // The pid is kept for /proc reads of descriptors and resident memory.
    const qint64 pid = responder.Pid();

    const int good = Connect(port);
    ASSERT_GE(good, 0);
    std::uint16_t tid = 0;
    // Each call sends the next transaction id and checks that its reply comes back whole on the
    // well-behaved connection.
    const auto answered = [&] {
        ++tid;
        return TcpServer::Write(good, ReadRequest(tid)) && TcpServer::Read(good, 11) == ReadReply(tid);
    };
    // The first answered round trip comes before the baseline, so the good client's descriptor is
    // already in fdsBefore.
    ASSERT_TRUE(answered());
    const int fdsBefore = FdCount(pid);
    // The memory baseline is taken before any misbehaving client connects.
    const long memoryBefore = testsupport::ResidentKiB(static_cast<pid_t>(pid));

    // This connection sends nothing until it is closed after the flood and the 500 clients.
    const int silent = Connect(port);
    ASSERT_GE(silent, 0);
    const int flooder = Connect(port);
    ASSERT_GE(flooder, 0);
    Bytes garbage(64 * 1024);
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator fills the 64 KiB buffer; it does not depend on
    // the run.
    for (std::uint8_t& byte : garbage) byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    // 160 writes of 64 KiB are 10 MiB; the good client is checked at sent = 0, 16, …, 144, ten
    // times during the flood.
    for (int sent = 0; sent < 160; ++sent) {  // 10 MiB
        ASSERT_TRUE(TcpServer::Write(flooder, garbage)) << sent;
        if (sent % 16 == 0) {
            ASSERT_TRUE(answered()) << sent;
        }
    }
    ::close(flooder);
    // Clients 0, 50, 100 … are followed by a check of the good client; odd-numbered ones leave
    // with a reset, even ones with a normal close.
    for (int client = 0; client < 500; ++client) {
        const int fd = Connect(port);
        ASSERT_GE(fd, 0) << client;
        if (client % 2 == 1) {
            const linger reset{1, 0};  // gone with a reset, not a close
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(fd);
        if (client % 50 == 0) {
            ASSERT_TRUE(answered()) << client;
        }
    }
    ::close(silent);
    ASSERT_TRUE(answered());
    // Every misbehaving connection must be closed by the responder; SpinUntil allows time for it
    // to see the last resets and closes.
    EXPECT_TRUE(SpinUntil([&] { return FdCount(pid) == fdsBefore; })) << FdCount(pid) << " vs " << fdsBefore;
    // Resident memory may grow by less than 32 MiB in all, while the flood alone was 10 MiB.
    EXPECT_LT(testsupport::ResidentKiB(static_cast<pid_t>(pid)) - memoryBefore, 32 * 1024)
        << "KiB before: " << memoryBefore;
    ::close(good);
    const Outcome o = Stop(responder);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
}

// A rules file with errors names each with its line and column and opens
// nothing; a channel that cannot be opened says why; both exit 2.
TEST(CliRespond, BadRulesFileOrChannelExitsTwo) {
    TempDir dir("ovelin-respond");
    const std::string bad =
        Write(dir, "bad.toml",
              "format = \"ovelin-rules\"\nversion = 1\n[[rule]]\nmatch = \"01 0G\"\nreply = \"02\"\n"
              "[[rule]]\nmatch = \"01\"\nreply = \"02\"\nmode = \"sometimes\"\n");
    const std::uint16_t port = FreePort(SOCK_STREAM);
    // RunCli runs the program to its end; with a bad file it must exit before listening on the
    // port.
    Outcome o = RunCli({"respond", "--rules", bad, "--tcp-listen", std::to_string(port)});
    EXPECT_EQ(o.exitCode, 2);
    const std::vector<std::string> errors = testsupport::Lines(o.err);
    ASSERT_EQ(errors.size(), 2u) << o.err;
    // Column 13 of match = "01 0G" is where the token 0G begins; each error line must begin with
    // the program name, path, line and column.
    EXPECT_EQ(errors[0].rfind("ovelin-cli: " + bad + ":4:13: ", 0), 0u) << o.err;
    // Column 8 of mode = "sometimes" is the opening quote of the bad value.
    EXPECT_EQ(errors[1].rfind("ovelin-cli: " + bad + ":9:8: ", 0), 0u) << o.err;
    // Standard output stays empty: no answering line, so nothing was opened.
    EXPECT_EQ(o.out, "");

    const std::string good = Write(dir, "good.toml", Example("modbus-rtu-slave.rules.toml"));
    o = RunCli({"respond", "--rules", good, "--serial", dir.path + "/no-such-tty"});
    EXPECT_EQ(o.exitCode, 2);
    // The message names the missing device path, and, in the default language, is printed in
    // Chinese.
    EXPECT_EQ(o.err, "ovelin-cli: 绑定串口失败！" + dir.path + "/no-such-tty: 设备不存在\n");

    // TcpServer already listens on its port, so the responder's listen there fails and the message
    // must name that address.
    TcpServer taken;
    o = RunCli(
        {"respond", "--rules", good, "--tcp-listen", "127.0.0.1:" + std::to_string(taken.Port()), "--lang", "en"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find("127.0.0.1:" + std::to_string(taken.Port())), std::string::npos) << o.err;

    // A host name in place of an IPv4 address is refused with exit 2.
    o = RunCli({"respond", "--rules", good, "--tcp-listen", "localhost:502"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find("“localhost”不是 IPv4 地址"), std::string::npos) << o.err;
}

}  // namespace
