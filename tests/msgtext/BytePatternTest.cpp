/*
 * Tests the text forms used to describe frames. BytePattern::Parse turns text into a matcher whose
 * Test compares received bytes, filling captures and checking references against bindings already
 * known. ByteTemplate::Parse and Expand build bytes from bindings and, optionally, request bytes.
 * Both Parse calls return a variant holding either the parsed object or a PatternError with a
 * column; the helpers below turn that error into a test failure. Later tests chain the two,
 * feeding a pattern's captures into a template, and check BindingValue, which turns typed text
 * into binding bytes.
 */
#include "msgtext/BytePattern.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace msgtext {
namespace {

using Bytes = std::vector<std::uint8_t>;

// On a parse error this records the failure and returns a default pattern, so the calling test
// goes on and reports its own mismatch instead of throwing from std::get.
BytePattern PatternOf(std::string_view text) {
    auto parsed = BytePattern::Parse(text);
    if (auto* error = std::get_if<PatternError>(&parsed)) {
        ADD_FAILURE() << text << ": column " << error->column << ": " << error->message;
        return {};
    }
    return std::get<BytePattern>(parsed);
}

ByteTemplate TemplateOf(std::string_view text) {
    auto parsed = ByteTemplate::Parse(text);
    if (auto* error = std::get_if<PatternError>(&parsed)) {
        ADD_FAILURE() << text << ": column " << error->column << ": " << error->message;
        return {};
    }
    return std::get<ByteTemplate>(parsed);
}

// One row of the parameterised match table. firstDifference is checked only when matched is false,
// and captures only when it is true.
struct MatchCase {
    const char* name;
    std::string pattern;
    Bytes received;
    bool matched;
    std::size_t firstDifference;  // when not matched
    Bindings captures;            // when matched
};

// Makes gtest show a failing row by its name rather than dumping the whole struct.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchTable : public ::testing::TestWithParam<MatchCase> { };

TEST_P(MatchTable, MatchesOrNamesWhereItDiffers) {
    const MatchCase& c = GetParam();
    // Every row runs with tid already bound to 12 34. A bare {tid} in a pattern is therefore a
    // reference compared against those two bytes, not a capture.
    const Bindings known{{"tid", {0x12, 0x34}}};
    const BytePattern::Match m = PatternOf(c.pattern).Test(c.received, known);
    EXPECT_EQ(m.matched, c.matched);
    if (c.matched) {
        EXPECT_EQ(m.captures, c.captures);
    } else {
        // A mismatch also carries a description of what was wanted. It must never be empty and is
        // printed when the index is wrong.
        EXPECT_EQ(m.firstDifference, c.firstDifference) << m.wanted;
        EXPECT_FALSE(m.wanted.empty());
    }
}

// firstDifference is the first index where received bytes disagree, or the received length when
// input runs out. TooShort stops at 2 because only two bytes arrived, and TooLong points at the
// surplus byte at index 2. A * run may be empty. MiddleNotFound reports index 1, right after 01,
// because no later 05 exists.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchTable,
    ::testing::Values(MatchCase{"Exact", "01 03 02 12 34", {1, 3, 2, 0x12, 0x34}, true, 0, {}},
                      MatchCase{"PairsWithoutBlanks", "0103", {1, 3}, true, 0, {}},
                      MatchCase{"WrongByteNamed", "01 03 02 12 34", {1, 3, 2, 0x12, 0x35}, false, 4, {}},
                      MatchCase{"TooShort", "01 03 02", {1, 3}, false, 2, {}},
                      MatchCase{"TooLong", "01 03", {1, 3, 9}, false, 2, {}},
                      MatchCase{"AnyByte", "01 ?? 02", {1, 0xEE, 2}, true, 0, {}},
                      MatchCase{"RunAtEnd", "01 03 *", {1, 3, 7, 8, 9}, true, 0, {}},
                      MatchCase{"EmptyRun", "01 * 03", {1, 3}, true, 0, {}},
                      MatchCase{"RunInMiddle", "01 * 05 * 09", {1, 2, 5, 7, 9}, true, 0, {}},
                      MatchCase{"MiddleNotFound", "01 * 05 * 09", {1, 2, 6, 7, 9}, false, 1, {}},
                      MatchCase{"EndDiffers", "* 09", {1, 2, 8}, false, 2, {}},
                      MatchCase{
                          "Capture", "01 03 02 {value:2}", {1, 3, 2, 0xAB, 0xCD}, true, 0, {{"value", {0xAB, 0xCD}}}},
                      MatchCase{"CaptureAfterRun", "* {crc:2}", {1, 2, 3, 4}, true, 0, {{"crc", {3, 4}}}},
                      MatchCase{"CaptureShort", "01 {value:2}", {1, 9}, false, 2, {}},
                      MatchCase{"ReferenceEqual", "{tid} 00 00", {0x12, 0x34, 0, 0}, true, 0, {}},
                      MatchCase{"ReferenceDiffers", "{tid} 00 00", {0x12, 0x35, 0, 0}, false, 1, {}},
                      MatchCase{"UnknownReferenceNeverMatches", "{nobody}", {1}, false, 0, {}}));

