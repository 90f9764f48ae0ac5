/*
 * Table-driven checks for the Modbus value text parser. ParseNumber reads one decimal or 0x-hex
 * integer into an optional int64. ParseValues splits a list into 16-bit words for the chosen value
 * kind and word order. It returns either those words or a message, in Chinese or English, that
 * names the first value it could not read. Each expectation prints its input text, so a failing
 * row can be found at once.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "modbus/ValueText.h"

namespace {

using modbus::Language;
using modbus::ParseNumber;
using modbus::ValueKind;
using modbus::WordOrder;
using Values = std::vector<std::int64_t>;

// Blanks around a number are allowed but not inside it. A leading minus is accepted and a plus is
// not. The int64 limits are the edges: one past the maximum gives nullopt rather than wrapping.
TEST(ModbusValueText, NumbersInDecimalOrHex) {
    const struct {
        std::string text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"17", 17},
        {" 0x11\t", 17},
        {"0XfF", 255},
        {"-5", -5},
        {"-0x8000", -32768},
        {"0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {"--5", std::nullopt},
        {"-+5", std::nullopt},
        {"+5", std::nullopt},
        {"12a", std::nullopt},
        {"0x1g", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
}

// Each 32-bit value or float becomes two words, high word first under ABCD and swapped under CDAB;
// 0x12345678 gives 0x1234, 0x5678 or the reverse. Int32 accepts signed and unsigned spellings
// alike, so -1 and 4294967295 give the same pair. A Word value out of 16-bit range still parses
// here.
TEST(ModbusValueText, ListsOfWordsThirtyTwoBitValuesAndFloats) {
    const struct {
        std::string text;
        ValueKind kind;
        WordOrder order;
        Values values;
    } cases[] = {
        {"1, 0x10 -5", ValueKind::Word, WordOrder::ABCD, {1, 16, -5}},
        {"70000", ValueKind::Word, WordOrder::ABCD, {70000}},  // the builder names the range
        {"", ValueKind::Word, WordOrder::ABCD, {}},
        {"0x12345678", ValueKind::Int32, WordOrder::ABCD, {0x1234, 0x5678}},
        {"0x12345678", ValueKind::Int32, WordOrder::CDAB, {0x5678, 0x1234}},
        {"-1,4294967295", ValueKind::Int32, WordOrder::ABCD, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {"-2147483648", ValueKind::Int32, WordOrder::ABCD, {0x8000, 0}},
        // 1.5f is 0x3FC00000; -0.25f is 0xBE800000.
        {"1.5 -0.25", ValueKind::Float, WordOrder::ABCD, {0x3FC0, 0, 0xBE80, 0}},
        {"1.5", ValueKind::Float, WordOrder::CDAB, {0, 0x3FC0}},
        {"1e3", ValueKind::Float, WordOrder::ABCD, {0x447A, 0}},
    };
    for (const auto& c : cases) {
        const modbus::ParsedValues parsed = modbus::ParseValues(c.text, c.kind, c.order, Language::Chinese);
        EXPECT_EQ(parsed.error, "") << c.text;
        EXPECT_EQ(parsed.values, c.values) << c.text;
    }
}

// Values are counted from one and the offending token is quoted. An out-of-range integer gets the
// accepted span. A float that is NaN, too large for a float, or written in hex is called not a
// number.
TEST(ModbusValueText, TheFirstValueThatCannotBeReadIsNamed) {
    const struct {
        std::string text;
        ValueKind kind;
        std::string chinese;
        std::string english;
    } cases[] = {
        {"1, x2, y", ValueKind::Word, "第 2 个值“x2”不是十进制数或 0x 开头的十六进制数",
         "value 2 (x2) is not a decimal or 0x hex number"},
        {"4294967296", ValueKind::Int32, "第 1 个值“4294967296”不在 -2147483648 到 4294967295 之间",
         "value 1 (4294967296) is not within -2147483648 to 4294967295"},
        {"1.5 nan", ValueKind::Float, "第 2 个值“nan”不是数", "value 2 (nan) is not a number"},
        {"1e39", ValueKind::Float, "第 1 个值“1e39”不是数", "value 1 (1e39) is not a number"},
        {"0x10", ValueKind::Float, "第 1 个值“0x10”不是数", "value 1 (0x10) is not a number"},
    };
    // The same text is parsed once per language, so each row also checks that both messages name
    // the same position and token.
    for (const auto& c : cases) {
        const modbus::ParsedValues zh = modbus::ParseValues(c.text, c.kind, WordOrder::ABCD, Language::Chinese);
        EXPECT_EQ(zh.error, c.chinese);
        const modbus::ParsedValues en = modbus::ParseValues(c.text, c.kind, WordOrder::ABCD, Language::English);
        EXPECT_EQ(en.error, c.english);
    }
}

}  // namespace
