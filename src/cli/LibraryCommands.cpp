/*
 * Finds the message library file, either the requested path or the default, and loads it whole. It
 * then either takes one entry's bytes for sending or runs the list, show, import and export
 * commands. Load and Save turn the file's status results into a single translated error line, and
 * Find turns a name lookup into an entry or into a message that lists the ambiguous or nearest
 * names. Import is the only command that changes the library: it loads, edits the model, then
 * saves, so Save can refuse a file changed on disk since the load. The results are exit statuses:
 * kExitUsage for any failure, and kExitUnanswered when an import or export left something out or
 * imported nothing.
 */
#include "cli/LibraryCommands.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "cli/Session.h"
#include "library/Exchange.h"
#include "library/Library.h"
#include "library/LibraryFile.h"
#include "library/LibraryText.h"
#include "library/Wording.h"
#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"
#include "platform/io/FileStore.h"

namespace cli {

namespace {

// The library the request names, or the window's.
bool LibraryPath(const std::string& requested, std::string& path, std::string& error) {
    // An empty result from DefaultLibraryPath is the only failure here; no file is opened then.
    path = requested.empty() ? library::DefaultLibraryPath() : requested;
    if (!path.empty()) return true;
    error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "找不到主目录，也就找不到窗口的报文库：请用 --library 给出文件"));
    return false;
}

// Reads the library whole. A damaged file stays where it is, untouched: the
// window sets it aside when it next starts, the command line only says so.
bool Load(library::LibraryFile& file, library::Library& into, bool missingIsEmpty, std::string& error) {
    // LeaveInPlace keeps a damaged file where it is. Loaded replaces `into` wholesale. Missing
    // succeeds with `into` untouched only when missingIsEmpty allows it. Unreadable reports the
    // read's errno.
    library::LoadResult loaded = file.Load(library::DamagedFile::LeaveInPlace);
    switch (loaded.status) {
        case library::LoadStatus::Loaded: into = std::move(loaded.library); return true;
        case library::LoadStatus::Missing:
            if (missingIsEmpty) return true;
            error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 不存在"), {file.Path()});
            return false;
        case library::LoadStatus::Unreadable:
            error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法读取报文库 %1：%2"),
                                {file.Path(), msgtext::ErrnoText(loaded.errorNumber)});
            return false;
        // These three break out of the switch to share the message below, which is worded by
        // LoadErrorText from the load error rather than from an errno.
        case library::LoadStatus::SetAside:
        case library::LoadStatus::Damaged:
        case library::LoadStatus::NewerVersion: break;
    }
    error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法读取报文库 %1：%2"),
                        {file.Path(), library::LoadErrorText(loaded.error)});
    return false;
}

std::string NameList(const library::Library& lib, const std::vector<library::EntryRef>& refs) {
    std::string list;
    for (const library::EntryRef& ref : refs) {
        // The separator goes before every name except the first: names a, b and c give a,
        // separator, b, separator, c.
        if (!list.empty()) list += msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "、"));
        list += library::QualifiedName(lib, ref);
    }
    return list;
}

// The entry a user named, or why there is none.
std::optional<library::EntryRef> Find(const library::Library& lib, const std::string& path, const std::string& name,
                                      std::string& error) {
    // Found returns the entry. Ambiguous lists every candidate so the user can pick one as
    // GROUP/NAME. NotFound lists the nearest names only when there are any. Both failures set
    // `error` and return nullopt.
    const library::Lookup found = library::FindByName(lib, name);
    switch (found.kind) {
        case library::Lookup::Kind::Found: return found.found;
        case library::Lookup::Kind::Ambiguous:
            error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 里有几条“%2”，请用 GROUP/NAME 选一条：%3"),
                                {path, name, NameList(lib, found.candidates)});
            break;
        case library::Lookup::Kind::NotFound:
            error = found.candidates.empty()
                ? msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 里没有“%2”"), {path, name})
                : msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 里没有“%2”；最接近的是：%3"),
                              {path, name, NameList(lib, found.candidates)});
            break;
    }
    return std::nullopt;
}

// "01 03 00 00": the bytes as the reply view spaces them.
std::string SpacedHex(const std::vector<std::uint8_t>& bytes) {
    // TidyText writes "%.2X " for each byte, so the last byte is followed by a space too; dropping
    // that one character turns "01 03 " into "01 03". Empty input stays empty.
    std::string text = msgtext::TidyText(bytes.data(), bytes.size());
    if (!text.empty()) text.pop_back();
    return text;
}

bool Save(library::LibraryFile& file, const library::Library& lib, std::string& error) {
    // ChangedOnDisk and NotLoaded share one retry message and Busy has another; nothing is retried
    // here. Failed falls through to the errno message.
    const library::SaveResult saved = file.Save(lib);
    switch (saved.status) {
        case library::SaveStatus::Saved: return true;
        case library::SaveStatus::ChangedOnDisk:
        case library::SaveStatus::NotLoaded:
            error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 在读入之后被改动过，没有写入；请再试一次"),
                                {file.Path()});
            return false;
        case library::SaveStatus::Busy:
            error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 正由另一个程序写入，没有写入；请再试一次"),
                                {file.Path()});
            return false;
        case library::SaveStatus::Failed: break;
    }
    error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法写入报文库 %1：%2"),
                        {file.Path(), msgtext::ErrnoText(saved.errorNumber)});
    return false;
}

