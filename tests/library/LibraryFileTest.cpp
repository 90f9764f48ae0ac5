// The library's file: its text both ways, what a damaged or newer file
// gets, and saving as two writers, a full disk and a crash would have it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Entries.h"
#include "library/LibraryFile.h"
#include "library/LibraryText.h"
#include "support/Files.h"
#include "support/TempDir.h"

using library::EditError;
using library::Entry;
using library::Library;
using library::LibraryFile;
using library::LoadProblem;
using library::LoadStatus;
using library::SaveStatus;
using library::TextMode;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

using librarytest::Hex;

// Every field set somewhere, the awkward characters included.
Library Full() {
    // Three groups are built: the second is folded, and the third, "Empty", keeps no entries.
    // Together the entries use a checksum, a key, a note, a byte order, ASCII mode, and text that
    // cannot be read as hex.
    Library lib;
    EXPECT_EQ(lib.AddGroup("Modbus"), EditError::None);
    EXPECT_EQ(lib.AddGroup("调制解调器"), EditError::None);
    EXPECT_EQ(lib.AddGroup("Empty"), EditError::None);
    EXPECT_EQ(lib.SetFolded(1, true), EditError::None);
    Entry read = Hex("Read register 0", "01 03 00 00 00 01");
    read.checksum = "CRC-16/MODBUS";
    read.key = 1;
    read.note = "unit 1, \"holding\" register";
    EXPECT_EQ(lib.Add(0, read), EditError::None);
    Entry swapped = Hex("Read, high byte first", "0103000000 01");
    swapped.checksum = "CRC-16/MODBUS";
    swapped.order = msgtext::ByteOrder::HighFirst;
    swapped.key = 12;
    EXPECT_EQ(lib.Add(0, swapped), EditError::None);
    // "01 0G" is not valid hex, yet Add accepts it. The library stores text it could not send.
    EXPECT_EQ(lib.Add(0, Hex("Not hex yet", "01 0G")), EditError::None);
    Entry at = Hex("信号强度", "AT+CSQ\r\n");
    at.mode = TextMode::Asc;
    at.checksum = "LRC";
    EXPECT_EQ(lib.Add(1, at), EditError::None);
    // The name holds a quote, a backslash and a "#". The text holds a tab, bytes 0x07 and 0x7F,
    // and a non-ASCII letter. All of these must survive TOML escaping and parsing unchanged.
    Entry odd = Hex("Quote \" back\\slash # not a comment", "tab\there, bell \x07, DEL \x7F, é");
    odd.mode = TextMode::Asc;
    EXPECT_EQ(lib.Add(1, odd), EditError::None);
    return lib;
}

void Write(const std::string& path, const std::string& text) {
    // Opening in binary mode with trunc writes the text byte for byte over whatever was there.
    // Write errors are not checked.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Names are sorted so the comparison does not depend on directory order. The tests use this to
// show that no temporary file was left behind.
std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// These are the two top-level keys every library text carries; the case texts below build on them.
constexpr char kHead[] = "format = \"ovelin-library\"\nversion = 1\n";

}  // namespace

