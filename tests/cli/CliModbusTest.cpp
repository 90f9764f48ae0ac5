// Modbus from the command line: `--modbus-tcp` against pymodbus' own TCP
// server (scripts/modbus-tcp-slave.py), with `send` and with `run`; and
// `modbus`, the request builder, printing a request or sending it.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "cli/ModbusCommand.h"
#include "cli/Request.h"
#include "cli/RunRequest.h"
#include "modbus/RequestBuilder.h"
#include "support/Files.h"
#include "support/HexBytes.h"
#include "support/NetPeers.h"
#include "support/SerialPeers.h"
#include "support/TempDir.h"

namespace {

using clitest::Outcome;
using clitest::RunCli;
using nettest::FreePort;
using testsupport::FileLines;
using testsupport::HexBytes;
using testsupport::SpinUntil;
using testsupport::TempDir;

// pymodbus' Modbus TCP server on a free local port: unit 1, holding
// registers 0..99 read 0x1234, 1, 2 ... and coils 0..99 read 0.
class ModbusTcpServer {
public:
    ModbusTcpServer()
        : port(FreePort(SOCK_STREAM)), peer("127.0.0.1:" + std::to_string(port)),
          server({"/usr/bin/python3", OVELIN_MODBUS_TCP_SLAVE, peer}) { }

    // Asks until the server answers: it listens a moment after it starts.
    bool Ready() {
        if (!server.Started()) return false;
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (RunCli({"send", "--tcp", peer, "--modbus-tcp", "--timeout", "500", "01", "03", "00", "00", "00", "01"})
                    .exitCode == 0)
                return true;
            SpinUntil([] { return false; }, 100);
        }
        return false;
    }

    const std::uint16_t port;
    const std::string peer;

private:
    serialtest::Child server;
};

// The log's lines for the frames sent (>>) and the replies (<<), from the
// first byte on: "12 bytes 00 01 00 00 ...".
std::vector<std::string> LoggedFrames(const std::string& path, const std::string& arrow) {
    std::vector<std::string> frames;
    for (const std::string& line : FileLines(path)) {
        const std::size_t at = line.find(" " + arrow + " ");
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + 4);
        // A reply's round trip comes first: "0.52 ms 7 bytes ...".
        if (const std::size_t ms = rest.find(" ms "); ms != std::string::npos) rest = rest.substr(ms + 4);
        frames.push_back(rest);
    }
    return frames;
}

// Reads and writes of every kind the server keeps, each with its MBAP
// header added and its reply as the server framed it.
TEST(CliModbusTcp, ReadsAndWritesAgainstPymodbus) {
    ModbusTcpServer server;
    ASSERT_TRUE(server.Ready());
    TempDir dir("ovelin-mbtcp");
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/exchanges.log";
    const struct {
        std::string unitAndPdu;
        std::string reply;  // the whole frame, transaction id 1 (each run starts at 1)
    } cases[] = {
        {"01 03 00 00 00 02", "00 01 00 00 00 07 01 03 04 12 34 00 01"},
        {"01 06 00 05 01 02", "00 01 00 00 00 06 01 06 00 05 01 02"},
        {"01 10 00 06 00 02 04 AB CD 00 09", "00 01 00 00 00 06 01 10 00 06 00 02"},
        {"01 03 00 04 00 03", "00 01 00 00 00 09 01 03 06 00 04 01 02 AB CD"},
        {"01 0F 00 02 00 0A 02 FF 01", "00 01 00 00 00 06 01 0F 00 02 00 0A"},
        {"01 05 00 00 FF 00", "00 01 00 00 00 06 01 05 00 00 FF 00"},
        {"01 01 00 00 00 10", "00 01 00 00 00 05 01 01 02 FD 07"},
        {"01 03 00 64 00 01", "00 01 00 00 00 03 01 83 02"},  // past the last register: 非法数据地址
    };
    for (const auto& c : cases) {
        std::remove(log.c_str());
        std::vector<std::string> args = {"send",  "--tcp", server.peer, "--modbus-tcp",
                                         "--log", log,     "--expect",  c.reply};
        args.push_back(c.unitAndPdu);
        const Outcome o = RunCli(args);
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, 0) << c.unitAndPdu << "\n" << o.out << o.err;
        const std::size_t length = (c.unitAndPdu.size() + 1) / 3;
        char header[40];
        std::snprintf(header, sizeof header, "00 01 00 00 00 %02zX ", length);
        EXPECT_EQ(LoggedFrames(log, ">>"),
                  std::vector<std::string>{std::to_string(length + 6) + " bytes " + header + c.unitAndPdu});
        EXPECT_EQ(LoggedFrames(log, "<<").size(), 1u);
    }
}

