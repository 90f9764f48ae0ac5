// A library of 1000 entries (10 groups of 100; hex and text messages of 4
// to 64 bytes, a third with a checksum, some with keys and notes) saved as
// a real file, then: the load (read, TOML parse, every entry checked), the
// save (write, flush to disk, rename), the filter index and each keystroke's
// match, a snapshot copy (the panel's undo) and a lookup of a name that is
// not there (the command line's "did you mean"). Prints the median and the
// longest of each.
//
//   bench_library [runs per case]   (default 50)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "library/Filter.h"
#include "library/Library.h"
#include "library/LibraryFile.h"
#include "library/LibraryText.h"

namespace {

using Clock = std::chrono::steady_clock;

void Time(const char* what, int runs, const std::function<std::size_t()>& run) {
    std::vector<double> ms;
    std::size_t result = 0;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        result = run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-34s median %8.3f ms  longest %8.3f ms  (%zu)\n", what, ms[ms.size() / 2], ms.back(), result);
}

library::Library Thousand() {
    std::mt19937 random(7);
    const char* words[] = {"read", "write", "holding", "input", "coil", "register", "status", "reset", "poll", "温度"};
    const char* checksums[] = {"CRC-16/MODBUS", "CRC-32", "LRC", "XOR-8"};
    library::Library lib;
    for (int g = 0; g < 10; ++g) {
        lib.AddGroup("Device " + std::to_string(g));
        for (int e = 0; e < 100; ++e) {
            library::Entry entry;
            entry.name = std::string(words[random() % 10]) + " " + words[random() % 10] + " " + std::to_string(e);
            const std::size_t length = 4 + random() % 61;
            if (e % 5 == 4) {
                entry.mode = library::TextMode::Asc;
                for (std::size_t i = 0; i < length; ++i) entry.text += static_cast<char>('A' + random() % 26);
            } else {
                for (std::size_t i = 0; i < length; ++i) {
                    char pair[4];
                    std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned>(random() % 256));
                    entry.text += pair;
                }
                entry.text.pop_back();
            }
            if (e % 3 == 0) entry.checksum = checksums[random() % 4];
            if (e % 10 == 0) entry.note = "unit " + std::to_string(e);
            if (g == 0 && e < 12) entry.key = e + 1;
            lib.Add(static_cast<std::size_t>(g), entry);
        }
    }
    return lib;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    std::string folder = (std::filesystem::temp_directory_path() / "ovelin-bench-library-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    const std::string path = folder + "/library.toml";

    const library::Library lib = Thousand();
    library::LibraryFile file(path);
    if (file.SaveOver(lib).status != library::SaveStatus::Saved) return 1;
    std::printf("library of %zu entries in %zu groups, file %zu bytes, %d runs each\n", lib.EntryCount(),
                lib.Groups().size(), static_cast<std::size_t>(std::filesystem::file_size(path)), runs);

    Time("load (read, parse, check)", runs, [&] {
        library::LibraryFile reader(path);
        return reader.Load(library::DamagedFile::LeaveInPlace).library.EntryCount();
    });
    Time("text of the library", runs, [&] { return library::LibraryText(lib).size(); });
    Time("save (write, fsync, rename)", runs, [&] {
        library::LibraryFile writer(path);
        return static_cast<std::size_t>(writer.SaveOver(lib).status);
    });
    Time("snapshot copy", runs, [&] {
        const library::Library copy = lib;
        return copy.EntryCount();
    });
    Time("filter index", runs, [&] { return library::FilterIndex(lib).Match("").size(); });
    const library::FilterIndex index(lib);
    for (const char* query : {"", "r", "reg", "register 4", "温度", "03", "03 0", "AB CD", "zzzz"}) {
        const std::string what = std::string("match \"") + query + "\"";
        Time(what.c_str(), runs, [&] { return index.Match(query).size(); });
    }
    Time("lookup of a missing name", runs,
         [&] { return library::FindByName(lib, "raed holding registr 42").candidates.size(); });

    std::filesystem::remove_all(folder);
    return 0;
}