TEST(LibraryText, WritesOneBlockPerEntryWithOnlyTheKeysSet) {
    Library lib;
    ASSERT_EQ(lib.AddGroup("Modbus"), EditError::None);
    Entry read = Hex("Read register 0", "01 03 00 00 00 01");
    read.checksum = "CRC-16/MODBUS";
    read.key = 1;
    read.note = "unit 1";
    ASSERT_EQ(lib.Add(0, read), EditError::None);
    Entry at = Hex("Signal", "AT+CSQ\r\n");
    at.mode = TextMode::Asc;
    ASSERT_EQ(lib.Add(0, at), EditError::None);
    ASSERT_EQ(lib.AddGroup("Spare"), EditError::None);
    ASSERT_EQ(lib.SetFolded(1, true), EditError::None);

    // Only keys that differ from their defaults are written. So no checksum appears for Signal, no
    // folded line for Modbus, and no order anywhere. Key 1 is written as "F1", ASCII CR LF as
    // "\r\n", and one blank line separates blocks.
    EXPECT_EQ(library::LibraryText(lib),
              "# Ovelin message library\n"
              "format = \"ovelin-library\"\n"
              "version = 1\n"
              "\n"
              "[[group]]\n"
              "name = \"Modbus\"\n"
              "\n"
              "[[group.entry]]\n"
              "name = \"Read register 0\"\n"
              "mode = \"hex\"\n"
              "text = \"01 03 00 00 00 01\"\n"
              "checksum = \"CRC-16/MODBUS\"\n"
              "key = \"F1\"\n"
              "note = \"unit 1\"\n"
              "\n"
              "[[group.entry]]\n"
              "name = \"Signal\"\n"
              "mode = \"asc\"\n"
              "text = \"AT+CSQ\\r\\n\"\n"
              "\n"
              "[[group]]\n"
              "name = \"Spare\"\n"
              "folded = true\n");
    // GroupText writes a single group as a complete library, with the same comment, format and
    // version lines.
    EXPECT_EQ(library::GroupText(lib, 1),
              "# Ovelin message library\nformat = \"ovelin-library\"\nversion = 1\n\n[[group]]\nname = \"Spare\"\n"
              "folded = true\n");
}

TEST(LibraryText, ReadsBackWhatItWrites) {
    const Library lib = Full();
    const std::string text = library::LibraryText(lib);
    const library::ParsedLibrary parsed = library::ParseLibrary(text);
    ASSERT_EQ(parsed.error.problem, LoadProblem::None) << parsed.error.detail << " at " << parsed.error.line;
    EXPECT_EQ(parsed.library, lib);
    // Writing the parsed library again yields identical text, so each library has a single written
    // form.
    EXPECT_EQ(library::LibraryText(parsed.library), text);

    // Comments and another layout of the same TOML read the same.
    const library::ParsedLibrary commented = library::ParseLibrary(
        "# shared by the commissioning team\nversion = 1 # ours\nformat = 'ovelin-library'\n"
        "[[group]]\nname = \"G\"\n[[group.entry]]\ntext = '01 02'   # a literal string\nname = \"E\"\n");
    ASSERT_EQ(commented.error.problem, LoadProblem::None) << commented.error.detail;
    ASSERT_EQ(commented.library.EntryCount(), 1U);
    EXPECT_EQ(commented.library.At({0, 0}).text, "01 02");
    EXPECT_EQ(commented.library.At({0, 0}).mode, TextMode::Hex);

    // Inline tables, and a line-ending backslash before a character the
    // parser cannot be asked about as it stands.
    const library::ParsedLibrary inline_ = library::ParseLibrary(
        "format = \"ovelin-library\"\nversion = 1\n"
        "group = [{ name = \"Тест\", entry = [{ name = \"é\", text = \"\"\"\\\n    Жx \\\n\t 。\"\"\"\" }] }]\n");
    ASSERT_EQ(inline_.error.problem, LoadProblem::None) << inline_.error.detail << " at " << inline_.error.line;
    EXPECT_EQ(inline_.library.Groups()[0].name, "Тест");
    EXPECT_EQ(inline_.library.At({0, 0}).name, "é");
    EXPECT_EQ(inline_.library.At({0, 0}).text, "Жx 。\"");
}

