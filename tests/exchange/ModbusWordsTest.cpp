// Frames in Modbus words through the exchange core, on a pseudo-terminal
// against the pymodbus slave and against the test's own far end: the
// events, the log and the console carry the same line.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/IComm.h"
#include "exchange/Endpoint.h"
#include "exchange/Exchange.h"
#include "msgtext/Console.h"
#include "msgtext/Wording.h"
#include "support/Files.h"
#include "support/QtApp.h"
#include "support/SerialPeers.h"
#include "support/TempDir.h"

namespace {

using serialtest::Bytes;
using testsupport::SpinUntil;

// Each event's words, as the front ends get them.
class WordsHeard : public exchange::ExchangeListener {
public:
    void OnFrameSent(const exchange::SentEvent& e) override { sent.emplace_back(e.words); }
    void OnReply(const exchange::ReplyEvent& e) override {
        replies.emplace_back(e.words);
        requests.emplace_back(e.requestWords);
    }
    void OnChunk(const exchange::ChunkEvent&) override { }
    void OnTimeout(const exchange::TimeoutEvent& e) override { timeouts.emplace_back(e.requestWords); }
    void OnLogFailed(const std::string&, int) override { }

    std::vector<std::string> sent, replies, requests, timeouts;
};

class ModbusWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::QtApp();
        ASSERT_TRUE(pair.Ready());
        msgtext::SetConsoleSink([this](std::string_view text) { console += text; }, false);
        channel = exchange::MakeChannel(exchange::ChannelKind::Serial);
        exchange::Endpoint line;
        line.kind = exchange::ChannelKind::Serial;
        line.device = pair.a;
        ASSERT_FALSE(exchange::OpenChannel(*channel, line));
    }
    void TearDown() override {
        msgtext::SetConsoleSink(nullptr, false);
        msgtext::SetTranslator(nullptr);
    }

    // Sends the frame and waits for its reply or its time-out.
    void Exchange(const Bytes& frame, int timeoutMs = 1000) {
        const std::size_t before = heard.replies.size() + heard.timeouts.size();
        ASSERT_TRUE(core.SendOnce(*channel, frame, static_cast<std::uint32_t>(timeoutMs)));
        ASSERT_TRUE(SpinUntil([&] { return heard.replies.size() + heard.timeouts.size() > before; }, timeoutMs + 3000));
    }

    serialtest::PtyPair pair;
    std::string console;
    std::unique_ptr<Comm::IComm> channel;
    WordsHeard heard;
    exchange::Exchange core{heard};
};