struct ErrorCase {
    const char* name;
    std::string text;
    std::size_t column;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class PatternErrorTable : public ::testing::TestWithParam<ErrorCase> { };

// Columns count characters from one. In "01 0" the lone 0 is at column 4, and in "01 {2v:2}" the
// bad name starts at column 5.
TEST_P(PatternErrorTable, NamesTheColumn) {
    const ErrorCase& c = GetParam();
    const auto parsed = BytePattern::Parse(c.text);
    ASSERT_TRUE(std::holds_alternative<PatternError>(parsed));
    EXPECT_EQ(std::get<PatternError>(parsed).column, c.column) << std::get<PatternError>(parsed).message;
    EXPECT_FALSE(std::get<PatternError>(parsed).message.empty());
}

INSTANTIATE_TEST_SUITE_P(Patterns, PatternErrorTable,
                         ::testing::Values(ErrorCase{"HalfPair", "01 0", 4}, ErrorCase{"SingleQuestion", "01 ?", 4},
                                           ErrorCase{"UnclosedBrace", "01 {v:2", 4},
                                           ErrorCase{"BadName", "01 {2v:2}", 5}, ErrorCase{"ZeroWidth", "{v:0}", 4},
                                           ErrorCase{"RequestName", "{r1:1}", 2},
                                           // A whole UTF-8 character is named, at its first byte.
                                           ErrorCase{"OtherCharacter", "01 字", 4}));

// References lists names used without a width, and Captures those with one, each in order of
// appearance. MinimumLength adds fixed bytes, capture widths and bound reference lengths, while *
// adds nothing. Here that is 2 for tid, 2 fixed, 2 for len, 1 for unit and 2 for value: 9.
TEST(BytePattern, TellsWhatItCapturesAndRefersTo) {
    const BytePattern pattern = PatternOf("{tid} 00 00 {len:2} {unit} {value:2} *");
    EXPECT_EQ(pattern.References(), (std::vector<std::string>{"tid", "unit"}));
    EXPECT_EQ(pattern.Captures(), (std::vector<std::string>{"len", "value"}));
    EXPECT_EQ(pattern.MinimumLength({{"tid", {1, 2}}, {"unit", {1}}}), 9u);
}

// Arithmetic keeps the bound value's width and wraps within it. value is 12 FF, so value+1 gives
// 13 00, value*2 gives 25 FE and value-0x1300 wraps to FF FF. A :n width pads with leading zeros
// or keeps the low bytes. {rN..M} copies request bytes with both ends included, so r2..5 gives 00
// 6B 00 03. A fill count of zero (count-3) yields no bytes.
TEST(ByteTemplate, PutsInValuesRequestBytesAndArithmetic) {
    const Bindings values{{"unit", {0x05}}, {"value", {0x12, 0xFF}}, {"count", {0x03}}, {"i", {0x07}}};
    const Bytes request{0x01, 0x03, 0x00, 0x6B, 0x00, 0x03};
    struct Case {
        const char* text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"{unit} 03 00 00", {0x05, 0x03, 0, 0}},
        {"06 {value+1}", {0x06, 0x13, 0x00}},
        {"{value*2}", {0x25, 0xFE}},
        {"{value-0x1300}", {0xFF, 0xFF}},  // wraps in its own width
        {"{count*2}", {0x06}},
        {"{count/2}", {0x01}},
        {"{i:2}", {0x00, 0x07}},
        {"{value:1}", {0xFF}},
        {"{value+1:4}", {0, 0, 0x13, 0x00}},
        {"{r0} {r1} {count*2} {r2..5}", {0x01, 0x03, 0x06, 0x00, 0x6B, 0x00, 0x03}},
        // Fills: the bytes before "x", as many times as the count after it.
        {"{count*2} {12 34 x count}", {0x06, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}},
        {"{00 x count*2}", {0, 0, 0, 0, 0, 0}},
        {"{AB x 2} 01", {0xAB, 0xAB, 0x01}},
        {"{FF x count-3}", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto expanded = TemplateOf(c.text).Expand(values, request);
        ASSERT_TRUE(std::holds_alternative<Bytes>(expanded))
            << c.text << ": " << std::get<PatternError>(expanded).message;
        EXPECT_EQ(std::get<Bytes>(expanded), c.bytes) << c.text;
    }
}

// Expansion failures point at the failing placeholder's column. Causes are an unbound name, a
// request index past the two request bytes, division by zero, a fill count of 80000 (4*20000) that
// is refused, and an unbound fill count.
TEST(ByteTemplate, RefusesWhatItCannotFill) {
    const Bytes request{0x01, 0x03};
    struct Case {
        const char* text;
        std::size_t column;
    };
    const Case cases[] = {{"01 {missing}", 4}, {"01 02 {r2}", 7},        {"{r0..2}", 1},
                          {"{n/0}", 1},        {"01 {00 x n*20000}", 4}, {"{00 x missing}", 1}};
    for (const Case& c : cases) {
        const auto expanded = TemplateOf(c.text).Expand({{"n", {4}}}, request);
        ASSERT_TRUE(std::holds_alternative<PatternError>(expanded)) << c.text;
        EXPECT_EQ(std::get<PatternError>(expanded).column, c.column) << c.text;
    }
    for (const char* bad : {"{r3..1}", "{x+}", "{x:0}", "{x%2}", "?? 01", "01 *", "{x x 2}", "{01 x}", "{01 x n:2}",
                            "{?? x 2}", "{01 x 2 3}"}) {
        EXPECT_TRUE(std::holds_alternative<PatternError>(ByteTemplate::Parse(bad))) << bad;
    }
}

TEST(ByteTemplate, CapturedValueGoesBackOnePlusOne) {
    // Read a register, write it back plus one: the capture of one pattern
    // feeds the template of the next frame.
    const BytePattern::Match reply = PatternOf("01 03 02 {value:2} *").Test(Bytes{1, 3, 2, 0x12, 0x34, 0xB5, 0x33});
    ASSERT_TRUE(reply.matched);
    // The captures alone are the bindings, with no request given, so the template may use only
    // named values.
    const auto write = TemplateOf("01 06 00 00 {value+1}").Expand(reply.captures);
    EXPECT_EQ(std::get<Bytes>(write), (Bytes{1, 6, 0, 0, 0x12, 0x35}));
    // Names lists each binding the template reads, once and in order of first use, fill counts
    // included. A literal count such as 3 adds nothing.
    EXPECT_EQ(TemplateOf("{value} {unit} {00 x count} {00 x 3}").Names(),
              (std::vector<std::string>{"value", "unit", "count"}));
}

// A decimal number becomes the fewest big-endian bytes that hold it (300 gives 01 2C). 0x hex
// keeps its written digits, so leading zeros count, and bare pairs are taken as given. A width
// pads with leading zeros. A value too wide for its width, empty text, bad digits, a placeholder
// or a negative number gives nullopt.
TEST(BindingValue, ReadsNumbersAndBytesAsPeopleWriteThem) {
    struct Case {
        const char* text;
        std::optional<std::size_t> width;
        std::optional<Bytes> bytes;
    };
    const Case cases[] = {
        {"5", {}, Bytes{5}},
        {"300", {}, Bytes{0x01, 0x2C}},
        {"0", {}, Bytes{0}},
        {"5", 2, Bytes{0, 5}},
        {"0x006B", {}, Bytes{0x00, 0x6B}},
        {"0x1", {}, Bytes{0x01}},
        {"00 6B", {}, Bytes{0x00, 0x6B}},
        {"AB", {}, Bytes{0xAB}},
        {" 7 ", {}, Bytes{7}},
        {"300", 1, std::nullopt},
        {"00 6B", 1, std::nullopt},
        {"", {}, std::nullopt},
        {"0xZZ", {}, std::nullopt},
        {"{x}", {}, std::nullopt},
        {"-1", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BindingValue(c.text, c.width), c.bytes) << c.text;
}

}  // namespace
}  // namespace msgtext
