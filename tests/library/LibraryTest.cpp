// The library's model: its edits and what it refuses, lookup by the names a
// user types, and the bytes an entry sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Entries.h"
#include "library/Library.h"
#include "msgtext/MessageCodec.h"

using library::BytesError;
using library::EditError;
using library::Entry;
using library::EntryRef;
using library::Library;
using library::Lookup;
using library::TextMode;
using testing::ElementsAre;

namespace {

using librarytest::Hex;

// Two groups: "Modbus" {Read reg (F1), Write reg}, "AT" {Signal, Read reg}.
Library Sample() {
    // The EXPECT_EQ checks inside this helper report their failures in whichever test calls
    // Sample, and the library is still returned. Groups get indices in the order they are added:
    // Modbus is 0 and AT is 1.
    Library lib;
    EXPECT_EQ(lib.AddGroup("Modbus"), EditError::None);
    EXPECT_EQ(lib.AddGroup("AT"), EditError::None);
    // Read reg gets both a checksum and key 1, so F1 is bound to {0, 0}. The KeyTaken cases and
    // the KeyHolder(1) check later depend on this.
    Entry read = Hex("Read reg", "01 03 00 00 00 01");
    read.checksum = "CRC-16/MODBUS";
    read.key = 1;
    EXPECT_EQ(lib.Add(0, read), EditError::None);
    EXPECT_EQ(lib.Add(0, Hex("Write reg", "01 06 00 00 12 34")), EditError::None);
    // "AT+CSQ" only makes sense as characters, so the mode is switched to Asc. In that mode
    // BytesOf sends the text's characters, as the asc case in LibraryBytes shows.
    Entry signal = Hex("Signal", "AT+CSQ");
    signal.mode = TextMode::Asc;
    EXPECT_EQ(lib.Add(1, signal), EditError::None);
    // The same name in a second group is accepted: names only have to be unique within a group.
    // The lookup tests use this pair to get an Ambiguous result.
    EXPECT_EQ(lib.Add(1, Hex("Read reg", "41 54")), EditError::None);
    return lib;
}

// Indexes Groups() without a bounds check, so callers pass only groups that exist.
std::vector<std::string> Names(const Library& lib, std::size_t group) {
    std::vector<std::string> names;
    for (const Entry& entry : lib.Groups()[group].entries) names.push_back(entry.name);
    return names;
}

// Turns each reference into the "Group/Name" text that QualifiedName gives, for example
// "Modbus/Read reg", so results can be compared as strings.
std::vector<std::string> Qualified(const Library& lib, const std::vector<EntryRef>& refs) {
    std::vector<std::string> names;
    for (const EntryRef& ref : refs) names.push_back(library::QualifiedName(lib, ref));
    return names;
}

// Narrows each int to a byte, so char literals and hex values can share one list. A value above
// 255 would wrap modulo 256.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (const int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

}  // namespace