TEST(LibraryText, NamesTheFirstProblemWithItsLineAndReadsNothing) {
    struct Case {
        const char* what;
        std::string text;
        LoadProblem problem;
        int line;
        int column;
        std::string detail;
        EditError edit = EditError::None;
    };
    const std::string head = kHead;
    const std::string group = "[[group]]\nname = \"G\"\n";
    const std::string entry = "[[group.entry]]\nname = \"E\"\ntext = \"01\"\n";
    const std::vector<Case> cases{
        {"a value missing", head + group + "folded = \n", LoadProblem::Syntax, 5, 10, ""},
        {"not UTF-8", head + group + "[[group.entry]]\nname = \"\xFF\"\n", LoadProblem::Syntax, 6, 8, ""},
        {"no format", "version = 1\n", LoadProblem::NotALibrary, 0, 0, "format"},
        {"another format", "format = \"cargo\"\nversion = 1\n", LoadProblem::NotALibrary, 1, 10, "format"},
        {"no version", "format = \"ovelin-library\"\n", LoadProblem::BadVersion, 0, 0, "version"},
        {"version as text", "format = \"ovelin-library\"\nversion = \"1\"\n", LoadProblem::BadVersion, 2, 11,
         "version"},
        {"version 0", "format = \"ovelin-library\"\nversion = 0\n", LoadProblem::BadVersion, 2, 11, "version"},
        {"unknown key at the top", head + "colour = \"red\"\n", LoadProblem::UnknownKey, 3, 1, "colour"},
        {"unknown key in a group", head + group + "colour = 1\n", LoadProblem::UnknownKey, 5, 1, "colour"},
        {"unknown key in an entry", head + group + entry + "  repeat = 3\n", LoadProblem::UnknownKey, 8, 3, "repeat"},
        {"group without a name", head + "[[group]]\nfolded = true\n", LoadProblem::MissingKey, 3, 1, "name"},
        {"entry without text", head + group + "[[group.entry]]\nname = \"E\"\n", LoadProblem::MissingKey, 5, 1, "text"},
        {"name a number", head + group + "[[group.entry]]\nname = 5\ntext = \"\"\n", LoadProblem::WrongType, 6, 8,
         "name"},
        {"folded a text", head + group + "folded = \"yes\"\n", LoadProblem::WrongType, 5, 10, "folded"},
        {"group a value", head + "group = 3\n", LoadProblem::WrongType, 3, 9, "group"},
        {"mode bin", head + group + entry + "mode = \"bin\"\n", LoadProblem::BadValue, 8, 8, "mode"},
        {"order middle", head + group + entry + "checksum = \"LRC\"\norder = \"middle\"\n", LoadProblem::BadValue, 9, 9,
         "order"},
        {"key F13", head + group + entry + "key = \"F13\"\n", LoadProblem::BadValue, 8, 7, "key"},
        {"two entries one name", head + group + entry + entry, LoadProblem::Refused, 9, 8, "name",
         EditError::NameTaken},
        {"one key twice",
         head + group + entry + "key = \"F2\"\n" + "[[group.entry]]\nname = \"F\"\ntext = \"\"\n" + "key = \"F2\"\n",
         LoadProblem::Refused, 12, 7, "key", EditError::KeyTaken},
        {"unknown checksum", head + group + entry + "checksum = \"CRC-99\"\n", LoadProblem::Refused, 8, 12, "checksum",
         EditError::NoSuchChecksum},
        {"group name with a slash", head + "[[group]]\nname = \"A/B\"\n", LoadProblem::Refused, 4, 8, "name",
         EditError::SlashInGroupName},
        {"two groups one name", head + group + group, LoadProblem::Refused, 6, 8, "name", EditError::NameTaken},
        // Characters toml++ 3.3.0 would take into undefined behaviour.
        {"Cyrillic outside a string", head + "ж = 1\n", LoadProblem::Syntax, 3, 1, ""},
        {"ideographic full stop after a value", head + group + "folded = true。\n", LoadProblem::Syntax, 5, 14, ""},
        {"quoted key", head + "\"café\" = 1\n", LoadProblem::UnknownKey, 3, 1, "café"},
        {"quoted key of a header", head + "[\"grüppe\"]\n", LoadProblem::UnknownKey, 3, 2, "grüppe"},
        {"quoted key of an inline table", head + "x = [{ 'ü' = 1 }]\n", LoadProblem::UnknownKey, 3, 8, "ü"},
        {"backslash before é in a multi-line string",
         head + group + "[[group.entry]]\nname = \"E\"\ntext = \"\"\"a\\é\"\"\"\n", LoadProblem::Syntax, 7, 13, ""},
        {"line-ending backslash before é", head + group + "[[group.entry]]\nname = \"E\"\ntext = \"\"\"a\\ é\n\"\"\"\n",
         LoadProblem::Syntax, 7, 14, ""},
        {"the parser's own earlier problem first", head + "x = = 1\nж = 2\n", LoadProblem::Syntax, 3, 5, ""},
        // ...and that it asserts cannot happen.
        {"table header without a key", head + "[ *]\n", LoadProblem::Syntax, 3, 3, ""},
        {"array header without a key", head + "[[\n", LoadProblem::Syntax, 3, 3, ""},
        {"three brackets", head + "[[[a]]]\n", LoadProblem::Syntax, 3, 3, ""},
        {"a brace in an array", head + "x = [[\t}]]\n", LoadProblem::Syntax, 3, 8, ""},
        {"quotes right after a number", head + "x = 10\"\"\"$°\"\"\"\n", LoadProblem::Syntax, 3, 7, ""},
        {"a bracket and a quote inside a bare value", head + "x = 1iB[\"en=/¿\n", LoadProblem::Syntax, 3, 6, ""},
    };
    for (const Case& c : cases) {
        const library::ParsedLibrary parsed = library::ParseLibrary(c.text);
        EXPECT_EQ(parsed.error.problem, c.problem) << c.what << ": " << parsed.error.detail;
        EXPECT_EQ(parsed.error.line, c.line) << c.what;
        EXPECT_EQ(parsed.error.column, c.column) << c.what;
        // A syntax error's detail is the parser's own text.
        EXPECT_EQ(c.problem == LoadProblem::Syntax ? "" : parsed.error.detail, c.detail) << c.what;
        EXPECT_EQ(parsed.error.edit, c.edit) << c.what;
        // Whatever the failure, the returned library is the empty one, never partly filled.
        EXPECT_EQ(parsed.library, Library{}) << c.what << ": nothing is half-read";
    }
}

