/*
 * Resolves each send-entry step of a sequence, including those nested in repeats, to the bytes of
 * the library entry it names. ForEachEntrySend walks the steps. TakeLibraryEntries fills each
 * send's entryBytes or records an error at that send, then returns the errors sorted by position.
 * SendsLibraryEntries uses the same walk to tell whether there is any such send.
 */
#include "sequence/LibraryEntries.h"

#include "library/Wording.h"

namespace sequence {

namespace {

// Joins the qualified names with ", "; no refs gives "".
std::string NameList(const library::Library& lib, const std::vector<library::EntryRef>& refs) {
    std::string list;
    for (const library::EntryRef& ref : refs) {
        if (!list.empty()) list += ", ";
        list += library::QualifiedName(lib, ref);
    }
    return list;
}

// Each send of a library entry, the steps under a repeat included; const or not.
template <typename Steps, typename Visit>
void ForEachEntrySend(Steps& steps, const Visit& visit) {
    // Templated on the step container, so one walk serves both the const and the mutable sequence.
    for (auto& step : steps) {
        if (auto* repeat = std::get_if<Repeat>(&step.action)) {
            ForEachEntrySend(repeat->steps, visit);
        } else if (auto* exchange = std::get_if<Exchange>(&step.action)) {
            if (exchange->send && exchange->send->kind == Send::Kind::LibraryEntry) visit(*exchange->send);
        }
    }
}

}  // namespace

std::vector<FileError> TakeLibraryEntries(Sequence& sequence, const library::Library& lib) {
    std::vector<FileError> errors;
    ForEachEntrySend(sequence.steps, [&](Send& send) {
        // Cleared first, so a send whose name no longer resolves keeps no bytes from an earlier
        // call.
        send.entryBytes.reset();
        const library::Lookup found = library::FindByName(lib, send.entry);
        // The error starts as UnknownEntry at the send's line and column. NotFound keeps it that
        // way and adds the candidate names.
        FileError error{send.line, send.column, Problem::UnknownEntry, send.entry, {}};
        switch (found.kind) {
            case library::Lookup::Kind::NotFound: error.detail = NameList(lib, found.candidates); break;
            case library::Lookup::Kind::Ambiguous:
                error.problem = Problem::AmbiguousEntry;
                error.detail = NameList(lib, found.candidates);
                break;
            case library::Lookup::Kind::Found: {
                library::EntryBytes bytes = library::BytesOf(lib.At(found.found));
                if (bytes.error == library::BytesError::None) {
                    send.entryBytes = std::move(bytes.bytes);
                    // Returning from the lambda skips the push below, so a usable entry adds no
                    // error.
                    return;
                }
                error.problem = Problem::UnusableEntry;
                error.detail = library::BytesErrorText(bytes);
                break;
            }
        }
        errors.push_back(std::move(error));
    });
    SortByPosition(errors);
    return errors;
}

bool SendsLibraryEntries(const Sequence& sequence) {
    bool any = false;
    // The walk does not stop at the first send it finds; it only sets the flag.
    ForEachEntrySend(sequence.steps, [&any](const Send&) { any = true; });
    return any;
}

}  // namespace sequence
