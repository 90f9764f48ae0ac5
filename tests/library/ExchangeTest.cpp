// Imports from CuteCom's and Bray's Terminal's macro files and Packet
// Sender's exported list, read from files those programs wrote (see
// data/README.md), and the export as a macro file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/Exchange.h"
#include "library/Library.h"
#include "support/Files.h"

using library::EditError;
using library::Entry;
using library::Import;
using library::Library;
using library::SkipReason;
using library::TextMode;
using testing::ElementsAre;
using testing::FieldsAre;

namespace {

// Builds the path from OVELIN_LIBRARY_DATA, which the build must define, joined to the file name
// with a slash, and returns the whole file as text.
std::string Data(const char* name) { return testsupport::ReadFile(std::string(OVELIN_LIBRARY_DATA) + "/" + name); }

// Returns the bytes the entry would send, with its checksum. A failed conversion is recorded as a
// test failure naming the entry, but the bytes are still returned, so the comparison that follows
// also reports.
std::vector<std::uint8_t> Sent(const Entry& entry) {
    const library::EntryBytes bytes = library::BytesOf(entry);
    EXPECT_EQ(bytes.error, library::BytesError::None) << entry.name;
    return bytes.bytes;
}

// Turns each char of the text into one byte, with no terminator, so expected ASCII commands can be
// written as plain strings.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Collects the entry names in group order, for matching with ElementsAre.
std::vector<std::string> Names(const library::Group& group) {
    std::vector<std::string> names;
    for (const Entry& entry : group.entries) names.push_back(entry.name);
    return names;
}

}  // namespace

// The file holds 24 buttons named "Macro 01" to "Macro 24". The button number modulo 3 picks which
// of three command forms that button holds. For example, button 4 gives 4 % 3 = 1, so "CMD04\r\n"
// in Hex mode. Button 2 gives 1 03 00 02 00 01. Button 3 gives an ASCII entry.
TEST(TmfImport, TwentyFourMacrosWithTheirDollarBytes) {
    // Bray's Terminal's 24 buttons, CRLF line ends.
    const Import import = library::ImportTmf(Data("macros-24.tmf"));
    // This is an assertion rather than an expectation because every check below reads the imported
    // group.
    ASSERT_TRUE(import.recognised);
    EXPECT_TRUE(import.skipped.empty());
    EXPECT_TRUE(import.renamed.empty());
    ASSERT_EQ(import.group.entries.size(), 24U);
    for (int i = 1; i <= 24; ++i) {
        // Buttons are counted from 1, so button i sits at index i - 1.
        const Entry& entry = import.group.entries[static_cast<std::size_t>(i - 1)];
        // Sixteen chars hold "Macro 24" with room to spare. The "%02d" pads to two digits, so
        // button 7 is "Macro 07".
        char name[16];
        std::snprintf(name, sizeof name, "Macro %02d", i);
        EXPECT_EQ(entry.name, name);
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i);
        std::vector<std::uint8_t> expected;
        switch (i % 3) {
            case 1:  // "CMDnn$0D$0a": the digits in either case
                expected = Bytes(std::string("CMD") + number + "\r\n");
                EXPECT_EQ(entry.mode, TextMode::Hex) << name;
                break;
            case 2:  // "$01$03$00$nn$00$01", nn in hex
                // The fourth byte is the button number itself. So button 14 sends 0x0E there,
                // written as two hex digits in the file.
                expected = {0x01, 0x03, 0x00, static_cast<std::uint8_t>(i), 0x00, 0x01};
                EXPECT_EQ(entry.mode, TextMode::Hex) << name;
                break;
            // Only "$7e" is a full escape here. "$5" stays as typed, so the entry stays in ASCII
            // mode with its text readable, and "~" stands where the escape was.
            default:  // "price $5 #n$7e": a "$" without two hex digits is itself
                expected = Bytes("price $5 #" + std::to_string(i) + "~");
                EXPECT_EQ(entry.mode, TextMode::Asc) << name;
                EXPECT_EQ(entry.text, "price $5 #" + std::to_string(i) + "~") << name;
        }
        EXPECT_EQ(Sent(entry), expected) << name;
    }
    // An entry made only of "$"-escapes is stored as spaced hex text. Button 2 shows the form.
    EXPECT_EQ(import.group.entries[1].text, "01 03 00 02 00 01");
}