// Version 2 is refused before the unknown keys layout and icon are looked at. The version and its
// line are reported.
TEST(LibraryText, NewerVersionIsRefusedBeforeItsKeys) {
    const library::ParsedLibrary parsed = library::ParseLibrary(
        "format = \"ovelin-library\"\nversion = 2\nlayout = \"tabs\"\n[[group]]\nname = \"G\"\nicon = \"x\"\n");
    EXPECT_EQ(parsed.error.problem, LoadProblem::NewerVersion);
    EXPECT_EQ(parsed.error.version, 2);
    EXPECT_EQ(parsed.error.line, 2);
    EXPECT_EQ(parsed.library, Library{});
}

class LibraryFileTest : public testing::Test {
protected:
    TempDir dir{"ovelin-library"};
    // The file sits in a subfolder that does not exist yet, so saving must create it.
    std::string path = dir.path + "/ovelin/library.toml";
};

TEST_F(LibraryFileTest, MissingFileStartsEmptyAndIsCreatedWithItsFolder) {
    LibraryFile file(path);
    const library::LoadResult loaded = file.Load(library::DamagedFile::SetAside);
    // A missing file loads as an empty library with status Missing, and Save is then allowed.
    EXPECT_EQ(loaded.status, LoadStatus::Missing);
    EXPECT_EQ(loaded.library, Library{});
    ASSERT_EQ(file.Save(Full()).status, SaveStatus::Saved);
    EXPECT_EQ(ReadFile(path), library::LibraryText(Full()));
    EXPECT_EQ(FolderFiles(dir.path + "/ovelin"), std::vector<std::string>{"library.toml"}) << "no temporary left";
}

