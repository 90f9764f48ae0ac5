/*
 * Tests the hex-text codec used to build frames to send. ParseHexText turns typed text into bytes
 * in a caller's buffer and reports an error, a length and the offending pair. On entry it zeroes
 * the whole buffer. WarningText words that result for the user. TidyText writes bytes back as
 * canonical hex. Crc16Modbus, Crc16Text, Bcc and BccText compute and print the check values that
 * can be appended to a frame.
 */
#include "msgtext/MessageCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace msgtext {
namespace {

// Copies n bytes from data so that a whole raw buffer can be compared with EXPECT_EQ.
std::vector<std::uint8_t> Bytes(const std::uint8_t* data, std::size_t n) {
    return std::vector<std::uint8_t>(data, data + n);
}

// On success, error is None and bytes is the result. On BadPair, bytes is what was converted
// before the bad pair, and badPair is the text reported.
struct ParseCase {
    const char* name;
    std::string text;
    ParseError error;
    std::vector<std::uint8_t> bytes;  // on success: the result; on BadPair: buffer prefix
    std::string badPair;
};

// GoogleTest uses this to show a failing parameter by its name instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTable : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseTable, ConvertsOrRefuses) {
    const ParseCase& c = GetParam();
    // Start from garbage so the zeroing on entry is observable.
    std::array<std::uint8_t, 16> buffer;
    buffer.fill(0xA5);
    const ParseResult r = ParseHexText(c.text, buffer.data(), buffer.size());
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.badPair, c.badPair);
    // On every error, the length reported is zero.
    if (c.error == ParseError::None)
        EXPECT_EQ(r.length, c.bytes.size());
    else
        EXPECT_EQ(r.length, 0u);
    // The buffer holds the converted bytes, then zeros up to its end.
    std::vector<std::uint8_t> expected = c.bytes;
    // Padding with zeros makes the check cover both the converted bytes and the zeroing of the
    // rest. A BadPair case thus proves the earlier bytes stay written.
    expected.resize(buffer.size(), 0);
    EXPECT_EQ(Bytes(buffer.data(), buffer.size()), expected);
}

