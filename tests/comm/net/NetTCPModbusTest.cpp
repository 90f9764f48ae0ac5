// The TCP channel's Modbus TCP option against a peer of the test's own,
// which writes its replies in exactly the pieces a case needs.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "comm/NetTCP.h"
#include "support/Frames.h"
#include "support/HexBytes.h"
#include "support/NetPeers.h"
#include "support/QtApp.h"

namespace {

using namespace nettest;
using testsupport::HexBytes;
using testsupport::SpinUntil;

const Bytes kReadRegister0 = HexBytes("01 03 00 00 00 01");

// The frame the peer reads for `unitAndPdu` with transaction id `id`.
Bytes Adu(std::uint16_t id, const std::string& unitAndPdu) {
    const Bytes body = HexBytes(unitAndPdu);
    Bytes frame{static_cast<std::uint8_t>(id >> 8),    static_cast<std::uint8_t>(id & 0xFF), 0, 0, 0,
                static_cast<std::uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class NetTCPModbusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        channel.SetModbusTcp(true);
        ASSERT_TRUE(channel.Open("127.0.0.1:" + std::to_string(server.Port())));
        ASSERT_TRUE(channel.AddListener(&registered));
        conn = server.Accept();
        ASSERT_GE(conn, 0);
    }

    bool Send(const Bytes& unitAndPdu, int timeoutMs = 5000) {
        return channel.Send(testsupport::MakeFrame(unitAndPdu, &owner, timeoutMs));
    }

    // Sends the read and returns what the peer read: one MBAP frame.
    Bytes SendRead(std::uint16_t expectedId) {
        EXPECT_TRUE(Send(kReadRegister0));
        const Bytes sent = TcpServer::Read(conn, 12);
        EXPECT_EQ(sent, Adu(expectedId, "01 03 00 00 00 01"));
        return sent;
    }

    WindowThread windowThread;
    TcpServer server;
    Comm::CNetTCP channel;
    RecordingListener owner;       // names the frames
    RecordingListener registered;  // hears everything, as the window's logic does
    int conn = -1;
};

// The header goes in front with ids 1, 2, 3...; each reply, written whole,
// ends its own frame and is told once, whole.
TEST_F(NetTCPModbusTest, HeaderAddedWithCountingIdsAndEachReplyAnswersItsFrame) {
    for (std::uint16_t id = 1; id <= 3; ++id) {
        SendRead(id);
        const Bytes reply = Adu(id, "01 03 02 12 34");
        ASSERT_TRUE(TcpServer::Write(conn, reply));
        ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == id; }));
        EXPECT_TRUE(owner.receipts.back().reply);
        EXPECT_EQ(owner.receipts.back().data, reply);
        EXPECT_FALSE(channel.FramesPending());
    }
    EXPECT_EQ(channel.NextTransactionId(), 4);
    EXPECT_EQ(registered.receipts.size(), 3u);
}

// How the reads fall does not matter: a reply in two writes is one reply,
// and two replies in one write are two frames (the second, of the same id,
// answers nothing since its frame has ended).
TEST_F(NetTCPModbusTest, RepliesFramedByTheirLengthWhateverTheReads) {
    SendRead(1);
    const Bytes reply = Adu(1, "01 03 02 12 34");
    ASSERT_TRUE(TcpServer::Write(conn, Bytes(reply.begin(), reply.begin() + 4)));
    EXPECT_FALSE(SpinUntil([&] { return !registered.receipts.empty(); }, 150));
    ASSERT_TRUE(TcpServer::Write(conn, Bytes(reply.begin() + 4, reply.end())));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 1; }));
    EXPECT_EQ(owner.receipts[0].data, reply);
    EXPECT_TRUE(owner.receipts[0].reply);

    SendRead(2);
    const Bytes second = Adu(2, "01 03 02 00 07");
    const Bytes extra = Adu(2, "01 03 02 00 08");
    ASSERT_TRUE(TcpServer::Write(conn, Joined(second, extra)));
    ASSERT_TRUE(SpinUntil([&] { return registered.receipts.size() == 3; }));
    EXPECT_EQ(registered.receipts[1].data, second);
    EXPECT_TRUE(registered.receipts[1].reply);
    EXPECT_EQ(registered.receipts[2].data, extra);
    EXPECT_FALSE(registered.receipts[2].reply);
    EXPECT_EQ(owner.receipts.size(), 2u);  // the frame ended with its reply
}