int List(const library::Library& lib, const Printer::Sink& out) {
    // Writes one tab-separated line per entry of every group: the qualified name, then the spaced
    // bytes or the reason the entry cannot be sent. An unsendable entry does not change the exit
    // status, which is kExitAnswered in every case.
    for (std::size_t g = 0; g < lib.Groups().size(); ++g) {
        for (std::size_t e = 0; e < lib.Groups()[g].entries.size(); ++e) {
            const library::EntryRef ref{g, e};
            const library::EntryBytes bytes = library::BytesOf(lib.At(ref));
            const std::string sends = bytes.error == library::BytesError::None
                ? SpacedHex(bytes.bytes)
                : msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "（不能发送：%1）"), {library::BytesErrorText(bytes)});
            out(library::QualifiedName(lib, ref) + "\t" + sends + "\n");
        }
    }
    return kExitAnswered;
}

// The entry as a library file of its own, which scripts can read as one,
// and what it sends as a comment.
int Show(const library::Library& lib, library::EntryRef ref, const Printer::Sink& out) {
    // Builds a one-group copy holding only this entry under its group's name, so that GroupText
    // prints it in the library file's own format. The bytes line is then appended as a '#'
    // comment.
    library::Library one;
    one.AddGroup(lib.Groups()[ref.group].name);
    one.Add(0, lib.At(ref));
    std::string text = library::GroupText(one, 0);
    const library::EntryBytes bytes = library::BytesOf(lib.At(ref));
    text += bytes.error == library::BytesError::None ? "# sends: " + SpacedHex(bytes.bytes) + "\n"
                                                     : "# " + library::BytesErrorText(bytes) + "\n";
    out(text);
    return kExitAnswered;
}

int Import(const Request& request, library::LibraryFile& file, library::Library& lib, const Printer::Sink& out,
           const Printer::Sink& error) {
    // Reads at most kMaxLibraryFileBytes; any nonzero errno is a usage failure.
    const platform::FileText read = platform::ReadWholeFile(request.file, library::kMaxLibraryFileBytes);
    if (read.error != 0) {
        error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法读取 %1：%2"),
                          {request.file, msgtext::ErrnoText(read.error)}));
        return kExitUsage;
    }
    // Tries the macro format first and Packet Sender's export second; a file that neither
    // recognises is refused before the library is touched.
    library::Import taken = library::ImportTmf(read.text);
    if (!taken.recognised) taken = library::ImportPacketSender(read.text);
    if (!taken.recognised) {
        error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin",
                                            "%1 既不是宏文件（# Terminal macro file v2），也不是 "
                                            "Packet Sender 导出的报文列表"),
                          {request.file}));
        return kExitUsage;
    }
    const std::size_t count = taken.group.entries.size();
    std::string groupName = request.groupName;
    // Without a group name, the file's stem names the new group: "/data/plc.tmf" gives "plc".
    if (groupName.empty()) groupName = std::filesystem::path(request.file).stem().string();
    std::size_t added = 0;
    std::string problem;
    // When nothing was taken, the library and its file stay untouched; the run then ends
    // kExitUnanswered. The printed group name is read back through `added` after AdoptGroup, not
    // taken from groupName.
    if (count > 0) {
        if (const library::EditError refused = lib.AdoptGroup(std::move(taken.group), groupName, &added);
            refused != library::EditError::None) {
            error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法导入为分组“%1”：%2"),
                              {groupName, library::EditErrorText(refused)}));
            return kExitUsage;
        }
        if (!Save(file, lib, problem)) {
            error(problem);
            return kExitUsage;
        }
        out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "已把 %1 条报文导入报文库 %2 的新分组“%3”"),
                        {std::to_string(count), file.Path(), lib.Groups()[added].name}) +
            "\n");
    } else {
        out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1 里没有能导入的报文，报文库未改动"), {request.file}) + "\n");
    }
    // Renamings and skipped lines are reported even when the group was saved. Any skip makes the
    // exit status kExitUnanswered, although the rest was written.
    for (const library::Renamed& renamed : taken.renamed) {
        out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "“%1”改名为“%2”"), {renamed.from, renamed.to}) + "\n");
    }
    for (const library::Skipped& skipped : taken.skipped) {
        out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "第 %1 行“%2”未导入：%3"),
                        {std::to_string(skipped.line), skipped.name, library::SkipReasonText(skipped)}) +
            "\n");
    }
    return taken.skipped.empty() && count > 0 ? kExitAnswered : kExitUnanswered;
}

// Compares only the last four characters, ignoring ASCII case: "a.TMF" matches, while "tmf" (too
// short) and "a.tmf.bak" do not.
bool EndsInTmf(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return end == ".tmf";
}

