// The message library's readers on arbitrary bytes: the library file's
// TOML, CuteCom's macro files and Packet Sender's packet lists. The first
// byte picks the reader, the rest is the file, alone or after the head a
// real file has (so that the fuzzer starts past the format checks). What a reader takes must be
// a library the model accepts, whose entries can be sent, and which comes
// back the same through its own writer; the filter and the name lookup run
// over it with a piece of the input as the query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/Exchange.h"
#include "library/Filter.h"
#include "library/Library.h"
#include "library/LibraryText.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Exercise(const library::Library& lib, std::string_view query) {
    const library::FilterIndex index(lib);
    for (const library::EntryRef& ref : index.Match(query)) Check(lib.Holds(ref));
    const library::Lookup lookup = library::FindByName(lib, query);
    if (lookup.kind == library::Lookup::Kind::Found) Check(lib.Holds(lookup.found));
    for (const library::EntryRef& ref : lookup.candidates) Check(lib.Holds(ref));
}

void ReadLibrary(std::string_view text) {
    const library::ParsedLibrary parsed = library::ParseLibrary(text);
    if (parsed.error.problem != library::LoadProblem::None) {
        Check(parsed.library == library::Library{});
        return;
    }
    const std::string written = library::LibraryText(parsed.library);
    const library::ParsedLibrary again = library::ParseLibrary(written);
    Check(again.error.problem == library::LoadProblem::None);
    Check(again.library == parsed.library);
    Check(library::LibraryText(again.library) == written);
    Exercise(parsed.library, text.substr(0, 16));
}

void ReadImport(const library::Import& import, std::string_view query) {
    if (!import.recognised) Check(import.group.entries.empty());
    for (const library::Entry& entry : import.group.entries) {
        Check(library::BytesOf(entry).error == library::BytesError::None);
    }
    library::Library lib;
    Check(lib.AdoptGroup(import.group, "import") == library::EditError::None);

    // Out as a macro file and in again: the same bytes, entry for entry.
    const library::TmfExport exported = library::ExportTmf(lib);
    Check(exported.skipped.empty());
    const library::Import back = library::ImportTmf(exported.text);
    Check(back.recognised && back.skipped.empty());
    Check(back.group.entries.size() == import.group.entries.size());
    for (std::size_t i = 0; i < back.group.entries.size(); ++i) {
        Check(library::BytesOf(back.group.entries[i]).bytes == library::BytesOf(import.group.entries[i]).bytes);
    }
    Exercise(lib, query);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view query = text.substr(0, 8);
    switch (data[0] % 6) {
        case 0: ReadLibrary(text); break;
        case 1:
            ReadLibrary("format = \"ovelin-library\"\nversion = 1\n[[group]]\nname = \"G\"\n[[group.entry]]\n" +
                        std::string(text));
            break;
        case 2: ReadImport(library::ImportTmf(text), query); break;
        case 3: ReadImport(library::ImportTmf("# Terminal macro file v2\n" + std::string(text)), query); break;
        case 4: ReadImport(library::ImportPacketSender(text), query); break;
        default: ReadImport(library::ImportPacketSender("[NAMES]\n1\\name=p\n[p]\n" + std::string(text)), query);
    }
    return 0;
}
