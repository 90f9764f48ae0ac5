#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbus/Framing.h"
#include "modbus/Functions.h"
#include "msgtext/MessageCodec.h"
#include "support/HexBytes.h"

namespace {

using modbus::FrameEnd;
using modbus::FrameProgress;
using Bytes = std::vector<std::uint8_t>;
using testsupport::HexBytes;

// The bytes with their CRC-16/MODBUS appended, low byte first.
Bytes Rtu(const std::string& text) {
    Bytes bytes = HexBytes(text);
    const std::uint16_t crc = msgtext::Crc16Modbus(bytes.data(), bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

Bytes First(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); }

const FrameProgress kNeedMore{FrameEnd::NeedMore, 0};
const FrameProgress kNotModbus{FrameEnd::NotModbus, 0};
FrameProgress Complete(std::size_t n) { return {FrameEnd::Complete, n}; }

// A request of every function Modbus defines.
struct RequestCase {
    const char* frame;  // without its CRC
    std::uint8_t function;
};
const RequestCase kRequests[] = {
    {"11 01 00 13 00 25", 0x01},
    {"11 02 00 C4 00 16", 0x02},
    {"11 03 00 6B 00 03", 0x03},
    {"11 04 00 08 00 01", 0x04},
    {"11 05 00 AC FF 00", 0x05},
    {"11 06 00 01 00 03", 0x06},
    {"11 07", 0x07},
    {"11 08 00 00 A5 37", 0x08},
    {"11 08 00 00 01 02 03 04 05", 0x08},  // echo of any length
    {"11 0B", 0x0B},
    {"11 0C", 0x0C},
    {"11 0F 00 13 00 0A 02 CD 01", 0x0F},
    {"11 10 00 01 00 02 04 00 0A 01 02", 0x10},
    {"11 11", 0x11},
    {"11 14 0E 06 00 04 00 01 00 02 06 00 03 00 09 00 02", 0x14},
    {"11 15 0D 06 00 04 00 07 00 03 06 AF 04 BE 10 0D", 0x15},
    {"11 16 00 04 00 F2 00 25", 0x16},
    {"11 17 00 03 00 06 00 0E 00 03 06 00 FF 00 FF 00 FF", 0x17},
    {"11 18 04 DE", 0x18},
    {"11 2B 0E 01 00", 0x2B},
};

TEST(RtuFraming, RequestsOfEveryDefinedFunctionAreKnown) {
    for (const RequestCase& c : kRequests) {
        const Bytes sent = Rtu(c.frame);
        const auto request = modbus::RtuRequestOf(sent);
        ASSERT_TRUE(request) << c.frame;
        EXPECT_EQ(request->unit, 0x11) << c.frame;
        EXPECT_EQ(request->function, c.function) << c.frame;
        EXPECT_EQ(request->pduLength, sent.size() - 3) << c.frame;
    }
    // The read the README shows, its CRC as the slave checks it.
    EXPECT_TRUE(modbus::RtuRequestOf(HexBytes("01 03 00 00 00 01 84 0A")));
}

TEST(RtuFraming, OtherFramesAreNoRequests) {
    const Bytes cases[] = {
        HexBytes("01 03 00 00 00 01 84 0B"),   // a wrong CRC
        HexBytes("01 03 00 00 00 01 0A 84"),   // CRC high byte first
        HexBytes("01 03 00 00 00 01"),         // no CRC at all
        Rtu("01 41 00 00"),                    // a user-defined function code
        Rtu("01 83 02"),                       // an exception reply
        Rtu("01 03 00 00 00 01 00"),           // a read one byte too long
        Rtu("01 03 00 00 00"),                 // and one too short
        Rtu("01 10 00 01 00 02 04 00 0A 01"),  // fewer values than its byte count
        Rtu("01 0F 00 13 00 0A 02 CD 01 FF"),  // more
        Rtu("01 08 00"),                       // diagnostics without its sub-function
        Rtu("01"),                             // no function code
        Bytes{},
    };
    for (const Bytes& sent : cases) {
        EXPECT_FALSE(modbus::RtuRequestOf(sent)) << msgtext::TidyText(sent.data(), sent.size());
    }
    // 125 registers and 250 bytes of values: right by its counts, but 259
    // bytes are more than an RTU frame can be.
    std::string tooLong = "01 10 00 00 00 7D FA";
    for (int i = 0; i < 250; ++i) tooLong += " 00";
    EXPECT_FALSE(modbus::RtuRequestOf(Rtu(tooLong)));
}

// Each reply, fed a byte at a time as a serial line would, needs more until
// its last byte, is complete then, and a byte more or a wrong CRC makes it no
// Modbus reply.
TEST(RtuFraming, RepliesEndByTheirModbusLength) {
    struct Case {
        const char* request;  // without the CRC, both
        const char* reply;
    };
    const Case cases[] = {
        {"01 03 00 00 00 01", "01 03 02 12 34"},           // the slave's register 0
        {"01 03 00 00 00 01", "01 83 02"},                 // exception: 5 bytes
        {"11 01 00 13 00 25", "11 01 05 CD 6B B2 0E 1B"},  // byte count 5
        {"11 02 00 C4 00 16", "11 02 03 AC DB 35"},        // byte count 3
        {"11 04 00 08 00 01", "11 04 02 00 0A"},
        {"11 05 00 AC FF 00", "11 05 00 AC FF 00"},  // echoes: 8 bytes
        {"11 06 00 01 00 03", "11 06 00 01 00 03"},
        {"11 0F 00 13 00 0A 02 CD 01", "11 0F 00 13 00 0A"},
        {"11 10 00 01 00 02 04 00 0A 01 02", "11 10 00 01 00 02"},
        {"11 07", "11 07 6D"},
        {"11 08 00 00 01 02 03 04 05", "11 08 00 00 01 02 03 04 05"},  // as long as the request
        {"11 0B", "11 0B FF FF 01 08"},
        {"11 0C", "11 0C 08 00 00 01 08 01 21 20 00"},
        {"11 11", "11 11 03 1A FF 01"},
        {"11 14 07 06 00 04 00 01 00 02", "11 14 06 05 06 0D FE 00 20"},
        {"11 15 0D 06 00 04 00 07 00 03 06 AF 04 BE 10 0D", "11 15 0D 06 00 04 00 07 00 03 06 AF 04 BE 10 0D"},
        {"11 16 00 04 00 F2 00 25", "11 16 00 04 00 F2 00 25"},
        {"11 17 00 03 00 06 00 0E 00 03 06 00 FF 00 FF 00 FF", "11 17 0C 00 FE 0A CD 00 01 00 03 00 0D 00 FF"},
        {"11 18 04 DE", "11 18 00 06 00 02 01 B8 12 84"},  // a byte count of two bytes
        {"11 2B 0E 01 00", "11 AB 01"},                    // only its exception tells its length
    };
    for (const Case& c : cases) {
        const auto request = modbus::RtuRequestOf(Rtu(c.request));
        ASSERT_TRUE(request) << c.request;
        const Bytes reply = Rtu(c.reply);
        for (std::size_t n = 0; n < reply.size(); ++n) {
            EXPECT_EQ(modbus::RtuReplyProgress(*request, First(reply, n)), kNeedMore) << c.reply << " at " << n;
        }
        EXPECT_EQ(modbus::RtuReplyProgress(*request, reply), Complete(reply.size())) << c.reply;

        Bytes longer = reply;
        longer.push_back(0x00);
        EXPECT_EQ(modbus::RtuReplyProgress(*request, longer), kNotModbus) << c.reply;
        Bytes wrongCrc = reply;
        wrongCrc.back() ^= 0x80;
        EXPECT_EQ(modbus::RtuReplyProgress(*request, wrongCrc), kNotModbus) << c.reply;
    }
}

TEST(RtuFraming, RepliesThatCannotBeTheAnswerFallBackAtOnce) {
    struct Case {
        const char* request;
        const char* received;  // as it stands, no CRC added
        FrameProgress expected;
    };
    const Case cases[] = {
        {"01 03 00 00 00 01", "02", kNotModbus},        // another unit
        {"01 03 00 00 00 01", "01 04", kNotModbus},     // another function
        {"01 03 00 00 00 01", "01 84", kNotModbus},     // another function's exception
        {"01 03 00 00 00 01", "01 03 FF", kNotModbus},  // 260 bytes: longer than RTU allows
        {"01 03 00 00 00 01", "01 03 FB", kNeedMore},   // 256 bytes: the longest there is
        {"00 06 00 01 00 03", "00 06", kNotModbus},     // nobody answers a broadcast
        {"11 2B 0E 01 00", "11 2B", kNotModbus},        // its reply does not tell its length
        {"11 18 04 DE", "11 18 01 00", kNotModbus},     // FIFO byte count beyond a frame
        {"01 03 00 00 00 01", "", kNeedMore},          {"01 03 00 00 00 01", "01", kNeedMore},
        {"01 03 00 00 00 01", "01 03", kNeedMore},
    };
    for (const Case& c : cases) {
        const auto request = modbus::RtuRequestOf(Rtu(c.request));
        ASSERT_TRUE(request) << c.request;
        EXPECT_EQ(modbus::RtuReplyProgress(*request, HexBytes(c.received)), c.expected)
            << c.request << " / " << c.received;
    }
}

// Each request, fed a byte at a time as a master sends it, needs more until
// its last byte and is complete then; a request behind it in the same read
// is the next one's start.
TEST(RtuFraming, RequestsEndByTheirFunctionsLength) {
    const Bytes next = Rtu("01 03 00 00 00 01");
    for (const RequestCase& c : kRequests) {
        const Bytes request = Rtu(c.frame);
        for (std::size_t n = 0; n < request.size(); ++n) {
            EXPECT_EQ(modbus::RtuRequestProgress(First(request, n)), kNeedMore) << c.frame << " at " << n;
        }
        EXPECT_EQ(modbus::RtuRequestProgress(request), Complete(request.size())) << c.frame;
        Bytes two = request;
        two.insert(two.end(), next.begin(), next.end());
        EXPECT_EQ(modbus::RtuRequestProgress(two), Complete(request.size())) << c.frame;
    }
    // A broadcast is a request too.
    EXPECT_EQ(modbus::RtuRequestProgress(Rtu("00 06 00 01 00 03")), Complete(8));
}

TEST(RtuFraming, WhatIsNoRequestFallsBackToTheGap) {
    std::string tooLong = "01 10 00 00 00 7D FA";  // 259 bytes by its byte count
    for (int i = 0; i < 250; ++i) tooLong += " 00";
    Bytes diagnosticsWithoutCrc = HexBytes("01 08 00 00");
    diagnosticsWithoutCrc.resize(modbus::kMaxRtuLength, 0x5A);
    const std::pair<Bytes, FrameProgress> cases[] = {
        {HexBytes("01 03 00 00 00 01 84 0B"), kNotModbus},  // a wrong CRC
        {HexBytes("01 03 00 00 00 01 0A 84"), kNotModbus},  // CRC high byte first
        {Rtu("01 41 00 00"), kNotModbus},                   // a user-defined function code
        {Rtu("01 83 02"), kNotModbus},                      // an exception reply
        {HexBytes("01 41"), kNotModbus},                    // known from the function code on
        {Rtu(tooLong), kNotModbus},
        {HexBytes("01 10 00 01 00 02 04 00"), kNeedMore},  // its byte count is in, its values not yet
        {HexBytes("01 10 00 01 00"), kNeedMore},           // its byte count is not in yet
        {First(diagnosticsWithoutCrc, 255), kNeedMore},
        {diagnosticsWithoutCrc, kNotModbus},  // no CRC holds within the longest frame
        {HexBytes("01"), kNeedMore},
        {Bytes{}, kNeedMore},
    };
    for (const auto& [received, expected] : cases) {
        EXPECT_EQ(modbus::RtuRequestProgress(received), expected)
            << msgtext::TidyText(received.data(), received.size());
    }
}

// Two transactions of Modbus TCP: a read and its reply.
const Bytes kTcpRead = HexBytes("00 01 00 00 00 06 01 03 00 00 00 02");
const Bytes kTcpReply = HexBytes("00 01 00 00 00 07 01 03 04 12 34 56 78");

// 3.5 characters: 10 bits for 8N1, 11 with a parity or a second stop bit;
// the fixed 1750 µs above 19200 baud.
TEST(RtuFraming, InterFrameGapIsThreeAndAHalfCharacters) {
    struct Case {
        int baud;
        int bits;
        long long microseconds;
    };
    const Case cases[] = {
        {1200, 10, 29167}, {9600, 10, 3646},   {9600, 11, 4011}, {19200, 11, 2006},
        {19201, 11, 1750}, {115200, 10, 1750}, {0, 10, 0},       {-9600, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modbus::InterFrameGap(c.baud, c.bits).count(), c.microseconds) << c.baud << " " << c.bits;
    }
}

TEST(MbapFraming, TwoFramesInOneBufferAreTwo) {
    Bytes buffer = kTcpReply;
    buffer.insert(buffer.end(), kTcpRead.begin(), kTcpRead.end());
    const FrameProgress first = modbus::MbapFrameProgress(buffer);
    ASSERT_EQ(first, Complete(kTcpReply.size()));
    const Bytes rest(buffer.begin() + static_cast<std::ptrdiff_t>(first.length), buffer.end());
    EXPECT_EQ(rest, kTcpRead);
    EXPECT_EQ(modbus::MbapFrameProgress(rest), Complete(kTcpRead.size()));
}

TEST(MbapFraming, OneFrameOverTwoReadsIsOne) {
    for (std::size_t n = 0; n < kTcpReply.size(); ++n) {
        EXPECT_EQ(modbus::MbapFrameProgress(First(kTcpReply, n)), kNeedMore) << n;
    }
    EXPECT_EQ(modbus::MbapFrameProgress(kTcpReply), Complete(kTcpReply.size()));
}

TEST(MbapFraming, GarbageCannotMakeTheReaderWait) {
    const std::pair<const char*, FrameProgress> cases[] = {
        {"00 01 00 01", kNotModbus},           // protocol id 1
        {"00 01 80", kNotModbus},              // known from its first wrong byte
        {"00 01 00 00 00 01 01", kNotModbus},  // a unit and no function code
        {"00 01 00 00 00 00", kNotModbus},
        {"00 01 00 00 00 FF", kNotModbus},  // 261 bytes: more than any frame
        {"00 01 00 00 FF FF", kNotModbus},
        {"00 01 00 00 00 FE", kNeedMore},          // 260 bytes: the longest there is
        {"00 01 00 00 00 02 01 03", Complete(8)},  // the shortest
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(modbus::MbapFrameProgress(HexBytes(text)), expected) << text;
    }
}

TEST(MbapFraming, HeaderInFrontOfUnitAndPdu) {
    EXPECT_EQ(modbus::WithMbapHeader(0x1234, HexBytes("01 03 00 00 00 01")),
              HexBytes("12 34 00 00 00 06 01 03 00 00 00 01"));
    EXPECT_EQ(modbus::WithMbapHeader(0, HexBytes("FF 07")), HexBytes("00 00 00 00 00 02 FF 07"));
    EXPECT_FALSE(modbus::WithMbapHeader(1, HexBytes("01")));  // no function code
    EXPECT_EQ(modbus::WithMbapHeader(1, Bytes(254, 0x01))->size(), 260U);
    EXPECT_FALSE(modbus::WithMbapHeader(1, Bytes(255, 0x01)));
}

}  // namespace