// Spaces are removed first, then the rest is taken two characters at a time. Each pair reads like
// a signed hex number, so "-1" gives 0xFF and "-f" gives -15, stored as 0xF1. A pair holding only
// a 0x prefix or a sign is refused. On BadPair the reported text is widened to the whole UTF-8
// characters the pair falls in.
INSTANTIATE_TEST_SUITE_P(
    PairRule, ParseTable,
    ::testing::Values(ParseCase{"Empty", "", ParseError::None, {}, ""},
                      ParseCase{"OnlySpaces", "     ", ParseError::None, {}, ""},
                      ParseCase{"Plain", "01 03 00 00 00 01", ParseError::None, {1, 3, 0, 0, 0, 1}, ""},
                      ParseCase{"SpacesInsidePairs", " 0 1 0 2 ", ParseError::None, {0x01, 0x02}, ""},
                      ParseCase{"MixedCase", "0a0B 0c ff", ParseError::None, {0x0A, 0x0B, 0x0C, 0xFF}, ""},
                      ParseCase{"DigitThenOther", "1Z", ParseError::None, {0x01}, ""},
                      ParseCase{"DigitThenTab", "7\t", ParseError::None, {0x07}, ""},
                      ParseCase{"Minus", "-1", ParseError::None, {0xFF}, ""},
                      ParseCase{"MinusZero", "-0", ParseError::None, {0x00}, ""},
                      ParseCase{"MinusF", "-f", ParseError::None, {0xF1}, ""},
                      ParseCase{"Plus", "+A", ParseError::None, {0x0A}, ""},
                      ParseCase{"WhiteThenDigit", "\tA\n1\r2\v3\f4", ParseError::None, {0x0A, 1, 2, 3, 4}, ""},
                      ParseCase{"XAfterNonZeroDigit", "1x", ParseError::None, {0x01}, ""},
                      ParseCase{"Odd", "123", ParseError::OddLength, {}, ""},
                      ParseCase{"OddAfterSpacesRemoved", "12 3 ", ParseError::OddLength, {}, ""},
                      ParseCase{"BadPairUpper", "01G1", ParseError::BadPair, {0x01}, "G1"},
                      ParseCase{"BadPairKeepsUserCase", "01g1", ParseError::BadPair, {0x01}, "g1"},
                      ParseCase{"ZeroX", "0x", ParseError::BadPair, {}, "0x"},
                      ParseCase{"ZeroXUpper", "100X", ParseError::BadPair, {0x10}, "0X"},
                      ParseCase{"SignThenNonDigit", "-Z", ParseError::BadPair, {}, "-Z"},
                      ParseCase{"SignThenSign", "+-", ParseError::BadPair, {}, "+-"},
                      ParseCase{"WhiteThenSign", "\t-", ParseError::BadPair, {}, "\t-"},
                      ParseCase{"CrLfBetweenLines", "01\r\n02", ParseError::BadPair, {0x01}, "\r\n"},
                      ParseCase{"NulByte",
                                std::string("\0"
                                            "1",
                                            2),
                                ParseError::BadPair,
                                {},
                                std::string("\0"
                                            "1",
                                            2)},
                      // A two-byte UTF-8 character lands on one pair and is named whole.
                      ParseCase{"TwoByteCharacter", "01é", ParseError::BadPair, {0x01}, "é"},
                      // A three-byte character puts its bytes across pairs; the
                      // warning names the whole character the pair falls in.
                      ParseCase{"ThreeByteCharacter", "中1", ParseError::BadPair, {}, "中"},
                      ParseCase{"SecondPairInsideACharacter", "0中文1", ParseError::BadPair, {0x00}, "中"},
                      ParseCase{"PairAcrossTwoCharacters", "1é中", ParseError::BadPair, {0x01}, "é中"},
                      ParseCase{"FourByteCharacter", "\xF0\x9F\x98\x80", ParseError::BadPair, {}, "\xF0\x9F\x98\x80"},
                      // Bytes of no whole character are named as they stand,
                      // without a look past the text.
                      ParseCase{"CutOffCharacter", "\xE4\xB8", ParseError::BadPair, {}, "\xE4\xB8"},
                      ParseCase{"StrayContinuations", "01\xB8\xAD", ParseError::BadPair, {0x01}, "\xB8\xAD"},
                      ParseCase{"LeadWithoutContinuation", "\xE4\x41\x42\x43", ParseError::BadPair, {}, "\xE4\x41"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// 32 bytes of 0xEE on each side of an 8-byte buffer catch any write outside it.
TEST(ParseHexText, TooLongWritesNothingPastTheBuffer) {
    // The buffer sits between two guard zones that must stay untouched.
    constexpr std::size_t kGuard = 32;
    constexpr std::size_t kCapacity = 8;
    std::array<std::uint8_t, kGuard + kCapacity + kGuard> memory;
    memory.fill(0xEE);
    std::uint8_t* buffer = memory.data() + kGuard;

    const std::string fits = "01 02 03 04 05 06 07 08";
    ParseResult r = ParseHexText(fits, buffer, kCapacity);
    EXPECT_EQ(r.error, ParseError::None);
    EXPECT_EQ(r.length, kCapacity);

    // Nine pairs for eight places. The call must fail and leave the buffer zeroed, with nothing
    // written past its end.
    r = ParseHexText(fits + " 09", buffer, kCapacity);
    EXPECT_EQ(r.error, ParseError::TooLong);
    EXPECT_EQ(r.length, 0u);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        const bool inside = i >= kGuard && i < kGuard + kCapacity;
        // Inside the buffer every byte is 0x00: the fitting result is wiped as well as never
        // extended.
        EXPECT_EQ(memory[i], inside ? 0x00 : 0xEE) << "at offset " << i;
    }
}

// Exactly kSendBufferSize pairs fit, with the last byte filled. One pair more is TooLong, and the
// buffer comes back zeroed from its first byte.
TEST(ParseHexText, FullSendBuffer) {
    std::string text;
    for (std::size_t i = 0; i < kSendBufferSize; ++i) text += "A5";
    std::vector<std::uint8_t> buffer(kSendBufferSize);
    ParseResult r = ParseHexText(text, buffer.data(), buffer.size());
    EXPECT_EQ(r.error, ParseError::None);
    EXPECT_EQ(r.length, kSendBufferSize);
    EXPECT_EQ(buffer.back(), 0xA5);

    r = ParseHexText(text + "00", buffer.data(), buffer.size());
    EXPECT_EQ(r.error, ParseError::TooLong);
    EXPECT_EQ(buffer.front(), 0x00);
}

// An empty ParseResult (None) has no warning. BadPair quotes the pair as given, control characters
// included.
TEST(WarningText, NamesTheProblem) {
    EXPECT_EQ(WarningText(ParseResult{}), "");
    EXPECT_EQ(WarningText(ParseResult{ParseError::OddLength, 0, ""}), "数据长度应为偶数个");
    EXPECT_EQ(WarningText(ParseResult{ParseError::BadPair, 0, "G1"}), "数据\"G1\"不识别");
    // The line break stays in the text so the box shows it.
    EXPECT_EQ(WarningText(ParseResult{ParseError::BadPair, 0, "\r\n"}), "数据\"\r\n\"不识别");
    const std::string tooLong = WarningText(ParseResult{ParseError::TooLong, 0, ""});
    // Only checks that the size limit is named in the text.
    EXPECT_NE(tooLong.find("64000"), std::string::npos) << tooLong;
}

TEST(TidyText, TwoUpperCaseDigitsAndASpaceEach) {
    std::uint8_t buffer[8];
    const ParseResult r = ParseHexText("0a0B 0c", buffer, sizeof buffer);
    ASSERT_EQ(r.error, ParseError::None);
    // Each byte becomes two upper-case digits and a space, so the text ends in a space. Zero bytes
    // give an empty string.
    EXPECT_EQ(TidyText(buffer, r.length), "0A 0B 0C ");
    EXPECT_EQ(TidyText(buffer, 0), "");
    const std::uint8_t edges[] = {0x00, 0x0F, 0xF0, 0xFF};
    EXPECT_EQ(TidyText(edges, sizeof edges), "00 0F F0 FF ");
}

TEST(CheckValues, Crc16Modbus) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x4B37 is the CRC-16/MODBUS check value of "123456789". Crc16Text prints the low byte first,
    // "374B", in the order the bytes go on the wire.
    EXPECT_EQ(Crc16Modbus(digits, sizeof digits), 0x4B37);
    EXPECT_EQ(Crc16Text(Crc16Modbus(digits, sizeof digits)), "374B");

    const std::uint8_t readHolding[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(Crc16Text(Crc16Modbus(readHolding, sizeof readHolding)), "840A");
    // A reply frame followed by its own CRC checks to zero.
    const std::uint8_t reply[] = {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};
    // The CRC's low byte B5 then high byte 33, fed through again, leave a residue of zero.
    EXPECT_EQ(Crc16Modbus(reply, sizeof reply), 0x0000);

    // With no data, the result is the initial value 0xFFFF.
    EXPECT_EQ(Crc16Text(Crc16Modbus(nullptr, 0)), "FFFF");
}

TEST(CheckValues, Crc16MatchesBitwiseOverTheWholeBuffer) {
    // A whole send buffer of pseudo-random bytes, compared against a bit-at-a-time reference.
    std::vector<std::uint8_t> data(kSendBufferSize);
    std::uint32_t x = 12345;
    for (auto& b : data) {
        // A fixed-seed linear congruential step makes the data the same on every run. Shifting
        // right by 16 takes the less regular upper bits.
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    // Reference: start at 0xFFFF, XOR in each byte, then shift right 8 times. Each time a 1 bit
    // falls out, XOR in the reflected polynomial 0xA001.
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    EXPECT_EQ(Crc16Modbus(data.data(), data.size()), crc);
}

TEST(CheckValues, Bcc) {
    const std::uint8_t data[] = {0x01, 0x02, 0x04};
    // The BCC is the XOR of all bytes: 01 ^ 02 ^ 04 = 07. With no data it is 00. BccText always
    // gives two upper-case digits.
    EXPECT_EQ(Bcc(data, sizeof data), 0x07);
    EXPECT_EQ(BccText(Bcc(data, sizeof data)), "07");
    EXPECT_EQ(BccText(Bcc(nullptr, 0)), "00");
    EXPECT_EQ(BccText(0xAB), "AB");
}

}  // namespace
}  // namespace msgtext
