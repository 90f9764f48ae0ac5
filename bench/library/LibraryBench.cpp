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

#include "ThousandEntries.h"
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
