// Modbus from the command line: `--modbus-tcp` against pymodbus' own TCP
// server (scripts/modbus-tcp-slave.py), with `send` and with `run`.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "SerialPeers.h"
#include "cli/Request.h"
#include "cli/RunRequest.h"
#include "net/NetPeers.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using clitest::Outcome;
using clitest::RunCli;
using nettest::FreePort;
using testsupport::FileLines;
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

}  // namespace
