/*
 * Tests the sequence file reader: parsing the shipped examples and inline TOML into a Sequence,
 * building and checking frames from its send and expect parts, resolving library entries, counter
 * values and value overrides, and the errors reported for bad files. Inline files are built by
 * putting kHead before a body, and Read turns every parse error into a test failure while still
 * returning what was parsed. ExchangeOf, ExpectOf and Made dig into a step's variant action and
 * turn a send into bytes. The bad-file cases run as a parameterised suite that compares each
 * error's line, column, problem and subject in order.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "msgtext/Checksum.h"
#include "sequence/LibraryEntries.h"
#include "sequence/Sequence.h"
#include "support/Examples.h"
#include "support/Files.h"
#include "support/HexBytes.h"

namespace sequence {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::HexBytes;

const std::string kHead = "format = \"ovelin-sequence\"\nversion = 1\n";

// The file read without errors; its errors fail the test.
Sequence Read(const std::string& text) {
    // Errors are reported but do not stop the test, so a later assertion on the returned sequence
    // still runs and shows what the parser made of the rest.
    ParsedSequence parsed = ParseSequence(text);
    for (const FileError& error : parsed.errors) ADD_FAILURE() << ErrorText(error, "test.toml", Language::English);
    return std::move(parsed.sequence);
}

Sequence Example(const std::string& name) {
    const std::string text = testsupport::ExampleText(name);
    // Empty text fails this check, but parsing still goes ahead and reports its own errors.
    EXPECT_FALSE(text.empty()) << name;
    return Read(text);
}

// std::get throws std::bad_variant_access when the step's action or answer holds another
// alternative, so a wrong step kind ends the test with an exception instead of reading garbage.
const Exchange& ExchangeOf(const Step& step) { return std::get<Exchange>(step.action); }
const Expect& ExpectOf(const Step& step) { return std::get<Expect>(ExchangeOf(step).answer); }

// MakeFrame yields either the bytes or a PatternError; on an error the failure is recorded and an
// empty vector is returned, so the caller's byte comparison fails as well.
Bytes Made(const Send& send, const msgtext::Bindings& values) {
    auto made = MakeFrame(send.hex, send.checksum, values);
    if (auto* error = std::get_if<msgtext::PatternError>(&made)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<Bytes>(made);
}

TEST(SequenceExamples, RegisterReadWriteMakesTheModbusFramesAndTakesTheirReplies) {
    const Sequence s = Example("read-write-register.toml");
    EXPECT_EQ(s.name, "Register 0: read, write plus one, read back");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s.channel));
    EXPECT_EQ(s.values, (msgtext::Bindings{{"register", {0x00, 0x00}}, {"unit", {0x01}}}));
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[0].name, "read the register");
    EXPECT_EQ(s.steps[0].onFail, (OnFail{OnFail::Kind::Retry, 2}));
    EXPECT_EQ(s.steps[1].onFail, (OnFail{OnFail::Kind::Stop, 0}));

    // The read the README shows, and the slave's answer to it.
    msgtext::Bindings values = s.values;
    // The last two bytes come from the file's checksum; the library test below builds the same
    // eight bytes from a CRC-16/MODBUS entry.
    EXPECT_EQ(Made(*ExchangeOf(s.steps[0]).send, values), HexBytes("01 03 00 00 00 01 84 0A"));
    const Expect& read = ExpectOf(s.steps[0]);
    EXPECT_EQ(read.timeoutMs, 1000u);
    const FrameVerdict verdict = CheckFrame(read.pattern, read.checksum, HexBytes("01 03 02 12 34 B5 33"), values);
    ASSERT_TRUE(verdict.matched) << verdict.wanted;
    // Captures from the reply join the values, so the next step's send can use "value".
    values.insert(verdict.captures.begin(), verdict.captures.end());
    EXPECT_EQ(values.at("value"), HexBytes("12 34"));

    // The write carries the read value plus one: 12 34 becomes 12 35, and the checksum is then
    // appended to match what the step builds.
    Bytes write = HexBytes("01 06 00 00 12 35");
    msgtext::AppendChecksum(write, msgtext::ModbusCrc());
    EXPECT_EQ(Made(*ExchangeOf(s.steps[1]).send, values), write);
    // The reply this step expects is the write frame itself, so the same bytes are checked against
    // its pattern.
    EXPECT_TRUE(CheckFrame(ExpectOf(s.steps[1]).pattern, ExpectOf(s.steps[1]).checksum, write, values).matched);
}

TEST(SequenceExamples, UdpEchoHasEveryKindOfStep) {
    const Sequence s = Example("udp-echo.toml");
    EXPECT_EQ(s.channel, Channel(UdpPeer{0x7F000001, 11000}));
    ASSERT_EQ(s.steps.size(), 4u);

    const Send& hello = *ExchangeOf(s.steps[0]).send;
    EXPECT_EQ(hello.kind, Send::Kind::Text);
    EXPECT_EQ(hello.text, Bytes({'h', 'e', 'l', 'l', 'o', '\r', '\n'}));
    EXPECT_FALSE(hello.checksum);

    const Repeat& repeat = std::get<Repeat>(s.steps[1].action);
    EXPECT_EQ(repeat.count, 100u);
    EXPECT_EQ(repeat.counter, "n");
    EXPECT_EQ(repeat.counterWidth, 2u);
    // Counter values are big-endian at counterWidth bytes: iteration 0 with start 1 gives 00 01,
    // iteration 99 gives 100 = 0x64, so 00 64.
    EXPECT_EQ(CounterValue(repeat, 0), HexBytes("00 01"));
    EXPECT_EQ(CounterValue(repeat, 99), HexBytes("00 64"));
    ASSERT_EQ(repeat.steps.size(), 1u);
    EXPECT_EQ(repeat.steps[0].line, 22);
    EXPECT_EQ(ExpectOf(repeat.steps[0]).timeoutMs, 500u);
    EXPECT_EQ(repeat.steps[0].onFail.kind, OnFail::Kind::Continue);
    // Iteration 6 gives counter 7, which lands as 00 07 in the frame.
    EXPECT_EQ(Made(*ExchangeOf(repeat.steps[0]).send, {{"n", CounterValue(repeat, 6)}}), HexBytes("AA 00 07 01 02 03"));

    EXPECT_EQ(std::get<Delay>(s.steps[2].action).ms, 100u);
    EXPECT_EQ(std::get<ExpectNone>(ExchangeOf(s.steps[3]).answer).ms, 300u);
    // A step made only of expect-none has no send at all.
    EXPECT_FALSE(ExchangeOf(s.steps[3]).send);
}

TEST(SequenceFile, ChannelsInEveryForm) {
    struct Case {
        std::string channel;
        Channel expected;
    };
    // Keys a serial channel leaves out take these defaults, and the second and third cases spell
    // out the values expected for them.
    const platform::SerialLineSettings defaults;
    const Case cases[] = {
        {"serial = \"/dev/ttyUSB0\"", SerialChannel{"/dev/ttyUSB0", defaults}},
        {"serial = \"COM2\"\nbaud = 115200\nparity = \"even\"\ndata-bits = 7\nstop-bits = 2",
         SerialChannel{"COM2", {115200, 'E', 7, 2}}},
        {"serial = \"/dev/ttyS0\"\nparity = \"O\"", SerialChannel{"/dev/ttyS0", {9600, 'O', 8, 1}}},
        {"serial = \"/dev/ttyS0\"\nparity = \"1校验\"", SerialChannel{"/dev/ttyS0", {9600, 'M', 8, 1}}},
        {"serial = \"/dev/ttyS0\"\nparity = \"space\"", SerialChannel{"/dev/ttyS0", {9600, 'S', 8, 1}}},
        {"tcp = \"192.168.1.20:502\"", TcpPeer{0xC0A80114, 502}},
        {"tcp = \"192.168.1.20:502\"\nmodbus-tcp = true", TcpPeer{0xC0A80114, 502, true}},
        {"udp = \"10.0.0.255:65535\"", UdpPeer{0x0A0000FF, 65535}},
    };
    for (const Case& c : cases) {
        // Each channel is wrapped in the smallest valid file, with one delay step, since a file
        // without steps is an error.
        const Sequence s = Read(kHead + "[channel]\n" + c.channel + "\n[[step]]\ndelay = 1\n");
        EXPECT_EQ(s.channel, c.expected) << c.channel;
    }
}

TEST(SequenceFile, SetValuesTakeTheWidthTheyAreWrittenIn) {
    // A value keeps the width it is written in: 5 fits one byte, 0x006B written with four digits
    // takes two, "00 00 6B" takes three, 1_000 is 0x03E8 in two bytes and 0o17 is 15, so 0x0F.
    const Sequence s = Read(kHead + R"(
[set]
small = 5
wide = 0x006B
three = "00 00 6B"
text_number = "0x0001"
grouped = 1_000
octal = 0o17
zero = 0
[[step]]
send = "{small} {wide} {three} {text_number} {grouped} {octal} {zero}"
)");
    EXPECT_EQ(s.values,
              (msgtext::Bindings{{"grouped", {0x03, 0xE8}},
                                 {"octal", {0x0F}},
                                 {"small", {0x05}},
                                 {"text_number", {0x00, 0x01}},
                                 {"three", {0x00, 0x00, 0x6B}},
                                 {"wide", {0x00, 0x6B}},
                                 {"zero", {0x00}}}));
}

TEST(SequenceFile, AnyCharacterGoesInStringsAndComments) {
    // Covers TOML's string forms: a line-ending backslash in a multi-line string drops the newline
    // and the leading spaces after it, so "Ä \" then "  x。" reads as "Ä x。", while a literal
    // string keeps its backslash.
    const Sequence s = Read(kHead + R"(# Ärger。「注释」
[[step]]
name = "Ärger。「读」"   # Ą
delay = 1
[[step]]
name = """
Ä \
  x。"""
delay = 1
[[step]]
name = '\Ä'
delay = 1
[[step]]
name = """\
  Ärger"""
delay = 1
)");
    ASSERT_EQ(s.steps.size(), 4u);
    EXPECT_EQ(s.steps[0].name, "Ärger。「读」");
    EXPECT_EQ(s.steps[1].name, "Ä x。");
    EXPECT_EQ(s.steps[2].name, "\\Ä");
    EXPECT_EQ(s.steps[3].name, "Ärger");
}

// The file-level checksum applies to every send and expect without its own; "none" removes it,
// order flips only the byte order, and a named checksum comes with its usual order.
TEST(SequenceFile, ChecksumsComeFromTheFileOrTheStep) {
    const Sequence s = Read(kHead + R"(
checksum = "modbus"
[[step]]
send = "01"
expect = "02"
[[step]]
send = "01"
checksum = "none"
[[step]]
send = "01"
order = "high-first"
[[step]]
send = "01"
checksum = "CRC-16/XMODEM"
[[step]]
send-entry = "Read register 0"
expect = "01 03 *"
)");
    ASSERT_EQ(s.steps.size(), 5u);
    const ChecksumUse modbus{&msgtext::ModbusCrc(), msgtext::ByteOrder::LowFirst};
    EXPECT_EQ(ExchangeOf(s.steps[0]).send->checksum, modbus);
    EXPECT_EQ(ExpectOf(s.steps[0]).checksum, modbus);
    EXPECT_FALSE(ExchangeOf(s.steps[1]).send->checksum);
    EXPECT_EQ(ExchangeOf(s.steps[2]).send->checksum,
              (ChecksumUse{&msgtext::ModbusCrc(), msgtext::ByteOrder::HighFirst}));
    const msgtext::Checksum* xmodem = msgtext::FindChecksum("CRC-16/XMODEM");
    EXPECT_EQ(ExchangeOf(s.steps[3]).send->checksum, (ChecksumUse{xmodem, xmodem->UsualOrder()}));
    // A library entry brings its own checksum; the reply is still checked.
    const Send& entry = *ExchangeOf(s.steps[4]).send;
    // A library entry brings its own bytes and checksum, so the step's send has none, while its
    // expect still takes the file-level one.
    EXPECT_EQ(entry.kind, Send::Kind::LibraryEntry);
    EXPECT_EQ(entry.entry, "Read register 0");
    EXPECT_FALSE(entry.checksum);
    EXPECT_EQ(ExpectOf(s.steps[4]).checksum, modbus);
}

// Each send-entry, under a repeat too, takes its entry's bytes with its
// checksum; a name not there, there twice or with nothing to send is an
// error where the name stands.
TEST(SequenceFile, LibraryEntriesAreTakenByNameOrReportedWhereTheyStand) {
    // Builds an entry from a name, text and optional checksum name; an empty checksum leaves the
    // entry without one.
    const auto entry = [](std::string name, std::string text, std::string checksum = {}) {
        library::Entry made;
        made.name = std::move(name);
        made.text = std::move(text);
        made.checksum = std::move(checksum);
        return made;
    };
    // Groups are addressed by their index in Add: 0 is Modbus and 1 is Other, so "twice" exists in
    // both and only the qualified "Other/twice" names one entry.
    library::Library lib;
    ASSERT_EQ(lib.AddGroup("Modbus"), library::EditError::None);
    ASSERT_EQ(lib.AddGroup("Other"), library::EditError::None);
    ASSERT_EQ(lib.Add(0, entry("read 0", "01 03 00 00 00 01", "CRC-16/MODBUS")), library::EditError::None);
    ASSERT_EQ(lib.Add(0, entry("twice", "01")), library::EditError::None);
    ASSERT_EQ(lib.Add(1, entry("twice", "02")), library::EditError::None);
    ASSERT_EQ(lib.Add(1, entry("empty", "")), library::EditError::None);
    Sequence s = Read(kHead + R"(
[[step]]
repeat = 2
  [[step.step]]
  send-entry = "read 0"
[[step]]
send-entry = "raed 0"
[[step]]
send-entry   =  "twice"
[[step]]
send-entry = "Other/twice"
[[step]]
send-entry = "empty"
)");
    ASSERT_TRUE(SendsLibraryEntries(s));
    // Fills each send's entryBytes and returns one error per send-entry it cannot resolve, in file
    // order; entries under a repeat are resolved too.
    const std::vector<FileError> errors = TakeLibraryEntries(s, lib);
    ASSERT_EQ(errors.size(), 3u);
    // The column is that of the value's opening quote: "send-entry = " is 13 characters, so 14,
    // and with the extra spaces of the next case, 17.
    EXPECT_EQ(errors[0], (FileError{9, 14, Problem::UnknownEntry, "raed 0", "Modbus/read 0"}));
    EXPECT_EQ(errors[1], (FileError{11, 17, Problem::AmbiguousEntry, "twice", "Modbus/twice, Other/twice"}))
        << errors[1].detail;
    EXPECT_EQ(errors[2].line, 15);
    EXPECT_EQ(errors[2].problem, Problem::UnusableEntry);
    const Send& read = *ExchangeOf(std::get<Repeat>(s.steps[0].action).steps[0]).send;
    EXPECT_EQ(read.entryBytes, HexBytes("01 03 00 00 00 01 84 0A"));
    EXPECT_EQ(ExchangeOf(s.steps[3]).send->entryBytes, HexBytes("02"));
    EXPECT_EQ(ErrorText(errors[0], "t.toml", Language::English),
              "t.toml:9:14: the library has no 'raed 0'; the closest: Modbus/read 0");
    // A file that only sends hex needs no library.
    EXPECT_FALSE(SendsLibraryEntries(Read(kHead + "[[step]]\nsend = \"01\"\n")));
}

TEST(SequenceFile, NamesAreKnownFromSetCapturesAndCountersInStepOrder) {
    // Names become known in step order: tid, captured in the first inner step, is usable in the
    // nested repeat after it and in the next top-level step.
    const Sequence s = Read(kHead + R"(
[set]
unit = 1
[[step]]
repeat = 300
counter = "i"
  [[step.step]]
  send = "{unit} {i}"
  expect = "{unit} {i} {tid:2}"
  [[step.step]]
  repeat = 2
  counter = "j"
    [[step.step.step]]
    send = "{i} {j} {tid}"
[[step]]
send = "{tid}"
)");
    ASSERT_EQ(s.steps.size(), 2u);
    const Repeat& outer = std::get<Repeat>(s.steps[0].action);
    // Without counter-bytes the width comes from the largest value: 300 iterations from 0 end at
    // 299 = 0x012B, two bytes, while a repeat of 2 ends at 1, one byte.
    EXPECT_EQ(outer.counterWidth, 2u);  // 299 needs two bytes
    EXPECT_EQ(std::get<Repeat>(outer.steps[1].action).counterWidth, 1u);
}

// The counter is start plus iteration, cut to its width.
TEST(SequenceFile, CountersWrapToTheirWidth) {
    Repeat repeat;
    repeat.counterWidth = 1;
    repeat.counterStart = 0xFE;
    EXPECT_EQ(CounterValue(repeat, 0), Bytes{0xFE});
    EXPECT_EQ(CounterValue(repeat, 1), Bytes{0xFF});
    // 0xFE + 2 = 0x100, which keeps only its low byte 0x00.
    EXPECT_EQ(CounterValue(repeat, 2), Bytes{0x00});
    repeat.counterWidth = 3;
    // 0xFE + 0x10000 = 0x0100FE, which fits three bytes as 01 00 FE.
    EXPECT_EQ(CounterValue(repeat, 0x10000), HexBytes("01 00 FE"));
}

// The part of a FileError the bad-file cases compare; the detail text is left out so each case
// states only where and what.
struct Where {
    int line;
    int column;
    Problem problem;
    std::string subject;

    bool operator==(const Where&) const = default;
};

// Lets googletest print a Where in failure messages instead of raw bytes.
void PrintTo(const Where& w, std::ostream* os) {
    *os << w.line << ":" << w.column << " problem " << static_cast<int>(w.problem) << " '" << w.subject << "'";
}

std::vector<Where> Wheres(const std::vector<FileError>& errors) {
    std::vector<Where> wheres;
    for (const FileError& e : errors) wheres.push_back({e.line, e.column, e.problem, e.subject});
    return wheres;
}

struct BadFile {
    const char* name;
    std::string text;
    std::vector<Where> errors;
};

// Prints only the case name, which keeps parameter descriptions in failure output short.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadSequenceFiles : public ::testing::TestWithParam<BadFile> { };

// Checks the exact list of errors and that every one has text in both languages.
TEST_P(BadSequenceFiles, EveryErrorIsNamedWithItsLineAndColumn) {
    const ParsedSequence parsed = ParseSequence(GetParam().text);
    EXPECT_EQ(Wheres(parsed.errors), GetParam().errors);
    for (const FileError& e : parsed.errors) {
        EXPECT_FALSE(ErrorText(e, "f.toml", Language::Chinese).empty());
        EXPECT_FALSE(ErrorText(e, "f.toml", Language::English).empty());
    }
}

// Columns point at what is wrong: key problems at column 1, a value at its first character, quote
// included, so "parity = " puts the quoted "evn" at column 10, and an unknown name at its brace
// inside the string, so "{unit}" after `send = "` is at column 9.
INSTANTIATE_TEST_SUITE_P(
    Files, BadSequenceFiles,
    ::testing::Values(
        BadFile{"NotToml", kHead + "[[step]]\nsend = \"01 02\" x\n", {{4, 16, Problem::Syntax, ""}}},
        // What toml++ is not given: it misreads some of it (see library::ScreenToml).
        BadFile{"ControlCharacter", kHead + "[[step]]\nname = \"a\x04\"\n", {{4, 10, Problem::Syntax, ""}}},
        // The TOML reader names the string that holds the byte.
        BadFile{"NotUtf8", kHead + "[[step]]\nname = \"\xC3(\"\n", {{4, 8, Problem::Syntax, ""}}},
        BadFile{"LetterOutsideStrings", kHead + "[[step]]\ndelay = 1 Ą\n", {{4, 11, Problem::Syntax, ""}}},
        BadFile{"QuotedKeyBeyondAscii", kHead + "[[step]]\n\"Ä\" = 1\ndelay = 1\n", {{4, 1, Problem::UnknownKey, "Ä"}}},
        BadFile{"TableHeaderWithoutName", kHead + "[\n", {{3, 2, Problem::Syntax, ""}}},
        // The reader names the place after the line's end; the line's end it is.
        BadFile{"UnclosedQuotedKey", kHead + "\"\n", {{3, 2, Problem::Syntax, ""}}},
        BadFile{"RulesFileGiven",
                "format = \"ovelin-rules\"\nversion = 1\n[[rule]]\n",
                {{1, 10, Problem::WrongFormat, "ovelin-rules"}}},
        BadFile{"NoFormat", "version = 1\n[[step]]\ndelay = 1\n", {{1, 1, Problem::WrongFormat, ""}}},
        // A newer file is not read further: its keys may be new.
        BadFile{"NewerVersion",
                "format = \"ovelin-sequence\"\nversion = 2\n[[step]]\nbogus = 1\n",
                {{2, 11, Problem::NewerVersion, "2"}}},
        BadFile{"VersionZeroAndNoSteps",
                "format = \"ovelin-sequence\"\nversion = 0\n",
                {{1, 1, Problem::MissingKey, "[[step]]"}, {2, 11, Problem::BadVersion, "version"}}},
        BadFile{"ModbusTcpWithoutTcp",
                kHead + "[channel]\nudp = \"127.0.0.1:502\"\nmodbus-tcp = true\n[[step]]\ndelay = 1\n",
                {{5, 1, Problem::Needs, "modbus-tcp"}}},
        BadFile{"StepAsOneTable", kHead + "[step]\ndelay = 1\n", {{3, 1, Problem::WrongType, "step"}}},
        BadFile{"ManyErrorsInOneFile",
                kHead + R"(timout = 1000
[channel]
serial = "/dev/ttyUSB0"
baud = 0
parity = "evn"
[set]
unit-id = 1
reg = -1
[[step]]
send = "{unit} 03 00 00"
expect = "01 03 {val:2}"
on-fail = "retry"
[[step]]
send = "01 06 {val+1} {cnt}"
chksum = "x"
)",
                {{3, 1, Problem::UnknownKey, "timout"},
                 {6, 8, Problem::OutOfRange, "baud"},
                 {7, 10, Problem::BadValue, "parity"},
                 {9, 1, Problem::BadName, "unit-id"},
                 {10, 7, Problem::BadValue, "reg"},
                 {12, 9, Problem::UnknownName, "unit"},
                 {14, 11, Problem::BadValue, "on-fail"},
                 {16, 23, Problem::UnknownName, "cnt"},
                 {17, 1, Problem::UnknownKey, "chksum"}}},
        BadFile{"StepKinds",
                kHead + R"([[step]]
send = "01"
delay = 5
[[step]]
name = "nothing to do"
[[step]]
delay = 0
[[step]]
expect-none = 100
timeout = 500
checksum = "CRC-16/MODBUS"
[[step]]
send = "01"
send-text = "A"
checksum = "CRC-99"
[[step]]
send-entry = ""
checksum = "modbus"
[[step]]
send = "{r0}"
expect = "*"
on-fail = "retry 101"
)",
                {{5, 1, Problem::Conflict, "delay"},
                 {6, 1, Problem::MissingKey, "send, send-text, send-entry, expect, expect-none, delay, repeat"},
                 {9, 9, Problem::OutOfRange, "delay"},
                 {12, 1, Problem::Needs, "timeout"},
                 {13, 1, Problem::Needs, "checksum"},
                 {16, 1, Problem::Conflict, "send-text"},
                 {17, 12, Problem::UnknownChecksum, "CRC-99"},
                 {19, 14, Problem::Empty, "send-entry"},
                 {20, 1, Problem::Needs, "checksum"},
                 {22, 9, Problem::BadTemplate, "send"},
                 {24, 11, Problem::BadValue, "on-fail"}}},
        BadFile{"Repeats",
                kHead + R"([set]
i = 1
[[step]]
repeat = 0
counter = "i"
[[step]]
repeat = 3
counter = "k"
counter-bytes = 1
counter-start = 256
  [[step.step]]
  send = "{k} {j}"
  expect = "{k:1}"
[[step]]
send = "{k}"
[[step]]
counter-bytes = 2
[[step]]
repeat = 2
)",
                {{5, 1, Problem::MissingKey, "[[step.step]]"},
                 {6, 10, Problem::OutOfRange, "repeat"},
                 {7, 11, Problem::NameTaken, "i"},
                 {12, 17, Problem::OutOfRange, "counter-start"},
                 {14, 15, Problem::UnknownName, "j"},
                 {15, 13, Problem::ReservedName, "k"},
                 {17, 9, Problem::UnknownName, "k"},
                 {18, 1, Problem::MissingKey, "send, send-text, send-entry, expect, expect-none, delay, repeat"},
                 {20, 1, Problem::MissingKey, "[[step.step]]"}}},
        // Columns count characters, inside strings too: escapes, line-ending
        // backslashes and literal strings are read as written.
        BadFile{"ColumnsInsideStrings",
                kHead + R"([[step]]
send = "01 \t 0G"
[[step]]
send = "\u0030\u0031 0G"
[[step]]
send = """
01 02 \
   03 0G"""
[[step]]
expect = '01 \t'
[[step]]
repeat = 1
step = [ { name = "读写", delay = 5, bogus = 1 } ]
)",
                {{4, 15, Problem::BadTemplate, "send"},
                 {6, 22, Problem::BadTemplate, "send"},
                 {10, 7, Problem::BadTemplate, "send"},
                 {12, 14, Problem::BadPattern, "expect"},
                 {15, 36, Problem::UnknownKey, "bogus"}}}));

// The brace of {unit} is the twelfth character of `send = "01 {unit}"`, which gives 4:12.
TEST(SequenceFile, ErrorTextNamesFileLineAndColumn) {
    const ParsedSequence parsed = ParseSequence(kHead + "[[step]]\nsend = \"01 {unit}\"\n");
    ASSERT_EQ(parsed.errors.size(), 1u);
    EXPECT_EQ(ErrorText(parsed.errors[0], "seq.toml", Language::English),
              "seq.toml:4:12: the name 'unit' has no value here (no set, earlier capture or counter gives it)");
    // Without a language argument the text comes out in Chinese.
    EXPECT_EQ(ErrorText(parsed.errors[0], "seq.toml"),
              "seq.toml:4:12: 名称 “unit” 在此处还没有值（set、之前的捕获或计数器都没有给出）");
}

// An override must fit the width of the file's value for that name, and any error leaves every
// value unchanged.
TEST(SequenceOverrides, TakeTheWidthOfTheFilesValue) {
    struct Case {
        std::vector<std::string> assignments;
        std::vector<OverrideError::Problem> problems;
        msgtext::Bindings values;  // after
    };
    using P = OverrideError::Problem;
    const msgtext::Bindings file{{"register", {0x00, 0x00}}, {"unit", {0x01}}};
    // register=300 becomes 0x012C in the register's two bytes, and unit=300 needs two bytes where
    // unit has one, so it is a BadValue.
    const Case cases[] = {
        {{"unit=5"}, {}, {{"register", {0x00, 0x00}}, {"unit", {0x05}}}},
        {{"register=300", "unit=0x0A"}, {}, {{"register", {0x01, 0x2C}}, {"unit", {0x0A}}}},
        {{"register=00 6B"}, {}, {{"register", {0x00, 0x6B}}, {"unit", {0x01}}}},
        // One bad override and nothing changes.
        {{"unit=5", "unit=300"}, {P::BadValue}, file},
        {{"register=00 00 01"}, {P::BadValue}, file},
        {{"nope=1", "unit", "=5", "unit=x"}, {P::UnknownName, P::NotAssignment, P::NotAssignment, P::BadValue}, file},
    };
    for (const Case& c : cases) {
        Sequence s;
        s.values = file;
        const std::vector<OverrideError> errors = ApplyOverrides(s, c.assignments);
        std::vector<P> problems;
        for (const OverrideError& e : errors) problems.push_back(e.problem);
        // The first assignment labels the case in failure output.
        EXPECT_EQ(problems, c.problems) << c.assignments[0];
        EXPECT_EQ(s.values, c.values) << c.assignments[0];
    }
    Sequence s;
    s.values = file;
    // Checked apart so the error's text can be compared with the width it names.
    const std::vector<std::string> tooWide{"unit=300"};
    const std::vector<OverrideError> errors = ApplyOverrides(s, tooWide);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(OverrideErrorText(errors[0], Language::English),
              "--set 'unit=300': the value must be a number or hex bytes that fit in 1 byte");
}

}  // namespace
}  // namespace sequence