TEST_F(LibraryFileTest, SurvivesARestartByteForByte) {
    {
        LibraryFile file(path);
        file.Load(library::DamagedFile::SetAside);
        ASSERT_EQ(file.Save(Full()).status, SaveStatus::Saved);
    }
    const std::string written = ReadFile(path);
    LibraryFile again(path);
    const library::LoadResult loaded = again.Load(library::DamagedFile::SetAside);
    ASSERT_EQ(loaded.status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.library, Full());
    ASSERT_EQ(again.Save(loaded.library).status, SaveStatus::Saved);
    // Saving the loaded library again reproduces the earlier file byte for byte.
    EXPECT_EQ(ReadFile(path), written);
}

TEST_F(LibraryFileTest, DamagedFileIsSetAsideAndNeverWrittenOver) {
    std::filesystem::create_directories(dir.path + "/ovelin");
    const std::string damaged = std::string(kHead) + "[[group]]\nname = \"G\"\n[[group.entry]]\nname = \"E\"\n";
    Write(path, damaged);
    LibraryFile file(path);
    const library::LoadResult first = file.Load(library::DamagedFile::SetAside);
    ASSERT_EQ(first.status, LoadStatus::SetAside);
    EXPECT_EQ(first.error.problem, LoadProblem::MissingKey);
    EXPECT_EQ(first.error.line, 5);
    EXPECT_EQ(first.library, Library{});
    EXPECT_THAT(first.setAsidePath, testing::StartsWith(path + ".damaged-"));
    EXPECT_EQ(ReadFile(first.setAsidePath), damaged);
    EXPECT_FALSE(std::filesystem::exists(path));

    // The next damaged file (within the same second, likely) takes another name.
    Write(path, "not = [toml");
    const library::LoadResult second = file.Load(library::DamagedFile::SetAside);
    ASSERT_EQ(second.status, LoadStatus::SetAside);
    EXPECT_EQ(second.error.problem, LoadProblem::Syntax);
    // Two damaged files moved within one second must not share a set-aside name, or the first
    // would be overwritten.
    EXPECT_NE(second.setAsidePath, first.setAsidePath);
    EXPECT_EQ(ReadFile(second.setAsidePath), "not = [toml");
    EXPECT_EQ(ReadFile(first.setAsidePath), damaged);

    // Once the damaged file is moved away, Save writes a fresh file. The earlier copy stays
    // untouched.
    ASSERT_EQ(file.Save(Full()).status, SaveStatus::Saved);
    EXPECT_EQ(ReadFile(path), library::LibraryText(Full()));
    EXPECT_EQ(ReadFile(first.setAsidePath), damaged);
}

