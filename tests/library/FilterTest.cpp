// The filter box's matches: by name as typed, or by the bytes sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/Filter.h"
#include "library/Library.h"

using library::EditError;
using library::Entry;
using library::Library;

namespace {

Library Sample() {
    Library lib;
    EXPECT_EQ(lib.AddGroup("Modbus"), EditError::None);
    EXPECT_EQ(lib.AddGroup("Modem"), EditError::None);
    auto add = [&](std::size_t group, const char* name, const char* text, library::TextMode mode,
                   const char* checksum = "") {
        Entry entry;
        entry.name = name;
        entry.text = text;
        entry.mode = mode;
        entry.checksum = checksum;
        EXPECT_EQ(lib.Add(group, entry), EditError::None);
    };
    add(0, "Read holding register", "01 03 00 00 00 01", library::TextMode::Hex, "CRC-16/MODBUS");  // ...84 0A
    add(0, "Write register", "0106 0000 1234", library::TextMode::Hex);
    add(0, "读取温度", "01 04 00 01 00 01", library::TextMode::Hex);
    add(1, "Signal", "AT+CSQ", library::TextMode::Asc);  // 41 54 2B 43 53 51
    add(1, "Broken", "01 0", library::TextMode::Hex);    // no bytes: found by name only
    return lib;
}

std::vector<std::string> Found(const library::FilterIndex& index, const Library& lib, const char* query) {
    std::vector<std::string> names;
    for (const library::EntryRef& ref : index.Match(query)) names.push_back(lib.At(ref).name);
    return names;
}

}  // namespace

TEST(LibraryFilter, ByNameOrByBytesAsTyped) {
    const Library lib = Sample();
    const library::FilterIndex index(lib);
    struct Case {
        const char* query;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"", {"Read holding register", "Write register", "读取温度", "Signal", "Broken"}},
        {"  ", {"Read holding register", "Write register", "读取温度", "Signal", "Broken"}},
        {"REGISTER", {"Read holding register", "Write register"}},
        {"温度", {"读取温度"}},
        {"sig", {"Signal"}},
        {"03 00", {"Read holding register"}},
        {"0300", {"Read holding register"}},
        {"03 0", {"Read holding register"}},   // half typed
        {"84 0a", {"Read holding register"}},  // the checksum is sent too
        {"00 01", {"Read holding register", "读取温度"}},
        {"12 34", {"Write register"}},
        {"30", {}},  // "03 00" holds the digits "30" only across a byte boundary
        {"41 54 2B", {"Signal"}},
        {"0", {"Read holding register", "Write register", "读取温度"}},
        {"bro", {"Broken"}},
        {"01 0", {"Read holding register", "Write register", "读取温度"}},  // not Broken's text: its bytes
        {"ab", {}},                                                         // hex, and no name holds it
        {"ad", {"Read holding register"}},                                  // hex, and a name holds it
        {"zz", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(index, lib, c.query), c.names) << '"' << c.query << '"';
}