// Three named macros come from a file the terminal program saved itself. The empty buttons yield
// neither entries nor skipped reports.
TEST(TmfImport, CuteComsOwnFileTakesItsMacrosAndPassesOverEmptyButtons) {
    const Import import = library::ImportTmf(Data("cutecom-0.51-saved.tmf"));
    ASSERT_TRUE(import.recognised);
    EXPECT_TRUE(import.skipped.empty());
    EXPECT_TRUE(import.renamed.empty());
    EXPECT_THAT(Names(import.group), ElementsAre("Signal", "Read reg", "M3"));
    EXPECT_EQ(Sent(import.group.entries[0]), Bytes("AT+CSQ\r\n"));
    // The eight bytes include 84 0A, which are taken as plain command bytes; no checksum is added
    // on import.
    EXPECT_EQ(Sent(import.group.entries[1]), (std::vector<std::uint8_t>{1, 3, 0, 0, 0, 1, 0x84, 0x0A}));
    // A "$" before a space, or before "4G", where G is not a hex digit, is kept as a literal
    // dollar sign.
    EXPECT_EQ(Sent(import.group.entries[2]), Bytes("hello $ world $4G"));
}

TEST(TmfImport, WhatIsNotTakenOrTakenUnderAnotherName) {
    const std::string head = "# Terminal macro file v2\n";
    // A v1 header, empty text, and an INI-style list are all not recognised. Only a v2 header,
    // optionally after a UTF-8 byte order mark, is.
    EXPECT_FALSE(library::ImportTmf("# Terminal macro file v1\nA\nB\n").recognised);
    EXPECT_FALSE(library::ImportTmf("").recognised);
    EXPECT_FALSE(library::ImportTmf("[NAMES]\nsize=0\n").recognised);
    EXPECT_TRUE(library::ImportTmf("\xEF\xBB\xBF" + head).recognised) << "a byte order mark";

    const Import import = library::ImportTmf(head +
                                             "Reset\n"
                                             "\n"  // named, no command: reported
                                             "\n"  // no name: the button's, M2
                                             "$05\n"
                                             "Twice\n"
                                             "A\n"
                                             "Twice\n"
                                             "B\n"
                                             " Tab\there \n"  // cleaned
                                             "C\n"
                                             "Caf\xE9\n"  // Latin-1
                                             "D\n"
                                             "Last\n");  // no command line at all
    ASSERT_TRUE(import.recognised);
    // The second "Twice" becomes "Twice (2)". The tab becomes a space and the ends are trimmed.
    // Byte 0xE9 is read as Latin-1 and stored as UTF-8 "é".
    EXPECT_THAT(Names(import.group), ElementsAre("M2", "Twice", "Twice (2)", "Tab here", "Café"));
    EXPECT_EQ(Sent(import.group.entries[0]), (std::vector<std::uint8_t>{0x05}));
    EXPECT_EQ(import.group.entries[0].text, "05");
    ASSERT_EQ(import.skipped.size(), 2U);
    // The fields are source line, name, reason and detail. The line is where the button's name
    // stands: Reset on 2, Last on 14.
    EXPECT_THAT(import.skipped[0], FieldsAre(2, "Reset", SkipReason::NoCommand, ""));
    EXPECT_THAT(import.skipped[1], FieldsAre(14, "Last", SkipReason::NoCommand, ""));
    ASSERT_EQ(import.renamed.size(), 3U);
    // Each rename is recorded as old name, then new name. The filled-in M2 is not a rename, so
    // only three are listed.
    EXPECT_THAT(import.renamed[0], FieldsAre("Twice", "Twice (2)"));
    EXPECT_THAT(import.renamed[1], FieldsAre(" Tab\there ", "Tab here"));
    EXPECT_THAT(import.renamed[2], FieldsAre("Caf\xE9", "Café"));

    // A single command of 64001 characters is refused as TooLong instead of being imported.
    const Import huge = library::ImportTmf(head + "Big\n" + std::string(64001, 'x') + "\n");
    ASSERT_EQ(huge.skipped.size(), 1U);
    EXPECT_EQ(huge.skipped[0].reason, SkipReason::TooLong);
}