// Each case starts from a fresh Sample and changes a valid "Poll" entry in exactly one way. Add
// must refuse it with the listed error and leave the library equal to its copy. The key case is
// added to group 1 while F1 belongs to group 0, so keys are unique across the whole library. A
// name clash only counts within the same group.
TEST(LibraryEdits, RefusesWhatWouldMakeTwoEntriesAlikeOrCannotBeKept) {
    struct Case {
        const char* what;
        std::size_t group;
        std::function<void(Entry&)> change;
        EditError expected;
    };
    const std::vector<Case> cases{
        {"empty name", 0, [](Entry& e) { e.name = ""; }, EditError::EmptyName},
        {"space in front", 0, [](Entry& e) { e.name = " Poll"; }, EditError::BadName},
        {"space at the end", 0, [](Entry& e) { e.name = "Poll "; }, EditError::BadName},
        {"tab", 0, [](Entry& e) { e.name = "Po\tll"; }, EditError::BadName},
        {"line break", 0, [](Entry& e) { e.name = "Po\nll"; }, EditError::BadName},
        {"not UTF-8", 0, [](Entry& e) { e.name = "Po\xFFll"; }, EditError::BadName},
        {"name of the group's other entry", 0, [](Entry& e) { e.name = "Write reg"; }, EditError::NameTaken},
        {"text not UTF-8", 0, [](Entry& e) { e.text = "\xC3"; }, EditError::NotUtf8},
        {"note not UTF-8", 0, [](Entry& e) { e.note = "\x80"; }, EditError::NotUtf8},
        {"unknown checksum", 0, [](Entry& e) { e.checksum = "CRC-17"; }, EditError::NoSuchChecksum},
        {"order without checksum", 0, [](Entry& e) { e.order = msgtext::ByteOrder::HighFirst; },
         EditError::OrderWithoutChecksum},
        {"F13", 0, [](Entry& e) { e.key = 13; }, EditError::NoSuchKey},
        {"negative key", 0, [](Entry& e) { e.key = -1; }, EditError::NoSuchKey},
        {"key bound in another group", 1, [](Entry& e) { e.key = 1; }, EditError::KeyTaken},
        {"no such group", 7, [](Entry&) {}, EditError::NoSuchGroup},
    };
    for (const Case& c : cases) {
        Library lib = Sample();
        // Works because Library copies by value and compares by content; both are needed for the
        // "nothing changed" check.
        const Library before = lib;
        Entry entry = Hex("Poll", "01 02");
        c.change(entry);
        EXPECT_EQ(lib.Add(c.group, entry), c.expected) << c.what;
        EXPECT_EQ(lib, before) << c.what << ": a refused edit changes nothing";
    }

    // The same checks hold for an edit, which may keep the entry's own name and key.
    Library lib = Sample();
    // Saving an entry back with its own name and its own key 1 succeeds, because an entry does not
    // collide with itself.
    Entry read = lib.At({0, 0});
    read.text = "01 03 00 00 00 02";
    EXPECT_EQ(lib.Edit({0, 0}, read), EditError::None);
    // The key is changed to 2 so that only the name "Read reg" collides when this entry is written
    // over {0, 1}.
    read.key = 2;
    EXPECT_EQ(lib.Edit({0, 1}, read), EditError::NameTaken);
    EXPECT_EQ(lib.Rename({0, 1}, "Read reg"), EditError::NameTaken);
    // {1, 1} is AT/Read reg, and AT already holds Signal.
    EXPECT_EQ(lib.Rename({1, 1}, "Signal"), EditError::NameTaken);
    Entry write = lib.At({0, 1});
    write.key = 1;
    EXPECT_EQ(lib.Edit({0, 1}, write), EditError::KeyTaken);
    // Index 9 is past the end of group 0, which holds 2 entries.
    EXPECT_EQ(lib.Edit({0, 9}, write), EditError::NoSuchEntry);
    // Only the first edit went through; every later refusal left the stored text alone.
    EXPECT_EQ(lib.At({0, 0}).text, "01 03 00 00 00 02");
}

// The lowercase alias "modbus" is accepted and stored under the catalogue name. The new entry is
// appended, so with 2 entries already in group 0 its reference is {0, 2}.
TEST(LibraryEdits, ChecksumIsKeptUnderItsCatalogueName) {
    Library lib = Sample();
    Entry entry = Hex("Poll", "01 02");
    entry.checksum = "modbus";
    EntryRef added;
    ASSERT_EQ(lib.Add(0, entry, &added), EditError::None);
    EXPECT_EQ(lib.At(added).checksum, "CRC-16/MODBUS");
    EXPECT_EQ(added, (EntryRef{0, 2}));
}