// A loop of a thousand frames: every one answered, each reply carrying the
// transaction id of the frame before it in the log.
TEST(CliModbusTcp, ThousandFramesInALoopAllAnswered) {
    ModbusTcpServer server;
    ASSERT_TRUE(server.Ready());
    TempDir dir("ovelin-mbtcp");
    const std::string log = dir.path + "/exchanges.log";
    const Outcome o = RunCli({"send", "--tcp", server.peer, "--modbus-tcp", "--count", "1000", "--delay", "10",
                              "--json", "--log", log, "01", "03", "00", "01", "00", "01"},
                             120000);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find(R"("sent":1000,"replies":1000,"timeouts":0)"), std::string::npos)
        << o.out.substr(o.out.size() > 400 ? o.out.size() - 400 : 0);
    const std::vector<std::string> sent = LoggedFrames(log, ">>");
    const std::vector<std::string> replies = LoggedFrames(log, "<<");
    ASSERT_EQ(sent.size(), 1000u);
    ASSERT_EQ(replies.size(), 1000u);
    for (int n = 1; n <= 1000; ++n) {
        char id[8];
        std::snprintf(id, sizeof id, "%02X %02X", n >> 8, n & 0xFF);
        const auto i = static_cast<std::size_t>(n - 1);
        EXPECT_EQ(sent[i], std::string("12 bytes ") + id + " 00 00 00 06 01 03 00 01 00 01");
        EXPECT_EQ(replies[i], std::string("11 bytes ") + id + " 00 00 00 05 01 03 02 00 01");
    }
}

// A sequence file that asks for Modbus TCP in its [channel]: each step's
// reply carries its own transaction id, which counts up with the steps.
TEST(CliModbusTcp, SequenceFileWithModbusTcpChannel) {
    ModbusTcpServer server;
    ASSERT_TRUE(server.Ready());
    TempDir dir("ovelin-mbtcp");
    const std::string file = dir.path + "/mbtcp.toml";
    std::ofstream(file) << "format = \"ovelin-sequence\"\nversion = 1\n"
                           "[channel]\ntcp = \"" +
            server.peer +
            "\"\nmodbus-tcp = true\n"
            "[[step]]\nrepeat = 100\ncounter = \"n\"\ncounter-bytes = 2\ncounter-start = 1\n"
            "  [[step.step]]\n  send = \"01 06 00 07 {n}\"\n  expect = \"{n} 00 00 00 06 01 06 00 07 {n}\"\n";
    const Outcome o = RunCli({"run", file}, 60000);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("通过 100  失败 0  跳过 0\n发送 100  回复 100  超时 0"), std::string::npos) << o.out;
}

// --modbus-tcp goes with a TCP channel only, and sends only what fits a
// Modbus TCP frame; either mistake sends nothing and exits 2.
TEST(CliModbusTcp, WrongUseIsNamed) {
    const cli::ParsedArguments udp =
        cli::ParseArguments({"send", "--udp", "127.0.0.1:502", "--modbus-tcp", "01", "03"});
    EXPECT_FALSE(udp.request);
    EXPECT_EQ(udp.error, "--modbus-tcp 只用于 --tcp 通道");
    const cli::ParsedRun run = cli::ParseRunArguments({"run", "a.toml", "--serial", "/dev/null", "--modbus-tcp"});
    EXPECT_FALSE(run.request);
    EXPECT_EQ(run.error, "--modbus-tcp 只用于 --tcp 通道");

    nettest::TcpServer peer;
    ASSERT_TRUE(peer.ok());
    const std::string address = "127.0.0.1:" + std::to_string(peer.Port());
    const struct {
        std::size_t length;
        std::string error;
    } cases[] = {
        {1, "Modbus TCP 报文是单元号和 PDU，2 到 254 字节，这里是 1 字节"},
        {255, "Modbus TCP 报文是单元号和 PDU，2 到 254 字节，这里是 255 字节"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"send", "--tcp", address, "--modbus-tcp"};
        args.insert(args.end(), c.length, "01");
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.exitCode, 2) << c.length;
        EXPECT_EQ(o.err, "ovelin-cli: --modbus-tcp：" + c.error + "\n");
        EXPECT_EQ(peer.TryAccept(), -1);  // refused before the channel opened
    }
}

