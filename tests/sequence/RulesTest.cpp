/*
 * Checks the rules reader and the frame matcher together. Rule texts go through ParseRules, and
 * each frame goes through AnswerFrame with a ResponderState. That state carries each rule's
 * matched and answered counts and an unanswered total from call to call, so the order of frames
 * decides what once and every-N rules answer. Tables of Exchange values drive the Modbus RTU and
 * TCP example files. Other tests cover framing keys, the line and column of each file error, a
 * rule set written with RulesFileText and read back, and single rules typed as drafts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "msgtext/Checksum.h"
#include "sequence/Rules.h"
#include "support/Examples.h"
#include "support/Files.h"
#include "support/HexBytes.h"

namespace sequence {

// Prints counts as matched/answered, so a mismatch in state.counts reads as a short list of pairs.
void PrintTo(const RuleCounts& c, std::ostream* os) { *os << c.matched << "/" << c.answered; }

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::HexBytes;

const std::string kHead = "format = \"ovelin-rules\"\nversion = 1\n";

// Each parse error becomes a non-fatal failure with its English text, but the rules parsed so far
// are still returned, so the test can go on and report more.
RuleSet Read(const std::string& text) {
    ParsedRules parsed = ParseRules(text);
    for (const FileError& error : parsed.errors) ADD_FAILURE() << ErrorText(error, "test.toml", Language::English);
    return std::move(parsed.rules);
}

RuleSet Example(const std::string& name) {
    const std::string text = testsupport::ExampleText(name);
    // An empty text means the example file was not found; the test fails but Read still runs on
    // it.
    EXPECT_FALSE(text.empty()) << name;
    return Read(text);
}

// The bytes with their CRC-16/MODBUS appended, low byte first.
Bytes Rtu(const std::string& text) {
    Bytes bytes = HexBytes(text);
    msgtext::AppendChecksum(bytes, msgtext::ModbusCrc());
    return bytes;
}

// One frame in, what the matcher answers: the rule (none for no answer),
// the reply and its delay.
struct Exchange {
    const char* name;
    Bytes request;
    // Index of the rule that answers; nullopt when no rule answers the frame.
    std::optional<std::size_t> rule;
    Bytes reply;
    // Defaults to 0, so exchanges that leave it out expect no delay.
    std::uint32_t delayMs = 0;
};

// All exchanges share one state, so each answer depends on the frames before it in the list.
void ExpectAnswers(const RuleSet& rules, ResponderState& state, const std::vector<Exchange>& exchanges) {
    for (const Exchange& e : exchanges) {
        const Answer answer = AnswerFrame(rules, state, e.request);
        EXPECT_EQ(answer.rule, e.rule) << e.name;
        EXPECT_EQ(answer.reply, e.reply) << e.name;
        EXPECT_EQ(answer.delayMs, e.delayMs) << e.name;
        // gtest streams the message only when the check fails, so replyError is dereferenced only
        // when it is set.
        EXPECT_FALSE(answer.replyError) << e.name << ": " << answer.replyError->message;
    }
}

// Builds the expected counts in rule order from (matched, answered) pairs.
std::vector<RuleCounts> Counts(std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> pairs) {
    std::vector<RuleCounts> counts;
    for (const auto& [matched, answered] : pairs) counts.push_back({matched, answered});
    return counts;
}

TEST(RulesMatcher, ModbusRtuSlaveOfTheExampleFile) {
    const RuleSet rules = Example("modbus-rtu-slave.rules.toml");
    EXPECT_EQ(rules.serial.end, SerialFraming::End::ModbusRtu);
    EXPECT_EQ(rules.serial.gapMs, 50u);
    ASSERT_EQ(rules.rules.size(), 4u);
    EXPECT_FALSE(rules.rules[3].enabled);
    EXPECT_EQ(rules.rules[3].mode, Rule::Mode::Once);

    ResponderState state(rules.rules.size());
    ExpectAnswers(rules, state,
                  {
                      // The read the README shows, answered as the Modbus slave script answers it.
                      {"ReadRegister0", HexBytes("01 03 00 00 00 01 84 0A"), 1, HexBytes("01 03 02 12 34 B5 33"), 5},
                      {"ReadRegister1", Rtu("01 03 00 01 00 01"), 0, Rtu("01 03 02 56 78"), 0},
                      {"ReadThree", Rtu("01 03 00 10 00 03"), 1, Rtu("01 03 06 12 34 12 34 12 34"), 5},
                      {"WriteEcho", Rtu("01 06 00 05 AB CD"), 2, Rtu("01 06 00 05 AB CD"), 0},
                      // The disabled rule lets the write through to the echo.
                      {"WriteRegister9", Rtu("01 06 00 09 00 01"), 2, Rtu("01 06 00 09 00 01"), 0},
                      {"WrongCrc", HexBytes("01 03 00 00 00 01 84 0B"), std::nullopt, {}, 0},
                      {"OtherUnit", Rtu("02 03 00 00 00 01"), std::nullopt, {}, 0},
                      {"ReadTooShort", Rtu("01 03 00 00 00"), std::nullopt, {}, 0},
                      {"NoCrcAtAll", HexBytes("01 03 00 00 00 01"), std::nullopt, {}, 0},
                  });
    // Rule 1 took ReadRegister0 and ReadThree, rule 0 took ReadRegister1, rule 2 took both writes
    // and the disabled rule took nothing; the last four frames make unanswered 4.
    EXPECT_EQ(state.counts, Counts({{1, 1}, {2, 2}, {2, 2}, {0, 0}}));
    EXPECT_EQ(state.unanswered, 4u);
}

TEST(RulesMatcher, ModbusTcpSlaveEchoesTheTransactionId) {
    const RuleSet rules = Example("modbus-tcp-slave.rules.toml");
    EXPECT_EQ(rules.tcp.end, TcpFraming::End::Mbap);
    ResponderState state(rules.rules.size());
    // The reply keeps the request's transaction id and sets the MBAP length to the bytes after it:
    // 5 for unit, function, byte count and one register. A protocol id other than 0 or a read of
    // two registers gets no answer.
    ExpectAnswers(
        rules, state,
        {
            {"Read", HexBytes("00 07 00 00 00 06 01 03 00 00 00 01"), 0, HexBytes("00 07 00 00 00 05 01 03 02 12 34")},
            {"ReadOtherId", HexBytes("AB CD 00 00 00 06 11 03 00 00 00 01"), 0,
             HexBytes("AB CD 00 00 00 05 11 03 02 12 34")},
            {"Write", HexBytes("00 09 00 00 00 06 11 06 00 01 00 03"), 1,
             HexBytes("00 09 00 00 00 06 11 06 00 01 00 03")},
            {"NotModbusProtocol", HexBytes("00 07 00 01 00 06 01 03 00 00 00 01"), std::nullopt, {}},
            {"ReadOfTwo", HexBytes("00 07 00 00 00 06 01 03 00 00 00 02"), std::nullopt, {}},
        });
}

TEST(RulesMatcher, OnceEveryNthAndDisabledRulesLetFramesThrough) {
    const RuleSet rules = Read(kHead + R"(
[[rule]]
enabled = false
match = "01"
reply = "D1"
[[rule]]
match = "01"
reply = "A1"
mode = "once"
[[rule]]
match = "01"
reply = "B1"
mode = "every 3"
[[rule]]
match = "01"
reply = "C1"
)");
    ResponderState state(rules.rules.size());
    const Bytes frame{0x01};
    std::vector<std::uint8_t> replies;
    // Seven identical frames, traced. Frame 1 goes to the once rule. From frame 2 on, the spent
    // once rule is passed over, every 3 answers its 3rd and 6th matches (frames 4 and 7) and the
    // last rule takes the rest. The disabled rule is never counted, the once rule stops counting
    // after it fires, and every 3 counts 6 matches but only 2 answers.
    for (int i = 0; i < 7; ++i) {
        const Answer answer = AnswerFrame(rules, state, frame);
        ASSERT_EQ(answer.reply.size(), 1u);
        replies.push_back(answer.reply[0]);
    }
    EXPECT_EQ(replies, HexBytes("A1 C1 C1 B1 C1 C1 B1"));
    EXPECT_EQ(state.counts, Counts({{0, 0}, {1, 1}, {6, 2}, {4, 4}}));
    EXPECT_EQ(state.unanswered, 0u);
}

TEST(RulesMatcher, SilenceChecksumsAndRepliesTheRequestCannotFill) {
    const RuleSet rules = Read(kHead + R"(
[[rule]]
name = "quiet"
match = "03"
reply = ""
[[rule]]
match = "04"
checksum = "modbus"
reply = "44"
[[rule]]
match = "02 *"
reply = "{r5}"
)");
    ResponderState state(rules.rules.size());
    // An empty reply is still an answer, counted as answered. With checksum = modbus the reply
    // gets a CRC appended, and a request without a valid CRC is not matched at all. {r5} copies
    // request byte 5, here 0x55.
    ExpectAnswers(rules, state,
                  {
                      {"Silence", {0x03}, 0, {}},
                      {"ChecksumHolds", Rtu("04"), 1, Rtu("44")},
                      {"ChecksumMissing", {0x04}, std::nullopt, {}},
                      {"LongEnough", HexBytes("02 00 00 00 00 55"), 2, {0x55}},
                  });
    // The rule matches, but byte 5 is not there: no reply, and the rule says why.
    const Answer shortFrame = AnswerFrame(rules, state, HexBytes("02 00"));
    // The rule is still reported and counted as matched but not answered (2/1 below); this frame
    // and ChecksumMissing make unanswered 2.
    EXPECT_EQ(shortFrame.rule, 2u);
    EXPECT_TRUE(shortFrame.reply.empty());
    ASSERT_TRUE(shortFrame.replyError);
    EXPECT_EQ(shortFrame.replyError->column, 1u);
    EXPECT_EQ(state.counts, Counts({{1, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(state.unanswered, 2u);
}

TEST(RulesFile, FramingInEveryForm) {
    struct Case {
        std::string framing;
        SerialFraming::End serialEnd;
        std::uint32_t serialGap;
        std::optional<ChecksumUse> serialChecksum;
        TcpFraming::End tcpEnd;
        Bytes delimiter;
        bool gapInCharacters;
    };
    // XOR-8 must be known by this name; the file-level case expects it in its usual byte order.
    const msgtext::Checksum* xor8 = msgtext::FindChecksum("XOR-8");
    ASSERT_NE(xor8, nullptr);
    // Without framing keys the serial gap is 50 ms and TCP ends by gap. "auto" sets
    // gapInCharacters and leaves gapMs at 50. A TCP delimiter is read as hex bytes. A checksum end
    // with no checksum of its own takes the file's in that checksum's usual order, and order =
    // high-first overrides the order.
    const Case cases[] = {
        {"", SerialFraming::End::Gap, 50, std::nullopt, TcpFraming::End::Gap, {}, false},
        {"[framing.serial]\ngap = \"auto\"", SerialFraming::End::Gap, 50, std::nullopt, TcpFraming::End::Gap, {}, true},
        {"[framing.serial]\ngap = 20\n[framing.tcp]\nend = \"delimiter\"\ndelimiter = \"0D 0A\"",
         SerialFraming::End::Gap,
         20,
         std::nullopt,
         TcpFraming::End::Delimiter,
         {0x0D, 0x0A},
         false},
        {"checksum = \"XOR-8\"\n[framing.serial]\nend = \"checksum\"",
         SerialFraming::End::Checksum,
         50,
         ChecksumUse{xor8, xor8->UsualOrder()},
         TcpFraming::End::Gap,
         {},
         false},
        {"[framing.serial]\nend = \"checksum\"\nchecksum = \"modbus\"\norder = \"high-first\"",
         SerialFraming::End::Checksum,
         50,
         ChecksumUse{&msgtext::ModbusCrc(), msgtext::ByteOrder::HighFirst},
         TcpFraming::End::Gap,
         {},
         false},
    };
    for (const Case& c : cases) {
        // One rule is appended so that each text is a complete file.
        const RuleSet rules = Read(kHead + c.framing + "\n[[rule]]\nmatch = \"01\"\nreply = \"02\"\n");
        EXPECT_EQ(rules.serial.end, c.serialEnd) << c.framing;
        EXPECT_EQ(rules.serial.gapMs, c.serialGap) << c.framing;
        EXPECT_EQ(rules.serial.checksum, c.serialChecksum) << c.framing;
        EXPECT_EQ(rules.tcp.end, c.tcpEnd) << c.framing;
        EXPECT_EQ(rules.tcp.delimiter, c.delimiter) << c.framing;
        EXPECT_EQ(rules.serial.gapInCharacters, c.gapInCharacters) << c.framing;
    }
    // A word other than "auto" is no gap.
    const ParsedRules fast =
        ParseRules(kHead + "[framing.serial]\ngap = \"fast\"\n[[rule]]\nmatch = \"01\"\nreply = \"\"\n");
    ASSERT_EQ(fast.errors.size(), 1u);
    EXPECT_EQ(fast.errors[0].problem, Problem::BadValue);
}

struct Where {
    int line;
    int column;
    Problem problem;
    std::string subject;

    // Compared field by field, so the whole error list is checked in one EXPECT_EQ.
    bool operator==(const Where&) const = default;
};

void PrintTo(const Where& w, std::ostream* os) {
    *os << w.line << ":" << w.column << " problem " << static_cast<int>(w.problem) << " '" << w.subject << "'";
}

TEST(RulesFile, EveryErrorIsNamedWithItsLineAndColumn) {
    const ParsedRules parsed = ParseRules(kHead + R"([framing.serial]
end = "length"
checksum = "modbus"
[framing.tcp]
end = "delimiter"
gap = 0
[framing.udp]
[[rule]]
name = "read"
match = "01 03 {a} {count:2}"
reply = "01 03 {cnt*2:1} {r9}"
mode = "sometimes"
delay = -1
[[rule]]
match = "01 06 {reg:2}"
reply = "{r0..4}"
enable = false
[[rule]]
reply = "01"
[[rule]]
match = "01 *"
reply = "{r9} {00 x n}"
checksum = "crc-99"
[[rule]]
match = ""
reply = "01 {r1..2}"
)");
    std::vector<Where> wheres;
    for (const FileError& e : parsed.errors) wheres.push_back({e.line, e.column, e.problem, e.subject});
    const std::vector<Where> expected{
        {4, 7, Problem::BadValue, "end"},
        {5, 1, Problem::Needs, "checksum"},
        {6, 1, Problem::MissingKey, "delimiter"},
        {8, 7, Problem::OutOfRange, "gap"},
        {9, 10, Problem::UnknownKey, "udp"},
        {12, 16, Problem::UnknownName, "a"},
        {13, 16, Problem::UnknownName, "cnt"},
        {14, 8, Problem::BadValue, "mode"},
        {15, 9, Problem::OutOfRange, "delay"},
        // The request is four bytes long: {r0..4} wants a fifth.
        {18, 10, Problem::BeyondRequest, "4"},
        {19, 1, Problem::UnknownKey, "enable"},
        {20, 1, Problem::MissingKey, "match"},
        {24, 15, Problem::UnknownName, "n"},
        {25, 12, Problem::UnknownChecksum, "crc-99"},
        {27, 9, Problem::Empty, "match"},
        {28, 13, Problem::BeyondRequest, "2"},
    };
    EXPECT_EQ(wheres, expected);
}

// What a rule set is, as far as reading it back must keep it.
struct RuleShape {
    std::string name;
    bool enabled;
    std::string match;
    std::string reply;
    std::uint32_t delay;
    std::string mode;
    std::optional<ChecksumUse> checksum;

    bool operator==(const RuleShape&) const = default;
};

std::vector<RuleShape> Shapes(const RuleSet& set) {
    std::vector<RuleShape> shapes;
    for (const Rule& r : set.rules) {
        shapes.push_back({r.name, r.enabled, r.matchText, r.replyText, r.delayMs, ModeText(r), r.checksum});
    }
    return shapes;
}

// A written rule set reads back as the same rules, framing and checksums
// (a rule's own, "none" against the file's, another order), and answers as
// the rules it was written from.
TEST(RulesFile, WrittenRulesReadBackAsTheSameRules) {
    // This text uses each key that writing must keep: a file checksum and a different serial one,
    // a delimiter in mixed case, a name with escaped quotes and a backslash, a rule with checksum
    // = "none" against the file's, and a rule with its own checksum in high-first order.
    const std::string everything = kHead + R"(checksum = "CRC-16/MODBUS"
[framing.serial]
end = "checksum"
gap = 20
checksum = "XOR-8"
[framing.tcp]
end = "delimiter"
delimiter = "0d 0A"
[[rule]]
name = "quoted \"name\" \\ back"
match = "01 03 {start:2} {count:2}"
reply = "01 03 {count*2:1} {12 34 x count}"
delay = 5
[[rule]]
enabled = false
match = "02 *"
reply = ""
mode = "once"
checksum = "none"
[[rule]]
match = "03 ??"
reply = "{r0..1}"
mode = "every 3"
checksum = "CRC-16/MODBUS"
order = "high-first"
)";
    // Each text is read, written and read again, and the second write must equal the first, so
    // writing is stable after one round.
    for (const std::string& text :
         {everything, kHead + "[framing.serial]\ngap = \"auto\"\n[[rule]]\nmatch = \"01\"\nreply = \"02\"\n",
          testsupport::ExampleText("modbus-rtu-slave.rules.toml"),
          testsupport::ExampleText("modbus-tcp-slave.rules.toml")}) {
        const RuleSet original = Read(text);
        const std::string written = RulesFileText(original);
        const RuleSet again = Read(written);
        EXPECT_EQ(Shapes(again), Shapes(original)) << written;
        EXPECT_EQ(again.checksum, original.checksum) << written;
        EXPECT_EQ(again.serial.end, original.serial.end);
        EXPECT_EQ(again.serial.gapMs, original.serial.gapMs);
        EXPECT_EQ(again.serial.gapInCharacters, original.serial.gapInCharacters);
        EXPECT_EQ(again.serial.checksum, original.serial.checksum);
        EXPECT_EQ(again.tcp.end, original.tcp.end);
        EXPECT_EQ(again.tcp.delimiter, original.tcp.delimiter);
        EXPECT_EQ(RulesFileText(again), written);
    }
    const RuleSet set = Read(everything);
    ASSERT_EQ(set.rules.size(), 3u);
    // checksum = "none" leaves the rule with no checksum at all rather than the file's.
    EXPECT_FALSE(set.rules[1].checksum);
    ASSERT_TRUE(set.rules[2].checksum);
    EXPECT_EQ(set.rules[2].checksum->order, msgtext::ByteOrder::HighFirst);
    // Each set gets its own state, because answers depend on the counts carried in it.
    ResponderState state(set.rules.size());
    ResponderState stateAgain(set.rules.size());
    const RuleSet again = Read(RulesFileText(set));
    // 03 07 with its CRC high byte first, the order rule 2 asks for; Rtu("03 07") carries the same
    // CRC low byte first.
    Bytes highFirst = HexBytes("03 07");
    msgtext::AppendChecksum(highFirst, msgtext::ModbusCrc(), msgtext::ByteOrder::HighFirst);
    std::vector<std::optional<std::size_t>> answeredBy;
    for (int round = 0; round < 3; ++round) {
        // Rule 0 answers the read each round, and the low-first 03 07 is never answered. The
        // high-first frame gets an answer only once every 3 has counted three matches. Both sets
        // must agree frame by frame.
        for (const Bytes& frame : {Rtu("01 03 00 00 00 02"), Rtu("03 07"), highFirst}) {
            const Answer first = AnswerFrame(set, state, frame);
            const Answer second = AnswerFrame(again, stateAgain, frame);
            EXPECT_EQ(first.rule, second.rule);
            EXPECT_EQ(first.reply, second.reply);
            answeredBy.push_back(first.rule);
        }
    }
    // Rule 3 answers its third high-first frame alone.
    const std::vector<std::optional<std::size_t>> expected{
        0, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt, 0, std::nullopt, 2};
    EXPECT_EQ(answeredBy, expected);
}

// A rule typed into a form is read by the file's own checks: what the file
// would refuse, the form refuses, each error naming its key.
TEST(RulesFile, ARuleDraftIsReadAsTheFileReadsIt) {
    // The set has a file checksum, so a draft that names none takes CRC-16/MODBUS.
    const RuleSet set = Read(kHead + "checksum = \"CRC-16/MODBUS\"\n[[rule]]\nmatch = \"01\"\nreply = \"02\"\n");
    RuleDraft draft;
    draft.name = "read \"x\"";
    draft.match = "01 03 {start:2} {count:2}";
    draft.reply = "01 03 {count*2:1} {12 34 x count}";
    draft.delayMs = 5;
    draft.mode = "every 2";
    const ParsedRule good = ParseRuleDraft(draft, set);
    ASSERT_TRUE(good.rule);
    EXPECT_TRUE(good.errors.empty());
    EXPECT_EQ(good.rule->name, "read \"x\"");
    EXPECT_EQ(good.rule->checksum, set.checksum);
    EXPECT_EQ(good.rule->every, 2u);
    // DraftOf returns the match as typed and an empty checksum, because the rule's checksum is the
    // file's.
    EXPECT_EQ(DraftOf(*good.rule, set).match, draft.match);
    EXPECT_EQ(DraftOf(*good.rule, set).checksum, "");

    struct Case {
        const char* what;
        std::function<void(RuleDraft&)> change;
        Problem problem;
        std::string subject;
    };
    // Each change breaks the good draft in one place: "01 0" leaves an odd hex digit, "every 0" is
    // no valid count, and {r9} asks for a byte past the six the match describes.
    const Case cases[] = {
        {"bad pattern", [](RuleDraft& d) { d.match = "01 0"; }, Problem::BadPattern, "match"},
        {"empty match", [](RuleDraft& d) { d.match = ""; }, Problem::Empty, "match"},
        {"unknown name", [](RuleDraft& d) { d.reply = "{counted}"; }, Problem::UnknownName, "counted"},
        {"beyond the request", [](RuleDraft& d) { d.reply = "{r9}"; }, Problem::BeyondRequest, "9"},
        {"bad mode", [](RuleDraft& d) { d.mode = "every 0"; }, Problem::BadValue, "mode"},
        {"unknown checksum", [](RuleDraft& d) { d.checksum = "CRC-99"; }, Problem::UnknownChecksum, "CRC-99"},
    };
    for (const Case& c : cases) {
        RuleDraft bad = draft;
        c.change(bad);
        const ParsedRule parsed = ParseRuleDraft(bad, set);
        EXPECT_FALSE(parsed.rule) << c.what;
        // The first error is the one made; a broken pattern leaves the reply's names unknown too.
        ASSERT_FALSE(parsed.errors.empty()) << c.what;
        EXPECT_EQ(parsed.errors[0].problem, c.problem) << c.what;
        EXPECT_EQ(parsed.errors[0].subject, c.subject) << c.what;
    }

    RuleDraft unchecked = draft;
    // "none" is not the same as an empty checksum: the rule gets no checksum, and DraftOf writes
    // "none" back instead of an empty string.
    unchecked.checksum = "none";
    const ParsedRule none = ParseRuleDraft(unchecked, set);
    ASSERT_TRUE(none.rule);
    EXPECT_FALSE(none.rule->checksum);
    EXPECT_EQ(DraftOf(*none.rule, set).checksum, "none");
}

TEST(RulesFile, ASequenceFileIsNoRulesFile) {
    const ParsedRules parsed = ParseRules("format = \"ovelin-sequence\"\nversion = 1\n");
    ASSERT_EQ(parsed.errors.size(), 1u);
    // Column 10 is the opening quote of the format value, after the 9 characters of format = .
    EXPECT_EQ(ErrorText(parsed.errors[0], "r.toml", Language::English),
              "r.toml:1:10: format is 'ovelin-sequence'; this needs 'ovelin-rules'");
}

}  // namespace
}  // namespace sequence