// Duplicate inserts the copy right after the original and names it with the first free " (n)",
// starting at 2. Trace: the first copy, "Read reg (2)", goes to {0, 1}. The second copy, "Read reg
// (3)", also goes to {0, 1} and pushes (2) down to index 2. So `copy` now refers to (3).
TEST(LibraryEdits, DuplicateRenameDeleteAndMove) {
    Library lib = Sample();
    EntryRef copy;
    ASSERT_EQ(lib.Duplicate({0, 0}, &copy), EditError::None);
    ASSERT_EQ(lib.Duplicate({0, 0}), EditError::None);
    EXPECT_EQ(copy, (EntryRef{0, 1}));
    EXPECT_THAT(Names(lib, 0), ElementsAre("Read reg", "Read reg (3)", "Read reg (2)", "Write reg"));
    // A copy never keeps the original's key, so F1 stays bound only to {0, 0}.
    EXPECT_EQ(lib.At({0, 1}).key, 0) << "a key is bound once: the copy has none";
    EXPECT_EQ(lib.At({0, 1}).text, lib.At({0, 0}).text);
    EXPECT_EQ(lib.At({0, 0}).key, 1);

    ASSERT_EQ(lib.Rename({0, 1}, "Read reg 3"), EditError::None);
    // {0, 2} is "Read reg (2)" at this point.
    ASSERT_EQ(lib.Delete({0, 2}), EditError::None);
    EXPECT_THAT(Names(lib, 0), ElementsAre("Read reg", "Read reg 3", "Write reg"));

    // Reorder: to the front, past the end (clamped), and back.
    EntryRef moved;
    // The target index counts positions after the entry has been taken out. Moving Write reg from
    // index 2 to index 0 puts it first.
    ASSERT_EQ(lib.Move({0, 2}, 0, 0, &moved), EditError::None);
    EXPECT_EQ(moved, (EntryRef{0, 0}));
    EXPECT_THAT(Names(lib, 0), ElementsAre("Write reg", "Read reg", "Read reg 3"));
    // The list without Write reg has 2 entries, so 99 is clamped to 2, the end.
    ASSERT_EQ(lib.Move({0, 0}, 0, 99, &moved), EditError::None);
    EXPECT_EQ(moved, (EntryRef{0, 2}));
    EXPECT_THAT(Names(lib, 0), ElementsAre("Read reg", "Read reg 3", "Write reg"));
    // Taking Read reg out leaves [Read reg 3, Write reg]; inserting at 1 gives the order checked
    // below.
    ASSERT_EQ(lib.Move({0, 0}, 0, 1), EditError::None);
    EXPECT_THAT(Names(lib, 0), ElementsAre("Read reg 3", "Read reg", "Write reg"));

    // Between groups: at an index, and refused onto a name the group has.
    ASSERT_EQ(lib.Move({0, 0}, 1, 1, &moved), EditError::None);
    EXPECT_EQ(moved, (EntryRef{1, 1}));
    EXPECT_THAT(Names(lib, 1), ElementsAre("Signal", "Read reg 3", "Read reg"));
    const Library before = lib;
    // {0, 0} is now "Read reg", a name AT already has.
    EXPECT_EQ(lib.Move({0, 0}, 1, 0), EditError::NameTaken);
    EXPECT_EQ(lib.Move({0, 0}, 5, 0), EditError::NoSuchGroup);
    EXPECT_EQ(lib.Move({4, 0}, 0, 0), EditError::NoSuchEntry);
    // None of the three refused moves changed anything.
    EXPECT_EQ(lib, before);
}

// Copy assignment serves as undo: the restored copy equals a freshly built Sample, and the F1
// binding comes back with it.
TEST(LibraryEdits, CopyIsASnapshotToRestore) {
    Library lib = Sample();
    const Library snapshot = lib;
    ASSERT_EQ(lib.Delete({0, 0}), EditError::None);
    ASSERT_EQ(lib.DeleteGroup(1), EditError::None);
    EXPECT_NE(lib, snapshot);
    lib = snapshot;  // undo
    EXPECT_EQ(lib, Sample());
    EXPECT_EQ(lib.KeyHolder(1), (EntryRef{0, 0}));
}

