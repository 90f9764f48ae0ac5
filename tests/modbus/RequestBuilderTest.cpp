/*
 * Tests the Modbus request builder three ways: a pymodbus script run on the same fields must give
 * the same bytes, the framing rules and the request decoder must read each built frame back as the
 * fields it came from, and bad fields must be refused with a set error kind and an exact message
 * in either language. EncoderCases gives one shared list of fields to the first two tests, each
 * buildable function once as RTU and again as TCP. The 32-bit split and join helpers are checked
 * by round trip and by the decoder's description of a written pair.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbus/Decoder.h"
#include "modbus/Framing.h"
#include "modbus/Registers.h"
#include "modbus/RequestBuilder.h"
#include "support/HexBytes.h"
#include "support/ReferenceScript.h"

namespace {

using modbus::BuildError;
using modbus::Framing;
using modbus::Language;
using modbus::RequestFields;
using modbus::WordOrder;
using Bytes = std::vector<std::uint8_t>;
using testsupport::HexBytes;

constexpr Framing kRtu = Framing::Rtu;
constexpr Framing kTcp = Framing::Tcp;

// n copies of one value, used to go one past a value-count limit, such as 1969 coils, 124
// registers or 122 values for 0x17.
std::vector<std::int64_t> Repeat(std::size_t n, std::int64_t value) { return std::vector<std::int64_t>(n, value); }

std::vector<std::int64_t> Ramp(std::size_t n, std::int64_t step) {
    std::vector<std::int64_t> values;
    // Each value is i times step, reduced mod 65536 so it stays a valid unsigned register; for
    // Ramp(123, 4099), i = 16 gives 65584, which becomes 48.
    for (std::size_t i = 0; i < n; ++i) values.push_back(static_cast<std::int64_t>(i) * step % 65536);
    return values;
}

// A request as the line the pymodbus script reads.
std::string ScriptLine(const RequestFields& f) {
    // Fields go in the order the script parses them: framing word, transaction id, unit, function,
    // address, count, write address, then the values joined by commas, or "-" when there are none,
    // so a line always has eight space-separated parts.
    std::string values;
    for (const std::int64_t v : f.values) values += (values.empty() ? "" : ",") + std::to_string(v);
    return std::string(f.framing == kRtu ? "rtu" : "tcp") + " " + std::to_string(f.transactionId) + " " +
        std::to_string(f.unit) + " " + std::to_string(f.function) + " " + std::to_string(f.address) + " " +
        std::to_string(f.count) + " " + std::to_string(f.writeAddress) + " " + (values.empty() ? "-" : values);
}

// RequestText puts a space after every byte, as the expected "... 84 0A " shows, so spaces are
// stripped from ours before it is compared with the script's lines.
std::string WithoutSpaces(const std::string& hex) {
    std::string out;
    for (const char c : hex) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// Every function, RTU and TCP, at the ends of its ranges too.
std::vector<RequestFields> EncoderCases() {
    // Each largest case ends on address 65535: 63536 + 2000 - 1 for coil reads, 65411 + 125 - 1
    // for registers, 63568 + 1968 - 1 for coil writes, 65413 + 123 - 1 for register writes, and
    // 65415 + 121 - 1 on the write side of 0x17.
    std::vector<RequestFields> cases = {
        {.unit = 1, .function = 0x03, .address = 0, .count = 1},
        {.unit = 17, .function = 0x01, .address = 19, .count = 37},
        {.unit = 17, .function = 0x02, .address = 196, .count = 22},
        {.unit = 17, .function = 0x04, .address = 8, .count = 1},
        {.unit = 17, .function = 0x05, .address = 172, .values = {1}},
        {.unit = 17, .function = 0x05, .address = 172, .values = {0}},
        {.unit = 17, .function = 0x05, .address = 172, .values = {0xFF00}},
        {.unit = 17, .function = 0x06, .address = 1, .values = {3}},
        {.unit = 17, .function = 0x0F, .address = 19, .values = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0}},
        {.unit = 17, .function = 0x0F, .address = 0, .values = {1, 1, 1, 1, 1, 1, 1, 1}},
        {.unit = 17, .function = 0x10, .address = 1, .values = {10, 258}},
        {.unit = 17, .function = 0x17, .address = 3, .count = 6, .writeAddress = 14, .values = {255, 255, 255}},
        // The largest of each, and the last addresses.
        {.unit = 247, .function = 0x01, .address = 63536, .count = 2000},
        {.unit = 247, .function = 0x02, .address = 0, .count = 2000},
        {.unit = 247, .function = 0x03, .address = 65411, .count = 125},
        {.unit = 247, .function = 0x04, .address = 65535, .count = 1},
        {.unit = 1, .function = 0x06, .address = 65535, .values = {65535}},
        {.unit = 0, .function = 0x06, .address = 0, .values = {0}},  // broadcast
        {.unit = 1, .function = 0x0F, .address = 63568, .values = Ramp(1968, 1)},
        {.unit = 1, .function = 0x10, .address = 65413, .values = Ramp(123, 4099)},
        {.unit = 1, .function = 0x17, .address = 65411, .count = 125, .writeAddress = 65415, .values = Ramp(121, 517)},
    };
    // Ramp gives any number, but function 0x0F takes only 0 or 1, so coil values are cut to their
    // lowest bit; the function test in the inner loop's condition ends that loop at once for any
    // other function.
    for (auto& c : cases) {
        for (std::size_t i = 0; i < c.values.size() && c.function == 0x0F; ++i) c.values[i] %= 2;
    }
    // The size is taken before the loop because the loop appends to cases; looping to cases.size()
    // would keep reaching the copies it had just added.
    const std::size_t rtuCases = cases.size();
    for (std::size_t i = 0; i < rtuCases; ++i) {
        RequestFields tcp = cases[i];
        tcp.framing = kTcp;
        // Multiplying by 4111 spreads the ids over the 16-bit range: case 1 gets 4111, and case 16
        // gets 65776 mod 65536 = 240.
        tcp.transactionId = static_cast<std::int64_t>(i * 4111 % 65536);
        cases.push_back(tcp);
    }
    // TCP-only edges: unit 255 is accepted here although RTU units stop at 247, and 65535 is the
    // highest transaction id.
    cases.push_back({.framing = kTcp, .transactionId = 65535, .unit = 255, .function = 0x03, .count = 2});
    cases.push_back({.framing = kTcp, .transactionId = 0, .unit = 0, .function = 0x10, .values = {1}});
    return cases;
}

TEST(ModbusRequestBuilder, EqualsWhatPymodbusEncodes) {
    const std::vector<RequestFields> cases = EncoderCases();
    std::vector<std::string> lines;
    for (const RequestFields& f : cases) lines.push_back(ScriptLine(f));
    // The script answers one line per input line in the same order, which the size check relies on
    // to pair expected[i] with cases[i].
    const std::vector<std::string> expected =
        testsupport::RunReferenceScript(OVELIN_SOURCE_DIR "/tests/modbus/pymodbus-encode.py", lines);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const modbus::BuiltRequest built = modbus::BuildRequest(cases[i]);
        // On success the error is None and the message is empty; on failure the builder's own
        // message is printed.
        ASSERT_EQ(built.error, BuildError::None) << lines[i] << ": " << built.message;
        EXPECT_TRUE(built.message.empty());
        EXPECT_EQ(WithoutSpaces(modbus::RequestText(built.bytes)), expected[i]) << lines[i];
    }
}

// What the builder makes, the framing rules and the decoder take as the
// request it is, with the fields it was made from.
TEST(ModbusRequestBuilder, BuiltRequestsDecodeToTheirFields) {
    for (const RequestFields& f : EncoderCases()) {
        const std::string line = ScriptLine(f);
        const modbus::BuiltRequest built = modbus::BuildRequest(f);
        ASSERT_EQ(built.error, BuildError::None) << line;
        // An RTU frame must pass RtuRequestOf, which checks the CRC and the function's length; a
        // TCP frame must be one complete MBAP frame that takes up every built byte.
        if (f.framing == kRtu) {
            EXPECT_TRUE(modbus::RtuRequestOf(built.bytes)) << line;
        } else {
            EXPECT_EQ(modbus::MbapFrameProgress(built.bytes),
                      (modbus::FrameProgress{modbus::FrameEnd::Complete, built.bytes.size()}))
                << line;
        }
        const modbus::DecodedFrame d = modbus::DecodeRequest(f.framing, built.bytes);
        EXPECT_EQ(d.length, modbus::LengthFault::None) << line;
        EXPECT_FALSE(d.crcWrong || d.mbapLengthWrong || d.protocolIdNotZero || d.countLimit || d.writeCountLimit)
            << line;
        EXPECT_EQ(d.unit, f.unit) << line;
        EXPECT_EQ(d.function, f.function) << line;
        EXPECT_EQ(d.address, f.address) << line;
        // Only TCP frames carry a transaction id, so RTU decodes are not compared on it.
        if (f.framing == kTcp) {
            EXPECT_EQ(d.transactionId, f.transactionId) << line;
        }
    }
}

TEST(ModbusRequestBuilder, FramesAndText) {
    const modbus::BuiltRequest read = modbus::BuildRequest({.unit = 1, .function = 0x03, .address = 0, .count = 1});
    EXPECT_EQ(read.bytes, HexBytes("01 03 00 00 00 01 84 0A"));
    // As the message box tidies it, so that tidying it again changes nothing.
    EXPECT_EQ(modbus::RequestText(read.bytes), "01 03 00 00 00 01 84 0A ");

    const modbus::BuiltRequest tcp = modbus::BuildRequest(
        {.framing = kTcp, .transactionId = 0x1234, .unit = 1, .function = 0x03, .address = 0, .count = 1});
    // MBAP header: transaction 0x1234, protocol 0, and length 6 for the unit byte plus five PDU
    // bytes; a TCP frame has no CRC.
    EXPECT_EQ(tcp.bytes, HexBytes("12 34 00 00 00 06 01 03 00 00 00 01"));

    // A negative register goes as its two's complement.
    const modbus::BuiltRequest negative =
        modbus::BuildRequest({.framing = kTcp, .unit = 1, .function = 0x10, .address = 0, .values = {-1, -32768}});
    // Length 0x0B = 11: unit, function, two address bytes, two quantity bytes, the byte count and
    // four value bytes; -1 is sent as FF FF and -32768 as 80 00.
    EXPECT_EQ(negative.bytes, HexBytes("00 00 00 00 00 0B 01 10 00 00 00 02 04 FF FF 80 00"));
}

TEST(ModbusRequestBuilder, ThirtyTwoBitValuesInEitherWordOrder) {
    // 1.0 is 0x3F800000; ABCD puts its high word first and CDAB swaps the two words.
    EXPECT_EQ(modbus::SplitFloat(1.0F, WordOrder::ABCD), (std::array<std::uint16_t, 2>{0x3F80, 0x0000}));
    EXPECT_EQ(modbus::SplitFloat(1.0F, WordOrder::CDAB), (std::array<std::uint16_t, 2>{0x0000, 0x3F80}));
    EXPECT_EQ(modbus::SplitFloat(-2.5F, WordOrder::ABCD), (std::array<std::uint16_t, 2>{0xC020, 0x0000}));
    EXPECT_EQ(modbus::SplitUint32(0x12345678, WordOrder::ABCD), (std::array<std::uint16_t, 2>{0x1234, 0x5678}));
    EXPECT_EQ(modbus::SplitUint32(0x12345678, WordOrder::CDAB), (std::array<std::uint16_t, 2>{0x5678, 0x1234}));
    for (const WordOrder order : {WordOrder::ABCD, WordOrder::CDAB}) {
        const auto words = modbus::SplitFloat(3.1415927F, order);
        EXPECT_EQ(modbus::JoinFloat(words[0], words[1], order), 3.1415927F);
        const auto split = modbus::SplitUint32(0xDEADBEEF, order);
        EXPECT_EQ(modbus::JoinUint32(split[0], split[1], order), 0xDEADBEEFU);
    }

    // The split registers written, the write request read back in words.
    const auto pi = modbus::SplitFloat(3.1415927F, WordOrder::CDAB);
    // In CDAB the low word 0x0FDB goes to register 100 and the high word 0x4049 to register 101;
    // the description must list both registers and join them back into the float and its 32-bit
    // integer 0x40490FDB.
    const modbus::BuiltRequest built =
        modbus::BuildRequest({.unit = 1, .function = 0x10, .address = 100, .values = {pi[0], pi[1]}});
    ASSERT_EQ(built.error, BuildError::None);
    const std::string line = modbus::DescribeFrame(modbus::DecodeRequest(kRtu, built.bytes));
    EXPECT_NE(line.find("100=0x0FDB(4059) 101=0x4049(16457)"), std::string::npos) << line;
    EXPECT_NE(line.find("CDAB 浮点 3.1415927 整数 0x40490FDB(1078530011)"), std::string::npos) << line;
}

// Each refused request must give its error kind, the default-language message exactly, and no
// bytes. Units stop at 247 over RTU but at 255 over TCP. Address 65535 with two items would reach
// 65536, so it is PastLastItem. 0x16 is refused even though RtuRequestOf accepts its request,
// because the builder makes only the nine functions its message lists.
TEST(ModbusRequestBuilder, RangesAreCheckedWithClearTexts) {
    struct Case {
        RequestFields fields;
        BuildError error;
        const char* message;
    };
    const Case cases[] = {
        {{.function = 0x41}, BuildError::Function, "功能码 0x41 不能生成请求，可用 01 02 03 04 05 06 0F 10 17"},
        {{.function = 0x16}, BuildError::Function, "功能码 0x16 不能生成请求，可用 01 02 03 04 05 06 0F 10 17"},
        {{.unit = 248}, BuildError::Unit, "单元须在 0 到 247 之间，现为 248"},
        {{.unit = -1}, BuildError::Unit, "单元须在 0 到 247 之间，现为 -1"},
        {{.framing = kTcp, .unit = 256}, BuildError::Unit, "单元须在 0 到 255 之间，现为 256"},
        {{.framing = kTcp, .transactionId = 65536},
         BuildError::TransactionId,
         "事务号须在 0 到 65535 之间，现为 65536"},
        {{.framing = kTcp, .transactionId = -1}, BuildError::TransactionId, "事务号须在 0 到 65535 之间，现为 -1"},
        {{.address = -1}, BuildError::Address, "地址须在 0 到 65535 之间，现为 -1"},
        {{.address = 65536}, BuildError::Address, "地址须在 0 到 65535 之间，现为 65536"},
        {{.function = 0x03, .count = 0}, BuildError::Count, "读保持寄存器：数量须在 1 到 125 之间，现为 0"},
        {{.function = 0x03, .count = 126}, BuildError::Count, "读保持寄存器：数量须在 1 到 125 之间，现为 126"},
        {{.function = 0x04, .count = 126}, BuildError::Count, "读输入寄存器：数量须在 1 到 125 之间，现为 126"},
        {{.function = 0x01, .count = 2001}, BuildError::Count, "读线圈：数量须在 1 到 2000 之间，现为 2001"},
        {{.function = 0x02, .count = 2001}, BuildError::Count, "读离散输入：数量须在 1 到 2000 之间，现为 2001"},
        {{.function = 0x03, .address = 65535, .count = 2},
         BuildError::PastLastItem,
         "地址 65535 起的 2 项超出地址 65535"},
        {{.function = 0x05, .values = {}}, BuildError::ValueCount, "写单个线圈须有 1 个值，现有 0 个"},
        {{.function = 0x05, .values = {2}}, BuildError::Value, "值 2 须为 0、1 或 0xFF00"},
        {{.function = 0x06, .values = {1, 2}}, BuildError::ValueCount, "写单个寄存器须有 1 个值，现有 2 个"},
        {{.function = 0x06, .values = {65536}}, BuildError::Value, "第 1 个值 65536 不在 -32768 到 65535 之间"},
        {{.function = 0x06, .values = {-32769}}, BuildError::Value, "第 1 个值 -32769 不在 -32768 到 65535 之间"},
        {{.function = 0x0F, .values = Repeat(1969, 1)},
         BuildError::ValueCount,
         "写多个线圈须有 1 到 1968 个值，现有 1969 个"},
        {{.function = 0x0F, .values = {1, 2}}, BuildError::Value, "第 2 个值 2 须为 0 或 1"},
        {{.function = 0x0F, .address = 65535, .values = {1, 0}},
         BuildError::PastLastItem,
         "地址 65535 起的 2 项超出地址 65535"},
        {{.function = 0x10, .values = {}}, BuildError::ValueCount, "写多个寄存器须有 1 到 123 个值，现有 0 个"},
        {{.function = 0x10, .values = Repeat(124, 0)},
         BuildError::ValueCount,
         "写多个寄存器须有 1 到 123 个值，现有 124 个"},
        {{.function = 0x10, .values = {0, 70000}}, BuildError::Value, "第 2 个值 70000 不在 -32768 到 65535 之间"},
        {{.function = 0x17, .count = 126, .values = {1}},
         BuildError::Count,
         "读写多个寄存器：数量须在 1 到 125 之间，现为 126"},
        {{.function = 0x17, .values = Repeat(122, 0)},
         BuildError::ValueCount,
         "读写多个寄存器须有 1 到 121 个值，现有 122 个"},
        {{.function = 0x17, .writeAddress = 65536, .values = {1}},
         BuildError::Address,
         "写地址须在 0 到 65535 之间，现为 65536"},
        {{.function = 0x17, .writeAddress = 65535, .values = {1, 2}},
         BuildError::PastLastItem,
         "地址 65535 起的 2 项超出地址 65535"},
    };
    for (const Case& c : cases) {
        const modbus::BuiltRequest built = modbus::BuildRequest(c.fields);
        EXPECT_EQ(built.error, c.error) << c.message;
        EXPECT_EQ(built.message, c.message);
        // No partial frame is left behind on any error.
        EXPECT_TRUE(built.bytes.empty()) << c.message;
    }

    // Language::English runs the same checks with English wording; value messages number the
    // values from 1, as "value 2 (70000)" shows.
    const std::pair<RequestFields, const char*> english[] = {
        {{.function = 0x41}, "function 0x41 cannot be built; use 01 02 03 04 05 06 0F 10 17"},
        {{.unit = 248}, "unit must be 0 to 247, not 248"},
        {{.function = 0x03, .count = 126}, "Read Holding Registers: count must be 1 to 125, not 126"},
        {{.function = 0x10, .values = {}}, "Write Multiple Registers takes 1 to 123 values, not 0"},
        {{.function = 0x06, .values = {}}, "Write Single Register takes one value, not 0"},
        {{.function = 0x05, .values = {7}}, "value 7 must be 0, 1 or 0xFF00"},
        {{.function = 0x10, .values = {0, 70000}}, "value 2 (70000) is not within -32768 to 65535"},
        {{.function = 0x0F, .values = {3}}, "value 1 (3) must be 0 or 1"},
        {{.function = 0x03, .address = 65535, .count = 2}, "address 65535 and 2 items reach past 65535"},
        {{.function = 0x17, .writeAddress = -5, .values = {1}}, "write address must be 0 to 65535, not -5"},
    };
    for (const auto& [fields, message] : english) {
        EXPECT_EQ(modbus::BuildRequest(fields, Language::English).message, message);
    }
}

}  // namespace