// Each function by its word, its fields in decimal or hex: the line printed
// is the builder's frame for the same fields (RTU with its CRC; Modbus TCP
// as the unit and PDU the channel's option takes, or whole with a
// transaction id).
TEST(CliModbusCommand, PrintsTheBuildersFrame) {
    using modbus::Framing;
    const struct {
        std::vector<std::string> args;
        modbus::RequestFields fields;
        std::string hex;  // as printed, where worth spelling out
    } cases[] = {
        {{"read-holding", "--unit", "1", "--address", "0", "--count", "2"},
         {.unit = 1, .function = 0x03, .address = 0, .count = 2},
         "01 03 00 00 00 02 C4 0B"},
        {{"read-coils", "--unit=0x11", "--address=0x13", "--count=37"},
         {.unit = 17, .function = 0x01, .address = 19, .count = 37},
         ""},
        {{"read-discrete-inputs", "--address", "196", "--count", "22"},
         {.function = 0x02, .address = 196, .count = 22},
         ""},
        {{"read-input", "--unit", "247", "--address", "65535"}, {.unit = 247, .function = 0x04, .address = 65535}, ""},
        {{"write-coil", "--address", "172", "--values", "1"},
         {.function = 0x05, .address = 172, .values = {1}},
         "01 05 00 AC FF 00 4C 1B"},
        {{"write-register", "--address", "1", "--values", "-1"},
         {.function = 0x06, .address = 1, .values = {-1}},
         "01 06 00 01 FF FF D9 BA"},
        {{"write-coils", "--address", "19", "--values", "1,0,1 1 0 0 1 1 1 0"},
         {.function = 0x0F, .address = 19, .values = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0}},
         ""},
        {{"write-registers", "--address", "0x10", "--float", "3.5", "--word-order", "CDAB"},
         {.function = 0x10, .address = 16, .values = {0, 0x4060}},
         "01 10 00 10 00 02 04 00 00 40 60 C3 4B"},
        {{"write-registers", "--values", "7", "--int32", "0x12345678", "--float", "1.5"},
         {.function = 0x10, .values = {7, 0x1234, 0x5678, 0x3FC0, 0}},
         ""},
        {{"read-write", "--address", "3", "--count", "6", "--write-address", "14", "--values", "255,255,255"},
         {.function = 0x17, .address = 3, .count = 6, .writeAddress = 14, .values = {255, 255, 255}},
         ""},
        {{"read-holding", "--count", "2", "--framing", "tcp", "--transaction-id", "7"},
         {.framing = Framing::Tcp, .transactionId = 7, .function = 0x03, .count = 2},
         "00 07 00 00 00 06 01 03 00 00 00 02"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"modbus"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const cli::ParsedModbus parsed = cli::ParseModbusArguments(args);
        ASSERT_EQ(parsed.error, "") << c.args[0];
        const modbus::BuiltRequest built = modbus::BuildRequest(c.fields);
        ASSERT_EQ(built.message, "") << c.args[0];
        std::string expected = modbus::RequestText(built.bytes);
        expected.back() = '\n';
        EXPECT_EQ(parsed.hex, expected) << c.args[0];
        if (!c.hex.empty()) {
            EXPECT_EQ(parsed.hex, c.hex + "\n");
        }
    }
    // Without a transaction id the header is the channel's to add.
    const cli::ParsedModbus bare = cli::ParseModbusArguments({"modbus", "read-holding", "--framing", "tcp"});
    EXPECT_EQ(bare.hex, "01 03 00 00 00 01\n");
}