// A reply with another transaction id is traffic: the frame keeps waiting
// for its own, or ends by its time-out.
TEST_F(NetTCPModbusTest, ReplyWithAnotherIdIsTrafficNotAnAnswer) {
    SendRead(1);
    const Bytes stale = Adu(0x00FF, "01 03 02 12 34");
    const Bytes own = Adu(1, "01 03 02 12 34");
    ASSERT_TRUE(TcpServer::Write(conn, stale));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 1; }));
    EXPECT_FALSE(owner.receipts[0].reply);
    EXPECT_TRUE(channel.FramesPending());
    ASSERT_TRUE(TcpServer::Write(conn, own));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 2; }));
    EXPECT_TRUE(owner.receipts[1].reply);
    EXPECT_EQ(owner.receipts[1].data, own);

    ASSERT_TRUE(Send(kReadRegister0, 300));
    ASSERT_EQ(TcpServer::Read(conn, 12), Adu(2, "01 03 00 00 00 01"));
    ASSERT_TRUE(TcpServer::Write(conn, Adu(3, "01 03 02 12 34")));
    ASSERT_TRUE(SpinUntil([&] { return owner.timeouts.size() == 1; }));
    ASSERT_EQ(owner.receipts.size(), 3u);
    EXPECT_FALSE(owner.receipts[2].reply);
}

// Bytes that cannot start a Modbus TCP frame are traffic at once, with
// nothing held back; the next reply is framed afresh. A frame cut short by
// the peer's close is told as traffic too.
TEST_F(NetTCPModbusTest, BytesThatBreakTheHeaderAreTrafficAtOnce) {
    SendRead(1);
    ASSERT_TRUE(TcpServer::Write(conn, B("hello")));
    ASSERT_TRUE(SpinUntil([&] { return registered.receipts.size() == 1; }));
    EXPECT_EQ(registered.receipts[0].data, B("hello"));
    EXPECT_FALSE(registered.receipts[0].reply);

    const Bytes own = Adu(1, "01 03 02 12 34");
    ASSERT_TRUE(TcpServer::Write(conn, own));
    ASSERT_TRUE(SpinUntil([&] { return registered.receipts.size() == 2; }));
    EXPECT_EQ(registered.receipts[1].data, own);
    EXPECT_TRUE(registered.receipts[1].reply);

    const Bytes start = Bytes(own.begin(), own.begin() + 7);
    ASSERT_TRUE(TcpServer::Write(conn, start));
    SpinUntil([] { return false; }, 100);
    server.CloseConnection(conn, false);
    ASSERT_TRUE(SpinUntil([&] { return registered.receipts.size() == 3; }));
    EXPECT_EQ(registered.receipts[2].data, start);
    EXPECT_FALSE(registered.receipts[2].reply);
}

// Only what makes a Modbus TCP frame is taken: a unit and a function code,
// 254 bytes at most. Turned off, the channel sends the bytes as they are and
// hands on each read as it comes.
TEST_F(NetTCPModbusTest, FramesOutsideTheHeaderRangeAreRefusedAndOffIsPlainTcp) {
    EXPECT_FALSE(Send(HexBytes("01")));
    EXPECT_FALSE(Send(Bytes(255, 0x10)));
    EXPECT_FALSE(channel.FramesPending());
    ASSERT_TRUE(Send(Bytes(254, 0x10)));
    const Bytes longest = TcpServer::Read(conn, 260);
    ASSERT_EQ(longest.size(), 260u);
    EXPECT_EQ(Bytes(longest.begin(), longest.begin() + 6), HexBytes("00 01 00 00 00 FE"));
    channel.CancelFrames();

    channel.SetModbusTcp(false);
    ASSERT_TRUE(Send(HexBytes("01")));
    EXPECT_EQ(TcpServer::Read(conn, 1), HexBytes("01"));
    ASSERT_TRUE(TcpServer::Write(conn, HexBytes("00 01 00")));
    ASSERT_TRUE(SpinUntil([&] { return owner.receipts.size() == 1; }));
    EXPECT_EQ(owner.receipts[0].data, HexBytes("00 01 00"));
    EXPECT_TRUE(owner.receipts[0].reply);
}

}  // namespace