int Export(const Request& request, const library::Library& lib, const Printer::Sink& out, const Printer::Sink& error) {
    std::optional<std::size_t> group;
    if (!request.groupName.empty()) {
        group = lib.FindGroup(request.groupName);
        if (!group) {
            error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库里没有分组“%1”"), {request.groupName}));
            return kExitUsage;
        }
    }
    // The count starts at the entries chosen for export. For .tmf it drops by the skipped ones,
    // clamped by min so the unsigned value cannot wrap: 5 entries with 2 skipped reports 3. Any
    // other extension writes the library's own text and skips nothing.
    std::size_t count = group ? lib.Groups()[*group].entries.size() : lib.EntryCount();
    std::vector<library::Skipped> skipped;
    std::string text;
    if (EndsInTmf(request.file)) {
        library::TmfExport tmf = group ? library::ExportTmf(lib, *group) : library::ExportTmf(lib);
        text = std::move(tmf.text);
        skipped = std::move(tmf.skipped);
        count -= std::min(count, skipped.size());
    } else {
        text = group ? library::GroupText(lib, *group) : library::LibraryText(lib);
    }
    // Written whole or not at all, as the library itself is.
    const platform::ReplaceResult written = platform::ReplaceFile(request.file, text, std::nullopt);
    // Any outcome other than Replaced counts as a failure and is reported with the result's errno.
    if (written.outcome != platform::ReplaceOutcome::Replaced) {
        error(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法写入 %1：%2"),
                          {request.file, msgtext::ErrnoText(written.error)}));
        return kExitUsage;
    }
    out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "已把 %1 条报文导出到 %2"), {std::to_string(count), request.file}) +
        "\n");
    for (const library::Skipped& s : skipped) {
        out(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "“%1”未导出：%2"), {s.name, library::SkipReasonText(s)}) + "\n");
    }
    return skipped.empty() ? kExitAnswered : kExitUnanswered;
}

}  // namespace

// A missing file is an error here, because missingIsEmpty is false.
bool ReadLibrary(const std::string& requestedPath, library::Library& into, std::string& path, std::string& error) {
    if (!LibraryPath(requestedPath, path, error)) return false;
    library::LibraryFile file(path);
    return Load(file, into, false, error);
}

// The order matters: the entry's bytes come first, then its checksum choice, then the request's
// appended check values are added after those bytes.
bool TakeLibraryEntry(Request& request, std::string& error) {
    std::string path;
    library::Library lib;
    if (!ReadLibrary(request.libraryPath, lib, path, error)) return false;
    const std::optional<library::EntryRef> ref = Find(lib, path, request.entryName, error);
    if (!ref) return false;
    const library::Entry& entry = lib.At(*ref);
    library::EntryBytes bytes = library::BytesOf(entry);
    if (bytes.error != library::BytesError::None) {
        error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文“%1”不能发送：%2"),
                            {library::QualifiedName(lib, *ref), library::BytesErrorText(bytes)});
        return false;
    }
    request.message = std::move(bytes.bytes);
    // The entry's own checksum checks the replies, unless the command line
    // appends one of its own after it (and chose the check already).
    const bool ownCheck = std::any_of(request.appends.begin(), request.appends.end(),
                                      [](const Append& append) { return append.checksReplies; });
    // An unknown checksum name, or an append that checks replies itself, leaves the reply check as
    // the request had it. An entry without its own order uses the checksum's usual one.
    if (const msgtext::Checksum* checksum = msgtext::FindChecksum(entry.checksum); checksum != nullptr && !ownCheck) {
        request.replyCheck = checksum;
        request.replyCheckOrder = entry.order.value_or(checksum->UsualOrder());
    }
    // Appends the request's own check values after the entry's bytes; a failure there is this
    // function's failure.
    return AppendChecksums(request.appends, request.message, error);
}

int RunLibraryCommand(const Request& request, const Printer::Sink& out, const Printer::Sink& error) {
    std::string path;
    std::string problem;
    if (!LibraryPath(request.libraryPath, path, problem)) {
        error(problem);
        return kExitUsage;
    }
    library::LibraryFile file(path);
    library::Library lib;
    // Only list and import may start from a missing file: list then prints nothing, and import
    // adds to an empty library. Show and export need an existing file.
    const bool missingIsEmpty =
        request.libraryAction == LibraryAction::List || request.libraryAction == LibraryAction::Import;
    if (!Load(file, lib, missingIsEmpty, problem)) {
        error(problem);
        return kExitUsage;
    }
    switch (request.libraryAction) {
        case LibraryAction::List: return List(lib, out);
        case LibraryAction::Show:
            if (const std::optional<library::EntryRef> ref = Find(lib, path, request.entryName, problem); ref) {
                return Show(lib, *ref, out);
            }
            error(problem);
            return kExitUsage;
        case LibraryAction::Import: return Import(request, file, lib, out, error);
        case LibraryAction::Export: return Export(request, lib, out, error);
    }
    // Reached only for an action value outside the four handled cases.
    return kExitUsage;
}

}  // namespace cli