// Group names must be non-empty, unique and free of "/", which separates group from entry in
// FindByName. Renaming a group to its own name counts as no clash. Non-ASCII names are allowed,
// and the index of the new group is returned through the pointer.
TEST(LibraryGroups, NamesAreUniqueAndWithoutSlash) {
    Library lib = Sample();
    EXPECT_EQ(lib.AddGroup("Modbus"), EditError::NameTaken);
    EXPECT_EQ(lib.AddGroup("A/B"), EditError::SlashInGroupName);
    EXPECT_EQ(lib.AddGroup(""), EditError::EmptyName);
    EXPECT_EQ(lib.RenameGroup(1, "Modbus"), EditError::NameTaken);
    EXPECT_EQ(lib.RenameGroup(1, "AT/2"), EditError::SlashInGroupName);
    EXPECT_EQ(lib.RenameGroup(0, "Modbus"), EditError::None);
    EXPECT_EQ(lib.RenameGroup(1, "Modem"), EditError::None);
    std::size_t added = 0;
    EXPECT_EQ(lib.AddGroup("读取", &added), EditError::None);
    EXPECT_EQ(added, 2U);

    // The folded flag moves with the group. MoveGroup clamps an index past the end to the last
    // place, which is 2 with three groups.
    EXPECT_EQ(lib.SetFolded(1, true), EditError::None);
    EXPECT_EQ(lib.MoveGroup(1, 0), EditError::None);
    EXPECT_EQ(lib.Groups()[0].name, "Modem");
    EXPECT_TRUE(lib.Groups()[0].folded);
    EXPECT_EQ(lib.MoveGroup(0, 10), EditError::None);
    EXPECT_EQ(lib.Groups()[2].name, "Modem");
    EXPECT_EQ(lib.DeleteGroup(2), EditError::None);
    EXPECT_EQ(lib.Groups().size(), 2U);
    EXPECT_EQ(lib.DeleteGroup(2), EditError::NoSuchGroup);
}

// AdoptGroup takes a whole group under the requested name, or under " (n)" with the first free n,
// keeping the entries in order. The imported group is refused whole if it holds two entries with
// the same name, or a key already bound in the library.
TEST(LibraryGroups, AdoptedGroupTakesAFreeNameOrNothing) {
    Library lib = Sample();
    library::Group imported;
    imported.entries = {Hex("One", "01"), Hex("Two", "02")};
    std::size_t index = 0;
    ASSERT_EQ(lib.AdoptGroup(imported, "AT", &index), EditError::None);
    EXPECT_EQ(lib.Groups()[index].name, "AT (2)");
    // This call passes no index pointer, so the new group is read from back().
    ASSERT_EQ(lib.AdoptGroup(imported, "AT"), EditError::None);
    EXPECT_EQ(lib.Groups().back().name, "AT (3)");
    EXPECT_THAT(Names(lib, index), ElementsAre("One", "Two"));

    const Library before = lib;
    imported.entries.push_back(Hex("One", "03"));
    EXPECT_EQ(lib.AdoptGroup(imported, "Other"), EditError::NameTaken);
    imported.entries.back().name = "Three";
    imported.entries.back().key = 1;  // F1 is Modbus/Read reg's
    EXPECT_EQ(lib.AdoptGroup(imported, "Other"), EditError::KeyTaken);
    EXPECT_EQ(lib, before);
}

// KeyName and KeyFromName round-trip F1 to F12. Key 0 or any key above 12 has no name. Parsing
// ignores letter case but rejects a leading zero, trailing characters and any other prefix, and
// returns 0 for all of these.
TEST(LibraryKeys, NamesOfTheTwelveFunctionKeys) {
    for (int key = 1; key <= 12; ++key) {
        EXPECT_EQ(library::KeyFromName(library::KeyName(key)), key);
    }
    EXPECT_EQ(library::KeyName(1), "F1");
    EXPECT_EQ(library::KeyName(12), "F12");
    EXPECT_EQ(library::KeyName(0), "");
    EXPECT_EQ(library::KeyName(13), "");
    EXPECT_EQ(library::KeyFromName("f5"), 5);
    for (const char* notAKey : {"", "F", "F0", "F01", "F13", "F1x", "G1", "Ctrl+1", "F100"}) {
        EXPECT_EQ(library::KeyFromName(notAKey), 0) << notAKey;
    }
}

// A leading "Group/" narrows the search only when that prefix is an existing group. A bare name is
// searched in every group, and two hits give Ambiguous with the candidates in group order.
TEST(LibraryLookup, ByNameByGroupAndNameAndAmbiguous) {
    Library lib = Sample();
    Entry slashed = Hex("GET /status", "01");
    // The name contains a slash, so it tests the fallback: there is no group "GET ", so the whole
    // text is taken as the name.
    ASSERT_EQ(lib.Add(1, slashed), EditError::None);

    Lookup found = library::FindByName(lib, "Write reg");
    EXPECT_EQ(found.kind, Lookup::Kind::Found);
    EXPECT_EQ(found.found, (EntryRef{0, 1}));

    found = library::FindByName(lib, "AT/Read reg");
    EXPECT_EQ(found.kind, Lookup::Kind::Found);
    EXPECT_EQ(found.found, (EntryRef{1, 1}));

    // No group "GET ": the whole text is the entry's name.
    found = library::FindByName(lib, "GET /status");
    EXPECT_EQ(found.kind, Lookup::Kind::Found);
    EXPECT_EQ(found.found, (EntryRef{1, 2}));
    // The text is split at its first slash, giving group AT and name "GET /status".
    EXPECT_EQ(library::FindByName(lib, "AT/GET /status").found, (EntryRef{1, 2}));

    const Lookup both = library::FindByName(lib, "Read reg");
    EXPECT_EQ(both.kind, Lookup::Kind::Ambiguous);
    EXPECT_THAT(Qualified(lib, both.candidates), ElementsAre("Modbus/Read reg", "AT/Read reg"));
}