TEST_F(LibraryFileTest, FileThatIsNotReadAsALibraryIsNotWrittenOver) {
    std::filesystem::create_directories(dir.path + "/ovelin");
    struct Case {
        const char* what;
        std::string text;
        LoadStatus status;
    };
    const std::vector<Case> cases{
        {"damaged, left in place", "format = \"cargo\"\n", LoadStatus::Damaged},
        {"newer", "format = \"ovelin-library\"\nversion = 7\n", LoadStatus::NewerVersion},
    };
    for (const Case& c : cases) {
        Write(path, c.text);
        LibraryFile file(path);
        // The damaged case is loaded with LeaveInPlace so the file stays at the path. That lets
        // the test show that Save refuses to replace it.
        const library::DamagedFile policy =
            c.status == LoadStatus::Damaged ? library::DamagedFile::LeaveInPlace : library::DamagedFile::SetAside;
        EXPECT_EQ(file.Load(policy).status, c.status) << c.what;
        EXPECT_EQ(file.Save(Full()).status, SaveStatus::NotLoaded) << c.what;
        EXPECT_EQ(ReadFile(path), c.text) << c.what;
        // Only when the user says so.
        EXPECT_EQ(file.SaveOver(Full()).status, SaveStatus::Saved) << c.what;
        EXPECT_EQ(ReadFile(path), library::LibraryText(Full())) << c.what;
    }

    // A folder where the file should be cannot be read at all.
    std::filesystem::remove(path);
    // With a folder at the path, Load reports Unreadable with EISDIR. Save refuses, and the folder
    // remains.
    std::filesystem::create_directories(path);
    LibraryFile folder(path);
    const library::LoadResult unreadable = folder.Load(library::DamagedFile::SetAside);
    EXPECT_EQ(unreadable.status, LoadStatus::Unreadable);
    EXPECT_EQ(unreadable.errorNumber, EISDIR);
    EXPECT_EQ(folder.Save(Full()).status, SaveStatus::NotLoaded);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(LibraryFileTest, OversizedFileIsNotRead) {
    std::filesystem::create_directories(dir.path + "/ovelin");
    Write(path, kHead);
    // Truncating past the limit makes a sparse file one byte over kMaxLibraryFileBytes. Load
    // refuses it as TooLarge without parsing.
    ASSERT_EQ(::truncate(path.c_str(), library::kMaxLibraryFileBytes + 1), 0);  // sparse: no disk spent
    LibraryFile file(path);
    const library::LoadResult loaded = file.Load(library::DamagedFile::LeaveInPlace);
    EXPECT_EQ(loaded.status, LoadStatus::Damaged);
    EXPECT_EQ(loaded.error.problem, LoadProblem::TooLarge);
}

TEST_F(LibraryFileTest, SecondWriterIsToldTheFileChangedAndOverwritesNothing) {
    {
        LibraryFile seed(path);
        seed.Load(library::DamagedFile::SetAside);
        ASSERT_EQ(seed.Save(Full()).status, SaveStatus::Saved);
    }
    // Two LibraryFile objects on one path stand for two programs sharing the library.
    LibraryFile first(path);
    LibraryFile second(path);
    Library a = first.Load(library::DamagedFile::SetAside).library;
    Library b = second.Load(library::DamagedFile::SetAside).library;
    ASSERT_EQ(a.Add(0, Hex("From A", "0A")), EditError::None);
    ASSERT_EQ(b.Add(0, Hex("From B", "0B")), EditError::None);

    EXPECT_FALSE(second.ChangedOnDisk());
    ASSERT_EQ(first.Save(a).status, SaveStatus::Saved);
    // After the first save, the second object sees the file changed since its own load. The first
    // sees no change, since the file is its own write.
    EXPECT_TRUE(second.ChangedOnDisk());
    EXPECT_FALSE(first.ChangedOnDisk());
    // The refused save leaves a's text in place, so b's entry is not written over it.
    EXPECT_EQ(second.Save(b).status, SaveStatus::ChangedOnDisk);
    EXPECT_EQ(ReadFile(path), library::LibraryText(a));

    // The second writer reloads, applies its change again and saves.
    Library reloaded = second.Load(library::DamagedFile::SetAside).library;
    EXPECT_EQ(reloaded, a);
    ASSERT_EQ(reloaded.Add(0, Hex("From B", "0B")), EditError::None);
    EXPECT_EQ(second.Save(reloaded).status, SaveStatus::Saved);
    // After the second writer saves, the first is now the stale one and is refused in turn.
    EXPECT_EQ(first.Save(a).status, SaveStatus::ChangedOnDisk);

    // An editor that rewrites the file in place, same size and all.
    std::string text = ReadFile(path);
    // Replacing one letter keeps the file's size unchanged. Save still reports ChangedOnDisk and
    // leaves the edited text as it is.
    text[text.find("From B")] = 'f';
    Write(path, text);
    EXPECT_EQ(second.Save(reloaded).status, SaveStatus::ChangedOnDisk);
    EXPECT_EQ(ReadFile(path), text);
}

TEST_F(LibraryFileTest, FileCreatedByAnotherWriterAfterAMissingLoadIsKept) {
    LibraryFile file(path);
    ASSERT_EQ(file.Load(library::DamagedFile::SetAside).status, LoadStatus::Missing);
    LibraryFile other(path);
    other.Load(library::DamagedFile::SetAside);
    ASSERT_EQ(other.Save(Full()).status, SaveStatus::Saved);
    // A file that appeared after a Missing load counts as changed on disk. Saving the empty
    // library over it is refused.
    EXPECT_EQ(file.Save(Library{}).status, SaveStatus::ChangedOnDisk);
    EXPECT_EQ(ReadFile(path), library::LibraryText(Full()));
}

TEST_F(LibraryFileTest, WritersSavingAtOnceLoseNoChange) {
    // Each writer adds its own entries, reloading whenever it is told the
    // file changed; a save that a check let through over a newer file would
    // lose another writer's entry.
    constexpr int kWriters = 3;
    constexpr int kEntriesEach = 15;
    {
        LibraryFile seed(path);
        seed.Load(library::DamagedFile::SetAside);
        Library lib;
        ASSERT_EQ(lib.AddGroup("G"), EditError::None);
        ASSERT_EQ(seed.Save(lib).status, SaveStatus::Saved);
    }
    std::vector<int> saved(kWriters, 0);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            LibraryFile file(path);
            for (int n = 0; n < kEntriesEach; ++n) {
                // Each entry gets up to 1000 tries. ChangedOnDisk or Busy means reload and try
                // again. Any other status ends the thread early, leaving its count short so the
                // checks below fail.
                for (int attempt = 0; attempt < 1000; ++attempt) {
                    Library lib = file.Load(library::DamagedFile::LeaveInPlace).library;
                    // The name is unique to each writer and entry, so Add cannot clash. Its result
                    // goes unchecked.
                    lib.Add(0, Hex("w" + std::to_string(w) + "-" + std::to_string(n), "01"));
                    const SaveStatus status = file.Save(lib).status;
                    if (status == SaveStatus::Saved) {
                        ++saved[w];
                        break;
                    }
                    if (status != SaveStatus::ChangedOnDisk && status != SaveStatus::Busy) return;
                }
            }
        });
    }
    for (std::thread& t : writers) t.join();
    LibraryFile check(path);
    const library::LoadResult final = check.Load(library::DamagedFile::LeaveInPlace);
    ASSERT_EQ(final.status, LoadStatus::Loaded);
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(saved[w], kEntriesEach) << "writer " << w;
    // Three writers with 15 entries each must leave 45 entries in the one group.
    EXPECT_EQ(final.library.EntryCount(), static_cast<std::size_t>(kWriters * kEntriesEach));
}