TEST(PacketSenderImport, TheRealProgramsExport) {
    const std::string text = Data("packetsender-8.1.1-export.ini");
    const Import import = library::ImportPacketSender(text);
    ASSERT_TRUE(import.recognised);
    // In the list's own order ([NAMES]), not the file's.
    EXPECT_THAT(Names(import.group), ElementsAre("Read holding register", "AT query", "读取温度"));
    const std::vector<Entry>& entries = import.group.entries;
    EXPECT_EQ(entries[0].text, "01 03 00 00 00 01 84 0A");
    // The note is built from the packet's protocol, then host and port joined by a colon.
    EXPECT_EQ(entries[0].note, "UDP 127.0.0.1:502");
    EXPECT_EQ(entries[1].text, "41 54 2B 43 53 51 0D 0A");
    EXPECT_EQ(entries[1].note, "TCP 127.0.0.1:11000");
    EXPECT_EQ(Sent(entries[1]), Bytes("AT+CSQ\r\n"));
    EXPECT_EQ(Sent(entries[2]), (std::vector<std::uint8_t>{1, 4, 0, 1, 0, 1}));
    // Every packet imported from this export is stored in Hex mode, whatever its bytes spell.
    for (const Entry& entry : entries) EXPECT_EQ(entry.mode, TextMode::Hex);

    ASSERT_EQ(import.skipped.size(), 1U);
    // The HTTP request is skipped, with its method as the detail. Its line is that of its section
    // header, where the space in the name is written as %20.
    const library::Skipped& http = import.skipped[0];
    EXPECT_THAT(http, FieldsAre(testing::_, "Status page", SkipReason::HttpRequest, "HTTP Get"));
    EXPECT_EQ(testsupport::Lines(text)[static_cast<std::size_t>(http.line - 1)], "[Status%20page]");
    EXPECT_TRUE(import.renamed.empty());

    // AdoptGroup takes the group under a chosen name and reports its index through the optional
    // pointer.
    Library lib;
    std::size_t group = 0;
    ASSERT_EQ(lib.AdoptGroup(import.group, "packetsender-export", &group), EditError::None);
    // Adopting the same group again under a taken name gives it a " (2)" suffix instead of
    // refusing.
    ASSERT_EQ(lib.AdoptGroup(import.group, "packetsender-export"), EditError::None);
    EXPECT_EQ(lib.Groups()[1].name, "packetsender-export (2)");
}

// Each case is wrapped in a one-packet INI text, testing how the name and hexString values are
// decoded.
TEST(PacketSenderImport, ValuesAsQSettingsWritesThem) {
    struct Case {
        const char* what;
        const char* name;  // as written after "name="
        const char* hex;   // as written after "hexString="
        std::string expectedName;
        std::vector<std::uint8_t> expectedBytes;
    };
    const std::vector<Case> cases{
        {"quoted, with the writer's trailing space", "Get", "\"47 45 54 20 \"", "Get", {0x47, 0x45, 0x54, 0x20}},
        {"UTF-16 escapes", "\\x8bfb\\x53d6", "01", "读取", {0x01}},
        {"an escape stops at a digit's own escape", "\\x6e29\\x31", "01", "温1", {0x01}},
        {"a pair of surrogates", "\\xd83d\\xde00 smile", "01", "😀 smile", {0x01}},
        {"a lone surrogate", "\\xd83d!", "01", "\xEF\xBF\xBD!", {0x01}},
        {"C escapes", "\\\"q\\\" a\\\\b", "01", "\"q\" a\\b", {0x01}},
        {"a control character, cleaned", "tab\\there", "01", "tab here", {0x01}},
        {"quotes keep commas and equals", "\"a=b, c\"", "01", "a=b, c", {0x01}},
        {"a leading @ doubled", "@@home", "01", "@home", {0x01}},
        {"padding around the value", "   Padded   ", "  0a 0b  ", "Padded", {0x0A, 0x0B}},
        {"octal", "\\101\\102", "01", "AB", {0x01}},
    };
    for (const Case& c : cases) {
        // With toIP "::1", the host is put in brackets in the note, so the port after the colon
        // stays unambiguous.
        const Import import = library::ImportPacketSender(std::string("[p]\nname=") + c.name + "\nhexString=" + c.hex +
                                                          "\ntcpOrUdp=UDP\ntoIP=::1\nport=5000\n");
        ASSERT_EQ(import.group.entries.size(), 1U) << c.what;
        EXPECT_EQ(import.group.entries[0].name, c.expectedName) << c.what;
        EXPECT_EQ(Sent(import.group.entries[0]), c.expectedBytes) << c.what;
        EXPECT_EQ(import.group.entries[0].note, "UDP [::1]:5000") << c.what;
    }
}