// NotFound carries the closest qualified names, ordered by closeness. Matching ignores letter
// case, accepts part of a name, and counts whole characters, so 读取温度 is one character from 读取温 and
// 读取湿度 is two. A named group's hit comes first. A wrong group falls back to matching the name in
// every group. Text close to nothing gives an empty list.
TEST(LibraryLookup, MissingNameComesWithTheClosestNames) {
    Library lib = Sample();
    ASSERT_EQ(lib.AddGroup("读取"), EditError::None);
    ASSERT_EQ(lib.Add(2, Hex("读取温度", "01 04 00 01 00 01")), EditError::None);
    ASSERT_EQ(lib.Add(2, Hex("读取湿度", "01 04 00 02 00 01")), EditError::None);

    struct Case {
        const char* typed;
        std::vector<std::string> closest;
    };
    const std::vector<Case> cases{
        {"Raed reg", {"Modbus/Read reg", "AT/Read reg"}},
        {"write reg", {"Modbus/Write reg"}},  // case alone
        {"Write", {"Modbus/Write reg"}},      // a part of the name
        {"signl", {"AT/Signal"}},
        {"读取温", {"读取/读取温度", "读取/读取湿度"}},
        {"AT/Read rg", {"AT/Read reg", "Modbus/Read reg"}},  // the group that matches first
        {"Modbus/Signal", {"AT/Signal"}},                    // a wrong group, a right name
        {"Reset the device", {}},
    };
    for (const Case& c : cases) {
        const Lookup lookup = library::FindByName(lib, c.typed);
        EXPECT_EQ(lookup.kind, Lookup::Kind::NotFound) << c.typed;
        EXPECT_EQ(Qualified(lib, lookup.candidates), c.closest) << c.typed;
    }
}

// The distance counts code points, not UTF-8 bytes: each Chinese character is several bytes but
// costs 1. Letter case is ignored, so "Read" and "rEAD" are 0 apart.
TEST(LibraryLookup, EditDistanceCountsCharacters) {
    EXPECT_EQ(library::EditDistance("kitten", "sitting"), 3U);
    EXPECT_EQ(library::EditDistance("", "abc"), 3U);
    EXPECT_EQ(library::EditDistance("Read", "rEAD"), 0U);
    EXPECT_EQ(library::EditDistance("读取温度", "读取湿度"), 1U);
    EXPECT_EQ(library::EditDistance("温度", "温"), 1U);
}