TEST_F(LibraryFileTest, FullDiskLeavesTheFileAsItWas) {
    LibraryFile file(path);
    file.Load(library::DamagedFile::SetAside);
    ASSERT_EQ(file.Save(Full()).status, SaveStatus::Saved);
    const std::string before = ReadFile(path);
    Library large = Full();
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(large.Add(2, Hex("Entry " + std::to_string(i), "01 02 03")), EditError::None);

    // A child whose files may not grow past 4 KiB: the write of the new
    // library fails as on a full disk (EFBIG, the signal ignored).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 4096 bytes, so the child cannot raise them back.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const library::SaveResult result = file.Save(large);
        ::_exit(result.status == SaveStatus::Failed && result.errorNumber == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail as on a full disk";
    // The file holds its old text and no temporary remains, so a failed write does not damage the
    // library.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderFiles(dir.path + "/ovelin"), std::vector<std::string>{"library.toml"}) << "no temporary left";
    // The parent's object was never part of the child's failed save, so it saves the large library
    // normally.
    EXPECT_EQ(file.Save(large).status, SaveStatus::Saved) << "the same library saves once there is room";
}

TEST_F(LibraryFileTest, CrashBeforeTheRenameLeavesTheOldFileWhole) {
    // A crash mid-save leaves a temporary beside the file, never a part of it.
    LibraryFile file(path);
    file.Load(library::DamagedFile::SetAside);
    ASSERT_EQ(file.Save(Full()).status, SaveStatus::Saved);
    // A leftover temporary beside the library, with half a header, does not affect Load, which
    // reads only library.toml.
    Write(dir.path + "/ovelin/.library.toml.tmp-1-0-0", "format = \"ovelin-li");
    LibraryFile again(path);
    const library::LoadResult loaded = again.Load(library::DamagedFile::SetAside);
    EXPECT_EQ(loaded.status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.library, Full());
}

TEST_F(LibraryFileTest, SaveKeepsTheFilePermissions) {
    LibraryFile file(path);
    file.Load(library::DamagedFile::SetAside);
    ASSERT_EQ(file.Save(Full()).status, SaveStatus::Saved);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // After chmod, the file is loaded again before saving, and the saved file keeps mode 0600.
    file.Load(library::DamagedFile::SetAside);
    ASSERT_EQ(file.Save(Library{}).status, SaveStatus::Saved);
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
}

TEST_F(LibraryFileTest, LinkToTheLibraryStaysALink) {
    // As a dotfiles folder keeps it: the link in the settings folder, the file elsewhere.
    const std::string kept = dir.path + "/dotfiles/library.toml";
    std::filesystem::create_directories(dir.path + "/dotfiles");
    std::filesystem::create_directories(dir.path + "/ovelin");
    Write(kept, library::LibraryText(Library{}));
    // The link is relative to the settings folder and points to the file kept in dotfiles.
    std::filesystem::create_symlink("../dotfiles/library.toml", path);
    LibraryFile file(path);
    ASSERT_EQ(file.Load(library::DamagedFile::SetAside).status, LoadStatus::Loaded);
    ASSERT_EQ(file.Save(Full()).status, SaveStatus::Saved);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // Save writes the link's target and leaves the link as a link. No temporary remains in the
    // target's folder.
    EXPECT_EQ(ReadFile(kept), library::LibraryText(Full()));
    // The object's record of the file follows the target, so its own save does not count as a
    // change.
    EXPECT_FALSE(file.ChangedOnDisk());
    EXPECT_EQ(FolderFiles(dir.path + "/dotfiles"), std::vector<std::string>{"library.toml"});
}

TEST(LibraryPath, FollowsTheConfigFolderOfTheSettings) {
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    // Both variables are saved here and restored below, so the rest of the test run sees them as
    // before.
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
        const char* value = ::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }

    ::setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    ::setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(library::DefaultLibraryPath(), "/srv/conf/ovelin/library.toml");
    ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(library::DefaultLibraryPath(), "/home/tester/.config/ovelin/library.toml");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(library::DefaultLibraryPath(), "/home/tester/.config/ovelin/library.toml");
    ::unsetenv("HOME");
    // With neither variable set, the home folder comes from elsewhere. Only the absolute path and
    // its tail are checked.
    const std::string fromPasswd = library::DefaultLibraryPath();
    EXPECT_THAT(fromPasswd, testing::EndsWith("/.config/ovelin/library.toml"));
    EXPECT_EQ(fromPasswd.front(), '/');

    for (const Saved& s : saved) {
        if (s.value) {
            ::setenv(s.name.c_str(), s.value->c_str(), 1);
        } else {
            ::unsetenv(s.name.c_str());
        }
    }
    // SetAsideName appends ".damaged-", eight date digits, a hyphen and six time digits, each
    // field zero-padded. Here hours 9, minutes 5 and seconds 7 become "090507".
    EXPECT_EQ(library::SetAsideName("/c/library.toml", platform::LocalTime{2026, 12, 16, 9, 5, 7, 0, 0}),
              "/c/library.toml.damaged-20261216-090507");
}
