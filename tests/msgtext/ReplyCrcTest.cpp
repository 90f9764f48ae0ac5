#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"
#include "support/HexBytes.h"

namespace {

using msgtext::ReplyCrc;
using Bytes = std::vector<std::uint8_t>;
using testsupport::HexBytes;

TEST(ReplyCrc, FrameEndsInItsOwnCrc) {
    const std::pair<const char*, bool> cases[] = {
        {"01 03 00 00 00 01 84 0A", true},  // read holding register 0
        {"01 03 02 12 34 B5 33", true},     // its reply
        {"31 32 33 34 35 36 37 38 39 37 4B", true},
        {"01 03 00 00 00 01 0A 84", false},  // high byte first
        {"01 03 00 00 00 01", false},
        {"AA 3F 3F", true},  // one byte and its CRC (0x3F3F)
        {"FF FF", false},    // only a CRC: the CRC of nothing is not a message
        {"", false},
    };
    for (const auto& [text, ends] : cases) {
        const Bytes bytes = HexBytes(text);
        EXPECT_EQ(msgtext::EndsInCrc16(bytes.data(), bytes.size()), ends) << text;
    }
    EXPECT_FALSE(msgtext::EndsInCrc16(nullptr, 3));
}

TEST(ReplyCrc, RepliesToACrcFrameAreChecked) {
    struct Case {
        const char* frame;
        const char* reply;
        ReplyCrc result;
    };
    const Case cases[] = {
        {"01 03 00 00 00 01 84 0A", "01 03 02 12 34 B5 33", ReplyCrc::Good},
        {"01 03 00 00 00 01 84 0A", "01 03 02 12 34 B5 34", ReplyCrc::Bad},
        {"01 03 00 00 00 01 84 0A", "01 03 02 12 34", ReplyCrc::Bad},  // cut short
        {"01 03 00 00 00 01 84 0A", "01 83 02", ReplyCrc::Bad},        // three bytes: checked
        {"01 03 00 00 00 01 84 0A", "01 83", ReplyCrc::NotChecked},    // two: not
        {"01 03 00 00 00 01 84 0A", "", ReplyCrc::NotChecked},
        {"01 03 00 00 00 01", "01 03 02 12 34 B5 34", ReplyCrc::NotChecked},  // no CRC sent
        {"01 03 00 00 00 01 84 0B", "01 03 02 12 34 B5 34", ReplyCrc::NotChecked},
    };
    for (const Case& c : cases) {
        const Bytes frame = HexBytes(c.frame);
        const Bytes reply = HexBytes(c.reply);
        EXPECT_EQ(msgtext::CheckReplyCrc(frame.data(), frame.size(), reply.data(), reply.size()), c.result)
            << c.frame << " / " << c.reply;
    }
}

// A frame that ends in another catalogue checksum has its replies checked
// by that one, in the order it was sent in.
TEST(ReplyCrc, RepliesAreCheckedByTheFramesChecksum) {
    struct Case {
        const char* checksum;
        msgtext::ByteOrder order;
        const char* frame;
        const char* reply;
        ReplyCrc result;
    };
    using enum msgtext::ByteOrder;
    const Case cases[] = {
        // "123456789" and its check value 0x31C3, high byte first.
        {"CRC-16/XMODEM", HighFirst, "31 32 33 34 35 36 37 38 39 31 C3", "31 32 33 34 35 36 37 38 39 31 C3",
         ReplyCrc::Good},
        {"CRC-16/XMODEM", HighFirst, "31 32 33 34 35 36 37 38 39 31 C3", "31 32 33 34 35 36 37 38 39 C3 31",
         ReplyCrc::Bad},
        {"CRC-16/XMODEM", LowFirst, "31 32 33 34 35 36 37 38 39 C3 31", "31 32 33 34 35 36 37 38 39 C3 31",
         ReplyCrc::Good},
        // A Modbus frame is no XMODEM frame: its replies go unchecked.
        {"CRC-16/XMODEM", HighFirst, "01 03 00 00 00 01 84 0A", "01 03 02 12 34 00 00", ReplyCrc::NotChecked},
        // CRC-32 ("123456789": 0xCBF43926): four bytes, so a reply of four is not checked.
        {"CRC-32", HighFirst, "31 32 33 34 35 36 37 38 39 CB F4 39 26", "01 02 03 04", ReplyCrc::NotChecked},
        {"CRC-32", HighFirst, "31 32 33 34 35 36 37 38 39 CB F4 39 26", "01 02 03 04 05", ReplyCrc::Bad},
        // One-byte checks: XOR of "AB" is 0x03.
        {"XOR-8", HighFirst, "41 42 03", "41 42 03", ReplyCrc::Good},
        {"XOR-8", HighFirst, "41 42 03", "41 42 04", ReplyCrc::Bad},
        {"XOR-8", HighFirst, "41 42 03", "03", ReplyCrc::NotChecked},
        // The default is the one "CRC校验" always appended.
        {"CRC-16/MODBUS", LowFirst, "01 03 00 00 00 01 84 0A", "01 03 02 12 34 B5 33", ReplyCrc::Good},
    };
    for (const Case& c : cases) {
        const msgtext::Checksum* checksum = msgtext::FindChecksum(c.checksum);
        ASSERT_NE(checksum, nullptr) << c.checksum;
        const Bytes frame = HexBytes(c.frame);
        const Bytes reply = HexBytes(c.reply);
        EXPECT_EQ(
            msgtext::CheckReplyChecksum(frame.data(), frame.size(), reply.data(), reply.size(), *checksum, c.order),
            c.result)
            << c.checksum << ": " << c.frame << " / " << c.reply;
    }
}

}  // namespace
