/*
 * Table tests for the text helpers: version text, splitting on a set of delimiters, atoi-like
 * parsing, IPv4 addresses as text in both byte orders, and zero-padded time stamps. Each case
 * calls a helper directly and compares its result.
 */
#include "msgtext/Utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgtext {
namespace {

using Pieces = std::vector<std::string>;

TEST(VersionText, FromTheBuildAndWithout) {
    // Index 0 joins the first three fields with dots, and indexes 1 to 3 give one field each; with
    // nullopt the fields read 1, 0 and 0.
    EXPECT_EQ(VersionText(0), "1.4.0");
    EXPECT_EQ(VersionText(1), "1");
    EXPECT_EQ(VersionText(2), "4");
    EXPECT_EQ(VersionText(3), "0");

    EXPECT_EQ(VersionText(0, std::nullopt), "1.0.0");
    EXPECT_EQ(VersionText(1, std::nullopt), "1");
    EXPECT_EQ(VersionText(2, std::nullopt), "0");
    EXPECT_EQ(VersionText(3, std::nullopt), "0");

    const ProductVersion other{65535, 10, 7, 3};
    // The fourth field never shows in index 0's text, and an index outside 0 to 3 gives empty
    // text.
    EXPECT_EQ(VersionText(0, other), "65535.10.7");
    EXPECT_EQ(VersionText(4, other), "");
    EXPECT_EQ(VersionText(-1, other), "");
}

struct SplitCase {
    std::string text;
    std::string delimiters;
    Pieces pieces;
};

TEST(SplitText, Table) {
    // Empty pieces are dropped, so leading, trailing and doubled delimiters leave nothing behind.
    // Each character of delimiters splits on its own, and an empty delimiter set returns the whole
    // text.
    const SplitCase cases[] = {
        {"192.168.1.181:11000", ":", {"192.168.1.181", "11000"}},
        {"a::b", ":", {"a", "b"}},
        {"::a:b::", ":", {"a", "b"}},
        {"", ":", {}},
        {"::", ":", {}},
        {"abc", "", {"abc"}},
        {"COM1:9600:无校验:8:1", ":", {"COM1", "9600", "无校验", "8", "1"}},
        {"a.b:c", ".:", {"a", "b", "c"}},
        // A multi-byte delimiter matches its whole character only: 验 ends
        // in the same byte as ， and must not be cut there.
        {"甲，乙，，丙", "，", {"甲", "乙", "丙"}},
        {"无校验", "，", {"无校验"}},
    };
    for (const SplitCase& c : cases) {
        // Seeded so that each case checks that SplitText clears its output first.
        Pieces pieces{"stale"};
        SplitText(c.text, c.delimiters, pieces);
        EXPECT_EQ(pieces, c.pieces) << "text \"" << c.text << "\" at \"" << c.delimiters << "\"";
    }
}

TEST(TextToInt, ReadsLikeAtoi) {
    // Leading whitespace and one sign are taken, then digits are read up to the first other
    // character; with no digits the result is 0.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"", 0},    {"x", 0},     {"  42", 42}, {"\t-7z", -7}, {"+15", 15},
        {"- 1", 0}, {"0012", 12}, {"300", 300}, {"9x9", 9},    {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(TextToInt(text), value) << text;
}

TEST(IpText, ToText) {
    EXPECT_EQ(IpToText(0), "0.0.0.0");
    // The lowest byte is printed first: 0xB501A8C0 has the low byte 0xC0, which is 192.
    EXPECT_EQ(IpToText(0xB501A8C0u), "192.168.1.181");
    EXPECT_EQ(IpToText(0xFFFFFFFFu), "255.255.255.255");
}

// The address control's number: its first field is the most significant byte.
TEST(IpText, HostOrderPutsTheMostSignificantByteFirst) {
    EXPECT_EQ(msgtext::HostOrderIpText(0x7F000001), "127.0.0.1");
    EXPECT_EQ(msgtext::HostOrderIpText(0xC0A801B5), "192.168.1.181");
    EXPECT_EQ(msgtext::HostOrderIpText(0), "0.0.0.0");
    EXPECT_EQ(msgtext::HostOrderIpText(0xFFFFFFFF), "255.255.255.255");
}

TEST(IpText, FromText) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    // Each field is read like TextToInt and kept to its low byte, so 300 gives 0x2C and -1 gives
    // 0xFF. Empty fields are skipped, and any count other than four fields fails.
    const Case cases[] = {
        {"192.168.1.181", true, 0xB501A8C0u},
        {"1.2.3.x", true, 0x00030201u},
        {"300.0.0.1", true, 0x0100002Cu},
        {"1..2.3.4", true, 0x04030201u},
        {"-1.0.0.0", true, 0x000000FFu},
        {" 10. 0.0.1", true, 0x0100000Au},
        {"192.168.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"", false, 0},
        {"....", false, 0},
    };
    for (const Case& c : cases) {
        // The sentinel must survive a failed parse, showing that TextToIp writes value only on
        // success.
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(TextToIp(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 0xDEADBEEF) << c.text;
    }
}

TEST(IpText, RoundTripOfPlainNumbers) {
    for (const char* text : {"0.0.0.0", "127.0.0.1", "10.255.0.99", "255.255.255.255"}) {
        std::uint32_t value = 0;
        ASSERT_TRUE(TextToIp(text, value)) << text;
        EXPECT_EQ(IpToText(value), text);
    }
}

TEST(TimeStampText, PadsEveryField) {
    // The year has four digits, month to second two digits each, and milliseconds three, all
    // zero-padded.
    EXPECT_EQ(TimeStampText(platform::LocalTime{2010, 5, 1, 9, 3, 7, 45}), "2010/05/01 09:03:07 (045)");
    EXPECT_EQ(TimeStampText(platform::LocalTime{2026, 12, 31, 23, 59, 59, 5}), "2026/12/31 23:59:59 (005)");
    EXPECT_EQ(TimeStampText(platform::LocalTime{999, 1, 2, 0, 0, 0, 0}), "0999/01/02 00:00:00 (000)");
}

TEST(TimeStampText, CurrentTimeHasTheShape) {
    const std::string text = TimeStampText();
    ASSERT_EQ(text.size(), 25u) << text;
    const std::string shape = "dddd/dd/dd dd:dd:dd (ddd)";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd')
            EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
        else
            EXPECT_EQ(text[i], shape[i]) << text;
    }
    // A year of 2020 or later shows that the text came from the clock, not from zeroed fields.
    EXPECT_GE(std::stoi(text.substr(0, 4)), 2020) << text;
}

}  // namespace
}  // namespace msgtext