// The slave's reads, its exception for a register it does not have and
// a write echo, each in words with the request it answers.
TEST_F(ModbusWordsTest, SlaveRepliesInWordsInTheEventsTheLogAndTheConsole) {
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    ASSERT_TRUE(slave.Started());
    const Bytes readTwo = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    // Until the slave listens; no words asked for yet.
    for (int attempt = 0; attempt < 20 && heard.replies.empty(); ++attempt) Exchange(readTwo);
    ASSERT_EQ(heard.replies.size(), 1u);
    EXPECT_EQ(heard.replies[0], "") << "off unless asked for";
    EXPECT_EQ(console.find("    "), std::string::npos) << console;

    testsupport::TempDir dir("ovelin-words");
    const std::string log = dir.path + "/exchanges.log";
    ASSERT_EQ(core.StartLog(log), 0);
    core.DecodeModbus(true);
    heard = {};
    console.clear();
    Exchange(readTwo);
    Exchange({0x01, 0x03, 0x00, 0x64, 0x00, 0x01, 0xC5, 0xD5});
    Exchange({0x01, 0x06, 0x00, 0x01, 0x00, 0x05, 0x18, 0x09});
    ASSERT_EQ(core.StopLog(), 0);

    ASSERT_EQ(heard.replies.size(), 3u);
    EXPECT_EQ(heard.sent[0], "单元 1  读保持寄存器 请求  地址 0  数量 2");
    EXPECT_EQ(heard.requests[0], heard.sent[0]);
    EXPECT_EQ(heard.replies[0].rfind("单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660) 1=0x0001(1)  ABCD 浮点 ", 0), 0u)
        << heard.replies[0];
    EXPECT_NE(heard.replies[0].find("整数 0x12340001(305397761)"), std::string::npos) << heard.replies[0];
    EXPECT_NE(heard.replies[0].find("CDAB 浮点 "), std::string::npos) << heard.replies[0];
    EXPECT_EQ(heard.replies[1], "单元 1  读保持寄存器 异常应答  02 非法数据地址");
    EXPECT_EQ(heard.sent[2], "单元 1  写单个寄存器 请求  地址 1  值 0x0005(5)");
    EXPECT_EQ(heard.replies[2], "单元 1  写单个寄存器 应答  地址 1  值 0x0005(5)");

    // Each frame's line, then its words under it.
    const std::vector<std::string> lines = testsupport::FileLines(log);
    ASSERT_EQ(lines.size(), 12u);
    const std::string head = " serial " + pair.a + " 9600 8N1 ";
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(lines[4 * i].find(head + ">> 8 bytes"), std::string::npos) << lines[4 * i];
        EXPECT_NE(lines[4 * i + 1].find(head + "## " + heard.sent[i]), std::string::npos) << lines[4 * i + 1];
        EXPECT_NE(lines[4 * i + 2].find(head + "<< "), std::string::npos) << lines[4 * i + 2];
        EXPECT_NE(lines[4 * i + 3].find(head + "## " + heard.replies[i]), std::string::npos) << lines[4 * i + 3];
    }
    // The console: the frame sent, its words, the reply, its words.
    const std::size_t sentAt = console.find("01 03 00 00 00 02 C4 0B \r\n    " + heard.sent[0] + "\r\n");
    const std::size_t replyAt = console.find("01 83 02 C0 F1  <");
    ASSERT_NE(sentAt, std::string::npos) << console;
    ASSERT_NE(replyAt, std::string::npos) << console;
    EXPECT_NE(console.find(" ms>\r\n    " + heard.replies[1] + "\r\n", replyAt), std::string::npos) << console;
}

// What the test's own far end answers: a wrong CRC, another unit and bytes
// too many are named; a frame that goes unanswered keeps its words; the
// words follow the language in use.
TEST_F(ModbusWordsTest, RepliesThatAreWrongAreNamed) {
    serialtest::FarEnd far(pair.b);
    ASSERT_TRUE(far.Ok());
    core.DecodeModbus(true);
    const Bytes read = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    const struct {
        Bytes reply;
        const char* named;
    } cases[] = {
        {{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x34}, "CRC错误"},
        {{0x02, 0x03, 0x02, 0x12, 0x34, 0xF1, 0x33}, "不是该请求的应答：单元不同"},
        {{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33, 0x00}, "帧太长"},
        {{0x01, 0x04, 0x02, 0x12, 0x34, 0xB4, 0x47}, "不是该请求的应答：功能不同"},
    };
    for (const auto& c : cases) {
        heard = {};
        ASSERT_TRUE(core.SendOnce(*channel, read, 3000));
        ASSERT_EQ(far.Read(read.size(), 3000), read);
        ASSERT_TRUE(far.Write(c.reply));
        ASSERT_TRUE(SpinUntil([&] { return !heard.replies.empty(); }, 3000));
        EXPECT_NE(heard.replies[0].find(c.named), std::string::npos) << heard.replies[0];
    }

    heard = {};
    Exchange(read, 200);
    ASSERT_EQ(heard.timeouts.size(), 1u);
    EXPECT_EQ(heard.timeouts[0], "单元 1  读保持寄存器 请求  地址 0  数量 1");

    // Any installed translator means English words.
    msgtext::SetTranslator([](const char* source) { return std::string(source); });
    heard = {};
    Exchange(read, 200);
    ASSERT_EQ(heard.timeouts.size(), 1u);
    EXPECT_EQ(heard.timeouts[0], "unit 1  Read Holding Registers request  address 0  count 1");
}

}  // namespace