// What is wrong is named, in the builder's words where they are its; a
// channel turns the request into a send of the frame.
TEST(CliModbusCommand, ErrorsNamedAndChannelsSend) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"modbus"},
         "modbus 需要一个功能：read-coils, read-discrete-inputs, read-holding, read-input, write-coil, "
         "write-register, write-coils, write-registers, read-write"},
        {{"modbus", "read-registers"},
         "modbus 不认识功能“read-registers”（read-coils, read-discrete-inputs, "
         "read-holding, read-input, write-coil, write-register, write-coils, "
         "write-registers, read-write）"},
        {{"modbus", "read-holding", "--count", "126"}, "读保持寄存器：数量须在 1 到 125 之间，现为 126"},
        {{"modbus", "read-holding", "--unit", "248"}, "单元须在 0 到 247 之间，现为 248"},
        {{"modbus", "read-holding", "--address", "1x"}, "--address：“1x”不是十进制数或 0x 开头的十六进制数"},
        {{"modbus", "write-register"}, "写单个寄存器须有 1 个值，现有 0 个"},
        {{"modbus", "write-registers", "--values", "1,70000"}, "第 2 个值 70000 不在 -32768 到 65535 之间"},
        {{"modbus", "write-registers", "--float", "1,abc"}, "--float：第 2 个值“abc”不是数"},
        {{"modbus", "write-registers", "--int32", "5000000000"},
         "--int32：第 1 个值“5000000000”不在 -2147483648 到 4294967295 之间"},
        {{"modbus", "read-holding", "--word-order", "BADC"}, "--word-order：“BADC”不是 ABCD 或 CDAB"},
        {{"modbus", "read-holding", "--framing", "ascii"}, "--framing：“ascii”不是 rtu 或 tcp"},
        {{"modbus", "read-holding", "--unit"}, "--unit 需要一个值"},
        {{"modbus", "read-holding", "01", "03"}, "modbus 由字段生成报文，不带“01”"},
        {{"modbus", "read-holding", "--crc"}, "modbus 不用 --crc：报文由字段生成，RTU 帧自带 CRC"},
        {{"modbus", "read-holding", "--json"}, "--json 只用于发送：请给出通道：--serial、--udp 或 --tcp"},
        {{"modbus", "read-holding", "--tcp", "127.0.0.1:502", "--framing", "rtu"},
         "--tcp 发送 Modbus TCP 帧，不是 --framing rtu"},
        {{"modbus", "read-holding", "--serial", "/dev/null", "--framing", "tcp"},
         "--serial 发送 Modbus RTU 帧，不是 --framing tcp"},
        {{"modbus", "read-holding", "--tcp", "127.0.0.1:502", "--transaction-id", "5"},
         "--transaction-id：--tcp 通道自己逐帧给出事务号"},
        {{"modbus", "read-holding", "--tcp", "127.0.0.1"}, "--tcp：“127.0.0.1”不是 IP:端口"},
    };
    for (const auto& c : cases) {
        const cli::ParsedModbus parsed = cli::ParseModbusArguments(c.args);
        EXPECT_FALSE(parsed.send) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }

    const cli::ParsedModbus tcp = cli::ParseModbusArguments(
        {"modbus", "read-holding", "--count", "2", "--tcp", "127.0.0.1:502", "--repeat", "3", "--timeout", "500"});
    ASSERT_TRUE(tcp.send) << tcp.error;
    EXPECT_EQ(tcp.send->message, HexBytes("01 03 00 00 00 02"));
    EXPECT_TRUE(tcp.send->endpoint.modbusTcp);
    EXPECT_EQ(tcp.send->count, 3u);
    EXPECT_EQ(tcp.send->timeoutMs, 500u);
    const cli::ParsedModbus rtu = cli::ParseModbusArguments({"modbus", "read-holding", "--serial=/dev/ttyUSB0:19200"});
    ASSERT_TRUE(rtu.send) << rtu.error;
    EXPECT_EQ(rtu.send->message, HexBytes("01 03 00 00 00 01 84 0A"));
    EXPECT_EQ(rtu.send->endpoint.line.baudRate, 19200);
}

// The real program: the line printed, and the same request sent to the
// pymodbus servers, RTU on a pty and Modbus TCP over loopback.
TEST(CliModbusCommand, PrintsAndSendsAgainstPymodbus) {
    Outcome o = RunCli({"modbus", "read-holding", "--unit", "1", "--address", "0", "--count", "2"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, "01 03 00 00 00 02 C4 0B\n");
    EXPECT_EQ(o.err, "");
    o = RunCli({"--lang", "en", "modbus", "read-holding", "--count", "0"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err,
              "ovelin-cli: Read Holding Registers: count must be 1 to 125, not 0\n"
              "(ovelin-cli --help lists the options)\n");

    ModbusTcpServer server;
    ASSERT_TRUE(server.Ready());
    o = RunCli({"modbus", "read-holding", "--count", "2", "--tcp", server.peer, "--expect",
                "00 01 00 00 00 07 01 03 04 12 34 00 01"});
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;

    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    // The slave opens its end a moment after it starts: ask until it answers.
    for (int attempt = 0; attempt < 20; ++attempt) {
        o = RunCli({"modbus", "read-holding", "--count", "2", "--serial", pair.a, "--timeout", "500", "--expect",
                    "01 03 04 12 34 00 01 7F 45"});
        if (o.exitCode == 0) break;
    }
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
}

}  // namespace