TEST(PacketSenderImport, PacketsThatCannotBeTaken) {
    const Import import = library::ImportPacketSender("[a]\nname=Empty\nhexString=\ntcpOrUdp=TCP\n"
                                                      "[b]\nname=Bad\nhexString=zz 41\ntcpOrUdp=UDP\n"
                                                      "[c]\nname=Post\nhexString=41\ntcpOrUdp=HTTPS Post\n"
                                                      "[d]\nname=Good\nhexString=41\ntcpOrUdp=SSL\n"
                                                      "[e]\nname=Good\nhexString=42\ntcpOrUdp=UDP\n");
    ASSERT_TRUE(import.recognised);
    EXPECT_THAT(Names(import.group), ElementsAre("Good", "Good (2)"));
    // With no toIP or port in the section, the note holds only the protocol.
    EXPECT_EQ(import.group.entries[0].note, "SSL");
    ASSERT_EQ(import.skipped.size(), 3U);
    EXPECT_THAT(import.skipped[0], FieldsAre(1, "Empty", SkipReason::NoBytes, ""));
    // For BadHex the detail is the hex string as written. For HttpRequest, it is the protocol
    // value.
    EXPECT_THAT(import.skipped[1], FieldsAre(5, "Bad", SkipReason::BadHex, "zz 41"));
    EXPECT_THAT(import.skipped[2], FieldsAre(9, "Post", SkipReason::HttpRequest, "HTTPS Post"));

    EXPECT_FALSE(library::ImportPacketSender("[Desktop Entry]\nName=Ovelin\n").recognised);
    EXPECT_FALSE(library::ImportPacketSender("# Terminal macro file v2\nA\n01\n").recognised);
    // A [NAMES] section with size 0 is still recognised, and simply yields no entries.
    EXPECT_TRUE(library::ImportPacketSender("[NAMES]\nsize=0\n").recognised) << "an empty list is still a list";
}

TEST(TmfExport, CommandsAreTheBytesSentAndReadBackTheSame) {
    Library lib;
    ASSERT_EQ(lib.AddGroup("Modbus"), EditError::None);
    ASSERT_EQ(lib.AddGroup("Modem"), EditError::None);
    Entry read;
    read.name = "Read reg";
    read.text = "01 03 00 00 00 01";
    read.checksum = "CRC-16/MODBUS";
    ASSERT_EQ(lib.Add(0, read), EditError::None);
    Entry price;
    price.name = "Price";
    price.mode = TextMode::Asc;
    price.text = "$24.50\r\n";
    ASSERT_EQ(lib.Add(1, price), EditError::None);
    Entry broken;
    broken.name = "Broken";
    broken.text = "01 0";
    ASSERT_EQ(lib.Add(1, broken), EditError::None);

    const library::TmfExport all = library::ExportTmf(lib);
    // Hex entries are written as "$"-pairs with the checksum bytes appended (84 0A). In ASCII text
    // a "$" is itself written as "$24", giving "$2424.50", and CR LF become "$0D$0A". Both groups
    // go into one flat list with no group names. Broken is left out.
    EXPECT_EQ(all.text,
              "# Terminal macro file v2\n"
              "Read reg\n"
              "$01$03$00$00$00$01$84$0A\n"
              "Price\n"
              "$2424.50$0D$0A\n");
    ASSERT_EQ(all.skipped.size(), 1U);
    // Exported entries have no source line, so the line field is 0.
    EXPECT_THAT(all.skipped[0], FieldsAre(0, "Broken", SkipReason::BadHex, ""));

    // Reading the export back must give the same bytes for each entry, which shows the
    // "$"-escaping is undone exactly.
    const Import back = library::ImportTmf(all.text);
    ASSERT_EQ(back.group.entries.size(), 2U);
    EXPECT_EQ(Sent(back.group.entries[0]), Sent(lib.At({0, 0})));
    EXPECT_EQ(Sent(back.group.entries[1]), Sent(lib.At({1, 0})));

    // Given a group index, ExportTmf writes only that group's entries under the same header.
    EXPECT_EQ(library::ExportTmf(lib, 1).text, "# Terminal macro file v2\nPrice\n$2424.50$0D$0A\n");
}