// BytesOf parses the text the way its mode says, then appends the checksum in the catalogue's byte
// order unless `order` overrides it. Spaces are dropped before hex is paired, so " 0 103 000 0000
// 1" still gives 01 03 00 00 00 01. The MODBUS CRC 0x0A84 goes low byte first, as 84 0A. Over
// "123456789", XMODEM's 0x31C3 goes high byte first, and the CRC-32 bytes 26 39 F4 CB go low byte
// first.
TEST(LibraryBytes, ParsedAsTheMessageBoxParsesThenTheChecksum) {
    struct Case {
        const char* what;
        Entry entry;
        std::vector<std::uint8_t> bytes;
    };
    // Takes the entry by value and returns a changed copy, so one base entry can feed several
    // cases.
    auto with = [](Entry e, const char* checksum, std::optional<msgtext::ByteOrder> order = std::nullopt) {
        e.checksum = checksum;
        e.order = order;
        return e;
    };
    // Nine digits would be an odd-length hex string, so this entry is switched to Asc and its
    // characters are sent.
    Entry digits = Hex("digits", "123456789");
    digits.mode = TextMode::Asc;
    Entry at = Hex("at", "AT+CSQ\r\n");
    at.mode = TextMode::Asc;
    const std::vector<Case> cases{
        {"spaced hex", Hex("a", "01 03 00 00 00 01"), Bytes({1, 3, 0, 0, 0, 1})},
        {"spaces anywhere", Hex("a", " 0 103 000 0000 1"), Bytes({1, 3, 0, 0, 0, 1})},
        {"lower case", Hex("a", "ab cd"), Bytes({0xAB, 0xCD})},
        {"CRC-16/MODBUS low byte first", with(Hex("a", "01 03 00 00 00 01"), "CRC-16/MODBUS"),
         Bytes({1, 3, 0, 0, 0, 1, 0x84, 0x0A})},
        {"order overridden", with(Hex("a", "01 03 00 00 00 01"), "CRC-16/MODBUS", msgtext::ByteOrder::HighFirst),
         Bytes({1, 3, 0, 0, 0, 1, 0x0A, 0x84})},
        {"asc text bytes", at, Bytes({'A', 'T', '+', 'C', 'S', 'Q', '\r', '\n'})},
        {"CRC-16/XMODEM of the check text, high byte first", with(digits, "CRC-16/XMODEM"),
         Bytes({'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x31, 0xC3})},
        {"CRC-32 of the check text", with(digits, "CRC-32"),
         Bytes({'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x26, 0x39, 0xF4, 0xCB})},
    };
    for (const Case& c : cases) {
        const library::EntryBytes result = library::BytesOf(c.entry);
        EXPECT_EQ(result.error, BytesError::None) << c.what;
        EXPECT_EQ(result.bytes, c.bytes) << c.what;
    }
}

// A parse failure is reported as BadHex, with the codec's detail in `parse`: OddLength, or BadPair
// together with the offending pair's text. No bytes are returned. Empty or all-blank text gives
// Empty instead.
TEST(LibraryBytes, WhatCannotBeSentSaysWhy) {
    const library::EntryBytes odd = library::BytesOf(Hex("a", "01 0"));
    EXPECT_EQ(odd.error, BytesError::BadHex);
    EXPECT_EQ(odd.parse.error, msgtext::ParseError::OddLength);
    const library::EntryBytes bad = library::BytesOf(Hex("a", "01 G2"));
    EXPECT_EQ(bad.error, BytesError::BadHex);
    EXPECT_EQ(bad.parse.error, msgtext::ParseError::BadPair);
    EXPECT_EQ(bad.parse.badPair, "G2");
    EXPECT_TRUE(bad.bytes.empty());
    EXPECT_EQ(library::BytesOf(Hex("a", "")).error, BytesError::Empty);
    EXPECT_EQ(library::BytesOf(Hex("a", "   ")).error, BytesError::Empty);

    // The send buffer's size, checksum included.
    const std::size_t full = msgtext::kSendBufferSize;
    // Exactly kSendBufferSize pairs fill the buffer; adding a checksum, or one more pair, goes
    // past it.
    std::string pairs;
    for (std::size_t i = 0; i < full; ++i) pairs += "5A";
    Entry largest = Hex("a", pairs);
    EXPECT_EQ(library::BytesOf(largest).bytes.size(), full);
    largest.checksum = "XOR-8";
    EXPECT_EQ(library::BytesOf(largest).error, BytesError::TooLong);
    largest.checksum.clear();
    largest.text += "5A";
    EXPECT_EQ(library::BytesOf(largest).error, BytesError::TooLong);
    Entry longText = Hex("a", std::string(full + 1, 'x'));
    longText.mode = TextMode::Asc;
    // In Asc mode the limit counts characters, so full + 1 of them is too long.
    EXPECT_EQ(library::BytesOf(longText).error, BytesError::TooLong);

    // A checksum name only a hand-made entry can hold.
    Entry unknown = Hex("a", "01");
    // Add refuses unknown checksum names, so this entry never goes through Add; BytesOf still
    // names the problem.
    unknown.checksum = "CRC-99";
    EXPECT_EQ(library::BytesOf(unknown).error, BytesError::NoSuchChecksum);
}
