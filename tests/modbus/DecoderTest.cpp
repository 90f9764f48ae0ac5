/*
 * These tests cover the Modbus frame decoder. Each case is hex text that Frame turns into an RTU
 * or TCP frame. It is decoded either as a request alone or as a reply, optionally with the request
 * it answers. The one-line text from DescribeFrame is then compared: Chinese by default, English
 * on request. The table tests cover requests, replies, and faults or mismatches. The field tests
 * read DecodedFrame's members directly: addresses taken from the request, limits, length faults,
 * CRC and MBAP flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbus/Decoder.h"
#include "msgtext/MessageCodec.h"
#include "support/HexBytes.h"

namespace {

using modbus::DecodedFrame;
using modbus::Framing;
using modbus::FrameKind;
using modbus::Language;
using modbus::LengthFault;
using modbus::Mismatch;
using Bytes = std::vector<std::uint8_t>;
using testsupport::HexBytes;

constexpr Framing kRtu = Framing::Rtu;
constexpr Framing kTcp = Framing::Tcp;

// RTU frames are written without their CRC and get it here; "!" in front
// takes the bytes as they stand (a wrong CRC, a frame too short for one).
Bytes Frame(Framing framing, const std::string& text) {
    // "!" alone gives an empty frame, which decodes to nothing but a too-short fault.
    if (!text.empty() && text[0] == '!') return HexBytes(text.substr(1));
    Bytes bytes = HexBytes(text);
    // TCP text already carries its full MBAP header, so nothing is added. Empty text stays empty,
    // and an empty request is decoded as no request at all.
    if (framing == kRtu && !bytes.empty()) {
        const std::uint16_t crc = msgtext::Crc16Modbus(bytes.data(), bytes.size());
        // The CRC is appended low byte first, then high byte.
        bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return bytes;
}

// `reply` empty means the case decodes `request` by itself; otherwise `request` is context for the
// reply and may be "".
struct Case {
    Framing framing;
    const char* request;  // the request sent; for a request itself, ""
    const char* reply;    // "" when the case is the request
    const char* line;
};

DecodedFrame Decode(const Case& c) {
    const Bytes request = Frame(c.framing, c.request);
    // std::string is used because the fields are C strings, and comparing the pointer with ""
    // would not test for emptiness.
    if (std::string(c.reply).empty()) return modbus::DecodeRequest(c.framing, request);
    return modbus::DecodeReply(c.framing, Frame(c.framing, c.reply), request);
}

// Requests of every function the decoder names, and of others.
const Case kRequests[] = {
    {kRtu, "01 03 00 00 00 02", "", "单元 1  读保持寄存器 请求  地址 0  数量 2"},
    {kRtu, "11 01 00 13 00 25", "", "单元 17  读线圈 请求  地址 19  数量 37"},
    {kRtu, "11 02 00 C4 00 16", "", "单元 17  读离散输入 请求  地址 196  数量 22"},
    {kRtu, "11 04 00 08 00 01", "", "单元 17  读输入寄存器 请求  地址 8  数量 1"},
    {kRtu, "11 05 00 AC FF 00", "", "单元 17  写单个线圈 请求  地址 172  值 0xFF00 ON"},
    {kRtu, "11 05 00 AC 00 00", "", "单元 17  写单个线圈 请求  地址 172  值 0x0000 OFF"},
    {kRtu, "11 05 00 AC 12 34", "", "单元 17  写单个线圈 请求  地址 172  值 0x1234 非法值"},
    {kRtu, "11 06 00 01 00 03", "", "单元 17  写单个寄存器 请求  地址 1  值 0x0003(3)"},
    {kRtu, "11 0F 00 13 00 0A 02 CD 01", "", "单元 17  写多个线圈 请求  地址 19  数量 10  线圈 19-28: 10110011 10"},
    {kRtu, "11 10 00 01 00 02 04 41 20 40 00", "",
     "单元 17  写多个寄存器 请求  地址 1  数量 2  寄存器 1=0x4120(16672) 2=0x4000(16384)  "
     "ABCD 浮点 10.015625 整数 0x41204000(1092632576)  CDAB 浮点 2.003975 整数 0x40004120(1073758496)"},
    {kRtu, "11 17 00 03 00 06 00 0E 00 03 06 00 FF 00 FF 00 FF", "",
     "单元 17  读写多个寄存器 请求  读 地址 3 数量 6  写 地址 14 数量 3  "
     "寄存器 14=0x00FF(255) 15=0x00FF(255) 16=0x00FF(255)"},
    {kRtu, "11 07", "", "单元 17  读异常状态 请求"},
    {kRtu, "11 08 00 00 A5 37", "", "单元 17  诊断 请求  数据 00 00 A5 37"},
    {kRtu, "11 2B 0E 01 00", "", "单元 17  封装接口传输 请求  数据 0E 01 00"},
    {kRtu, "11 41 01 02", "", "单元 17  功能码 0x41 请求  数据 01 02"},
    {kTcp, "00 05 00 00 00 06 01 03 00 00 00 01", "", "事务 5  单元 1  读保持寄存器 请求  地址 0  数量 1"},
};

// Replies, with the request they answer.
const Case kReplies[] = {
    {kRtu, "01 03 00 00 00 01", "01 03 02 12 34", "单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)"},
    {kRtu, "01 03 00 0A 00 02", "01 03 04 3F 80 00 00",
     "单元 1  读保持寄存器 应答  寄存器 10=0x3F80(16256) 11=0x0000(0)  ABCD 浮点 1 整数 0x3F800000(1065353216)  "
     "CDAB 浮点 2.278e-41 整数 0x00003F80(16256)"},
    {kRtu, "11 01 00 13 00 0A", "11 01 02 CD 01", "单元 17  读线圈 应答  线圈 19-28: 10110011 10"},
    {kRtu, "11 02 00 C4 00 16", "11 02 03 AC DB 35",
     "单元 17  读离散输入 应答  离散输入 196-217: 00110101 11011011 101011"},
    {kRtu, "11 04 00 08 00 01", "11 04 02 00 0A", "单元 17  读输入寄存器 应答  寄存器 8=0x000A(10)"},
    {kRtu, "11 05 00 AC FF 00", "11 05 00 AC FF 00", "单元 17  写单个线圈 应答  地址 172  值 0xFF00 ON"},
    {kRtu, "11 06 00 01 00 03", "11 06 00 01 00 03", "单元 17  写单个寄存器 应答  地址 1  值 0x0003(3)"},
    {kRtu, "11 0F 00 13 00 0A 02 CD 01", "11 0F 00 13 00 0A", "单元 17  写多个线圈 应答  地址 19  数量 10"},
    {kRtu, "11 10 00 01 00 02 04 00 0A 01 02", "11 10 00 01 00 02", "单元 17  写多个寄存器 应答  地址 1  数量 2"},
    {kRtu, "11 17 00 03 00 06 00 0E 00 03 06 00 FF 00 FF 00 FF", "11 17 0C 00 FE 0A CD 00 01 00 03 00 0D 00 FF",
     "单元 17  读写多个寄存器 应答  寄存器 3=0x00FE(254) 4=0x0ACD(2765) 5=0x0001(1) 6=0x0003(3) 7=0x000D(13) "
     "8=0x00FF(255)"},
    {kRtu, "11 08 00 00 A5 37", "11 08 00 00 A5 37", "单元 17  诊断 应答  数据 00 00 A5 37"},
    {kRtu, "11 07", "11 07 6D", "单元 17  读异常状态 应答  数据 6D"},
    // Without the request a read reply has no addresses, and every bit of its bytes shows.
    {kRtu, "", "01 03 02 12 34", "单元 1  读保持寄存器 应答  寄存器 0x1234(4660)"},
    {kRtu, "", "11 01 02 CD 01", "单元 17  读线圈 应答  线圈: 10110011 10000000"},
    {kTcp, "00 05 00 00 00 06 01 03 00 00 00 01", "00 05 00 00 00 05 01 03 02 12 34",
     "事务 5  单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)"},
    // Exceptions.
    {kRtu, "01 03 00 00 00 01", "01 83 02", "单元 1  读保持寄存器 异常应答  02 非法数据地址"},
    {kRtu, "", "01 90 0C", "单元 1  写多个寄存器 异常应答  0C 未知异常码"},
    {kTcp, "00 05 00 00 00 06 01 03 00 00 00 01", "00 05 00 00 00 03 01 83 02",
     "事务 5  单元 1  读保持寄存器 异常应答  02 非法数据地址"},
};

// Frames that break the rules, and replies that do not answer their request.
const Case kFaults[] = {
    {kRtu, "01 03 00 00 00 01", "!01 03 02 12 34 B5 34", "单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)  CRC错误"},
    {kRtu, "01 03 00 00 00 01", "01 03 02 12", "单元 1  读保持寄存器 应答  帧太短"},
    {kRtu, "01 03 00 00 00 01", "01 03 02 12 34 56", "单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)  帧太长"},
    {kRtu, "01 03 00 00 00 01", "01 83", "单元 1  读保持寄存器 异常应答  帧太短"},
    {kRtu, "01 03 00 00 00 01", "01 83 02 00", "单元 1  读保持寄存器 异常应答  02 非法数据地址  帧太长"},
    {kRtu, "!01 03", "", "单元 1  帧太短"},
    {kRtu, "!", "", "帧太短"},
    {kRtu, "01 03 00 00", "", "单元 1  读保持寄存器 请求  帧太短"},
    {kRtu, "11 10 00 01 00 02 03 00 0A 01", "",
     "单元 17  写多个寄存器 请求  地址 1  数量 2  寄存器 1=0x000A(10)  字节数不符"},
    {kRtu, "", "01 03 03 12 34 56", "单元 1  读保持寄存器 应答  寄存器 0x1234(4660)  字节数不符"},
    {kRtu, "01 03 00 00 00 7E", "", "单元 1  读保持寄存器 请求  地址 0  数量 126  数量须在 1 到 125 之间"},
    {kRtu, "01 01 00 00 00 00", "", "单元 1  读线圈 请求  地址 0  数量 0  数量须在 1 到 2000 之间"},
    {kRtu, "01 17 00 00 00 01 00 00 00 7A F4", "", "单元 1  读写多个寄存器 请求  帧太短"},  // 244 bytes promised
    {kTcp, "00 05 00 00 00 09 01 03 00 00 00 01", "",
     "事务 5  单元 1  读保持寄存器 请求  地址 0  数量 1  MBAP长度不符"},
    {kTcp, "00 05 00 01 00 06 01 03 00 00 00 01", "",
     "事务 5  单元 1  读保持寄存器 请求  地址 0  数量 1  协议标识不是 0"},
    {kTcp, "00 05 00 00 00 01 01", "", "事务 5  单元 1  帧太短"},
    {kRtu, "01 03 00 00 00 01", "02 03 02 12 34",
     "单元 2  读保持寄存器 应答  寄存器 0=0x1234(4660)  不是该请求的应答：单元不同"},
    {kRtu, "01 03 00 00 00 01", "01 04 02 12 34",
     "单元 1  读输入寄存器 应答  寄存器 0x1234(4660)  不是该请求的应答：功能不同"},
    {kRtu, "01 03 00 00 00 01", "01 84 02",
     "单元 1  读输入寄存器 异常应答  02 非法数据地址  不是该请求的应答：功能不同"},
    {kRtu, "01 03 00 00 00 02", "01 03 02 12 34",
     "单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)  不是该请求的应答：长度不同"},
    {kRtu, "11 01 00 13 00 0A", "11 01 01 CD",
     "单元 17  读线圈 应答  线圈 19-26: 10110011  不是该请求的应答：长度不同"},
    {kRtu, "11 06 00 01 00 03", "11 06 00 01 00 04",
     "单元 17  写单个寄存器 应答  地址 1  值 0x0004(4)  不是该请求的应答：回显不同"},
    {kRtu, "11 10 00 01 00 02 04 00 0A 01 02", "11 10 00 02 00 02",
     "单元 17  写多个寄存器 应答  地址 2  数量 2  不是该请求的应答：回显不同"},
    // Another function's reply is as long as it is, whatever the request's length.
    {kRtu, "01 03 00 00 00 01", "01 08 00 00 A5 37 01",
     "单元 1  诊断 应答  数据 00 00 A5 37 01  不是该请求的应答：功能不同"},
    {kRtu, "11 08 00 00 A5 37", "11 08 00 01 A5 37",
     "单元 17  诊断 应答  数据 00 01 A5 37  不是该请求的应答：回显不同"},
    {kTcp, "00 05 00 00 00 06 01 03 00 00 00 01", "00 06 00 00 00 05 01 03 02 12 34",
     "事务 6  单元 1  读保持寄存器 应答  寄存器 0=0x1234(4660)  不是该请求的应答：事务号不同"},
    // A request that is no Modbus request is not held against the reply.
    {kRtu, "!01 03 00 00 00 01 00 00", "01 03 02 12 34", "单元 1  读保持寄存器 应答  寄存器 0x1234(4660)"},
};

// N is deduced from the array, so each table can grow without a count kept by hand.
template <std::size_t N>
void ExpectLines(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        EXPECT_EQ(modbus::DescribeFrame(Decode(c)), c.line) << c.request << " / " << c.reply;
    }
}

// Coil bits are listed least significant bit first: CD 01 for 10 coils gives 10110011 and then 10.
// A single coil write names FF00 ON and 0000 OFF; any other value is illegal. Register pairs are
// also read as 32-bit ABCD and CDAB values: 0x4120 and 0x4000 give ABCD 0x41204000, float
// 10.015625. An unknown function such as 0x41 shows its raw data. TCP lines start with the
// transaction.
TEST(ModbusDecoder, RequestsInWords) { ExpectLines(kRequests); }
// A read reply takes its start address from the request, and with no request it shows none.
// Without the request's count, a coil reply shows all 16 bits of its two bytes. 22 discrete inputs
// from AC DB 35 show 8, 8 and 6 bits, least significant first. An exception reply's function code
// has its high bit set, so 0x90 is reported as function 0x10. Code 0C has no name.
TEST(ModbusDecoder, RepliesInWords) { ExpectLines(kReplies); }
// A wrong CRC, or a too-long frame, still shows the decoded fields. Counts must lie from 1 to 125
// for registers and from 1 to 2000 for coils. The 0x17 case's byte count 0xF4 promises 244 bytes,
// so the frame is too short. A mismatch names the first difference found. Length example: count 2
// needs 4 data bytes, but the reply has 2. A request that does not decode is ignored, so the reply
// shows no address.
TEST(ModbusDecoder, FaultsAndMismatchesAreNamed) { ExpectLines(kFaults); }

// One line can carry several faults, such as "frame too long" then "wrong CRC", or a bad protocol
// id together with a bad MBAP length. Read/Write Multiple Registers checks both of its counts: the
// write count's range is 1 to 121.
TEST(ModbusDecoder, EnglishOnRequest) {
    const Case cases[] = {
        {kRtu, "01 03 00 0A 00 02", "", "unit 1  Read Holding Registers request  address 10  count 2"},
        {kRtu, "01 03 00 0A 00 02", "01 03 04 3F 80 00 00",
         "unit 1  Read Holding Registers reply  registers 10=0x3F80(16256) 11=0x0000(0)  "
         "ABCD float 1 int 0x3F800000(1065353216)  CDAB float 2.278e-41 int 0x00003F80(16256)"},
        {kRtu, "11 01 00 13 00 0A", "11 01 02 CD 01", "unit 17  Read Coils reply  coils 19-28: 10110011 10"},
        {kRtu, "11 17 00 03 00 01 00 0E 00 01 02 00 FF", "",
         "unit 17  Read/Write Multiple Registers request  read address 3 count 1  write address 14 count 1  "
         "registers 14=0x00FF(255)"},
        {kRtu, "11 05 00 AC 12 34", "", "unit 17  Write Single Coil request  address 172  value 0x1234 illegal value"},
        {kRtu, "01 03 00 00 00 01", "01 83 0B",
         "unit 1  Read Holding Registers exception reply  0B Gateway Target Device Failed to Respond"},
        {kRtu, "01 03 00 00 00 01", "!01 03 02 12 34 00 00 00",
         "unit 1  Read Holding Registers reply  registers 0=0x1234(4660)  frame too long  wrong CRC"},
        {kRtu, "01 03 00 00 00 01", "02 03 02 12 34",
         "unit 2  Read Holding Registers reply  registers 0=0x1234(4660)  not the reply to the request: other unit"},
        {kRtu, "01 17 00 00 00 7E 00 00 00 00 00", "",
         "unit 1  Read/Write Multiple Registers request  read address 0 count 126  write address 0 count 0  "
         "count must be 1 to 125  write count must be 1 to 121"},
        {kTcp, "00 05 00 01 00 05 01 41 01 02", "",
         "transaction 5  unit 1  function 0x41 request  data 01 02  protocol id not 0  MBAP length does not fit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modbus::DescribeFrame(Decode(c), Language::English), c.line) << c.request << " / " << c.reply;
    }
}

// "01 86 code" is an exception reply to function 0x06. 07 is missing from the decoder's names, so
// it is reported as unknown.
TEST(ModbusDecoder, ExceptionCodesByName) {
    const std::pair<const char*, const char*> names[] = {
        {"01", "非法功能"},       {"02", "非法数据地址"},   {"03", "非法数据值"},
        {"04", "从站设备故障"},   {"05", "确认"},           {"06", "从站设备忙"},
        {"08", "存储奇偶性差错"}, {"0A", "不可用网关路径"}, {"0B", "网关目标设备响应失败"},
        {"07", "未知异常码"},
    };
    for (const auto& [code, name] : names) {
        const DecodedFrame d = modbus::DecodeReply(kRtu, Frame(kRtu, std::string("01 86 ") + code));
        EXPECT_EQ(modbus::DescribeFrame(d), std::string("单元 1  写单个寄存器 异常应答  ") + code + " " + name);
    }
}

// The request's count of 10 trims the reply's 16 bits to 10, one byte per bit.
TEST(ModbusDecoder, ReadReplyFieldsComeFromItsRequest) {
    const DecodedFrame d = modbus::DecodeReply(kRtu, Frame(kRtu, "11 01 02 CD 01"), Frame(kRtu, "11 01 00 13 00 0A"));
    EXPECT_EQ(d.kind, FrameKind::Reply);
    EXPECT_EQ(d.unit, 0x11);
    EXPECT_EQ(d.function, 0x01);
    EXPECT_EQ(d.address, 19);
    EXPECT_EQ(d.count, 10);
    EXPECT_EQ(d.bits, (std::vector<std::uint8_t>{1, 0, 1, 1, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(d.mismatch, Mismatch::None);
    EXPECT_EQ(d.length, LengthFault::None);
    EXPECT_FALSE(d.crcWrong);

    const DecodedFrame alone = modbus::DecodeReply(kRtu, Frame(kRtu, "11 01 02 CD 01"));
    // With no request, address tests false and bits keeps every bit of the two data bytes.
    EXPECT_FALSE(alone.address);
    EXPECT_EQ(alone.bits.size(), 16U);

    // For 0x17, the reply's address and count come from the request's read half (3, 2), not its
    // write half (14).
    const DecodedFrame registers = modbus::DecodeReply(kRtu, Frame(kRtu, "01 17 04 12 34 56 78"),
                                                       Frame(kRtu, "01 17 00 03 00 02 00 0E 00 01 02 00 FF"));
    EXPECT_EQ(registers.address, 3);
    EXPECT_EQ(registers.count, 2);
    EXPECT_EQ(registers.registers, (std::vector<std::uint16_t>{0x1234, 0x5678}));
}

TEST(ModbusDecoder, RequestFields) {
    const DecodedFrame d =
        modbus::DecodeRequest(kRtu, Frame(kRtu, "11 17 00 03 00 06 00 0E 00 03 06 00 FF 00 FE 00 FD"));
    EXPECT_EQ(d.kind, FrameKind::Request);
    EXPECT_TRUE(d.knownFunction);
    EXPECT_EQ(d.address, 3);
    EXPECT_EQ(d.count, 6);
    EXPECT_EQ(d.writeAddress, 14);
    EXPECT_EQ(d.writeCount, 3);
    EXPECT_EQ(d.registers, (std::vector<std::uint16_t>{0xFF, 0xFE, 0xFD}));
    // Both limit fields test false when the counts are in range. When a count is out of range,
    // they hold the bound that was broken, as `over` shows.
    EXPECT_FALSE(d.countLimit);
    EXPECT_FALSE(d.writeCountLimit);

    const DecodedFrame coil = modbus::DecodeRequest(kRtu, Frame(kRtu, "11 05 00 AC FF 00"));
    EXPECT_EQ(coil.address, 0xAC);
    EXPECT_EQ(coil.value, 0xFF00);

    const DecodedFrame over = modbus::DecodeRequest(kRtu, Frame(kRtu, "01 17 00 00 00 7E 00 00 00 00 00"));
    EXPECT_EQ(over.countLimit, 125);
    EXPECT_EQ(over.writeCountLimit, 121);
    // A count outside its range is kept apart from length faults: this frame's length is fine.
    EXPECT_EQ(over.length, LengthFault::None);

    const DecodedFrame unknown = modbus::DecodeRequest(kRtu, Frame(kRtu, "11 41 01 02"));
    EXPECT_FALSE(unknown.knownFunction);
    EXPECT_EQ(unknown.function, 0x41);
    // An unknown function keeps every byte after the function code in `data`.
    EXPECT_EQ(unknown.data, (std::vector<std::uint8_t>{1, 2}));
}

// This checks the fault enums rather than their wording. The echo check also covers function 0x16,
// whose 8 data bytes must come back unchanged. The TCP reply differs in both transaction and unit,
// yet only TransactionId is reported.
TEST(ModbusDecoder, FaultFields) {
    struct Expect {
        Case c;
        FrameKind kind;
        LengthFault length;
        bool crcWrong;
        Mismatch mismatch;
    };
    const Expect cases[] = {
        {{kRtu, "01 03 00 00 00 01", "01 83 02", ""},
         FrameKind::ExceptionReply,
         LengthFault::None,
         false,
         Mismatch::None},
        {{kRtu, "01 03 00 00 00 01", "!01 03 02 12 34 B5 34", ""},
         FrameKind::Reply,
         LengthFault::None,
         true,
         Mismatch::None},
        {{kRtu, "01 03 00 00 00 01", "01 03 02 12", ""},
         FrameKind::Reply,
         LengthFault::TooShort,
         false,
         Mismatch::None},
        {{kRtu, "01 03 00 00 00 01", "01 03 02 12 34 56", ""},
         FrameKind::Reply,
         LengthFault::TooLong,
         false,
         Mismatch::None},
        {{kRtu, "", "01 03 03 12 34 56", ""}, FrameKind::Reply, LengthFault::ByteCount, false, Mismatch::None},
        {{kRtu, "01 03 00 00 00 01", "02 03 02 12 34", ""}, FrameKind::Reply, LengthFault::None, false, Mismatch::Unit},
        {{kRtu, "01 03 00 00 00 01", "01 84 02", ""},
         FrameKind::ExceptionReply,
         LengthFault::None,
         false,
         Mismatch::Function},
        {{kRtu, "01 03 00 00 00 02", "01 03 02 12 34", ""},
         FrameKind::Reply,
         LengthFault::None,
         false,
         Mismatch::Length},
        {{kRtu, "11 05 00 AC FF 00", "11 05 00 AC 00 00", ""},
         FrameKind::Reply,
         LengthFault::None,
         false,
         Mismatch::Echo},
        {{kRtu, "11 16 00 04 00 F2 00 25", "11 16 00 04 00 F2 00 26", ""},
         FrameKind::Reply,
         LengthFault::None,
         false,
         Mismatch::Echo},
        {{kTcp, "00 05 00 00 00 06 01 03 00 00 00 01", "00 06 00 00 00 05 02 03 02 12 34", ""},
         FrameKind::Reply,
         LengthFault::None,
         false,
         Mismatch::TransactionId},
    };
    for (const Expect& e : cases) {
        const DecodedFrame d = Decode(e.c);
        EXPECT_EQ(d.kind, e.kind) << e.c.request << " / " << e.c.reply;
        EXPECT_EQ(d.length, e.length) << e.c.request << " / " << e.c.reply;
        EXPECT_EQ(d.crcWrong, e.crcWrong) << e.c.request << " / " << e.c.reply;
        EXPECT_EQ(d.mismatch, e.mismatch) << e.c.request << " / " << e.c.reply;
    }

    // Bytes 0-1 give transaction 0x1234 and bytes 2-3 give protocol id 1. The length field says 9,
    // but 6 bytes follow it, so both header flags are set while the unit is still read.
    const DecodedFrame tcp = modbus::DecodeRequest(kTcp, Frame(kTcp, "12 34 00 01 00 09 01 03 00 00 00 01"));
    EXPECT_EQ(tcp.transactionId, 0x1234);
    EXPECT_TRUE(tcp.protocolIdNotZero);
    EXPECT_TRUE(tcp.mbapLengthWrong);
    EXPECT_EQ(tcp.unit, 1);
}

}  // namespace
