/*
 * Turns a Library into its TOML text and back. ParseLibrary runs the text through ScreenToml,
 * parses it with toml++, and ReadLibrary then checks format and version and rebuilds the library
 * through AddGroup and Add, so loaded data meets the same rules as edits. Every problem throws a
 * Failure holding a LoadError, caught once in ParseLibrary, which then returns an empty library.
 * Writing goes the other way: Preamble, then AppendGroup for each group, with every string quoted
 * by TomlString.
 */
#include "library/LibraryText.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "library/TomlScreen.h"

namespace library {

namespace {

constexpr char kHeading[] = "# Ovelin message library\n";

// The first problem found; reading stops there.
struct Failure {
    LoadError error;
};

// Never returns, so a caller may use a node right after the check that guards it, as
// RequiredString does after its null test.
[[noreturn]] void Fail(LoadProblem problem, const toml::source_region& where, std::string detail = {},
                       EditError edit = EditError::None) {
    Failure failure;
    failure.error.problem = problem;
    failure.error.line = static_cast<int>(where.begin.line);
    failure.error.column = static_cast<int>(where.begin.column);
    failure.error.detail = std::move(detail);
    failure.error.edit = edit;
    throw failure;
}

// Every key of `table` is one of `known`.
template <std::size_t N>
void OnlyKnownKeys(const toml::table& table, const std::array<std::string_view, N>& known) {
    // The first unknown key stops reading; the error points at the key itself, not at its value.
    for (const auto& [key, value] : table) {
        if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
            Fail(LoadProblem::UnknownKey, key.source(), std::string(key.str()));
        }
    }
}

const toml::node* Find(const toml::table& table, std::string_view key) { return table.get(key); }

// A missing key has no place of its own, so the error points at its table; a wrong type points at
// the value.
std::string RequiredString(const toml::table& table, std::string_view key) {
    const toml::node* node = Find(table, key);
    if (node == nullptr) Fail(LoadProblem::MissingKey, table.source(), std::string(key));
    if (!node->is_string()) Fail(LoadProblem::WrongType, node->source(), std::string(key));
    return node->as_string()->get();
}

std::optional<std::string> OptionalString(const toml::table& table, std::string_view key) {
    const toml::node* node = Find(table, key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_string()) Fail(LoadProblem::WrongType, node->source(), std::string(key));
    return node->as_string()->get();
}

// The key an edit refusal points at.
std::string_view KeyOf(EditError error) {
    // Maps a refusal from Library::Add to the entry key whose value caused it, so KeyTaken points
    // at the "key" line; every name refusal and any other falls to "name".
    switch (error) {
        case EditError::NotUtf8: return "text";
        case EditError::NoSuchChecksum: return "checksum";
        case EditError::OrderWithoutChecksum: return "order";
        case EditError::NoSuchKey:
        case EditError::KeyTaken: return "key";
        default: return "name";
    }
}

// Falls back to the table's place when the key is absent.
const toml::source_region& WhereOf(const toml::table& table, std::string_view key) {
    const toml::node* node = Find(table, key);
    return node != nullptr ? node->source() : table.source();
}

Entry ReadEntry(const toml::table& table) {
    static constexpr std::array<std::string_view, 7> known{"name", "mode", "text", "checksum", "order", "key", "note"};
    OnlyKnownKeys(table, known);
    Entry entry;
    entry.name = RequiredString(table, "name");
    entry.text = RequiredString(table, "text");
    if (const auto mode = OptionalString(table, "mode")) {
        if (*mode == "hex") {
            entry.mode = TextMode::Hex;
        } else if (*mode == "asc") {
            entry.mode = TextMode::Asc;
        } else {
            Fail(LoadProblem::BadValue, WhereOf(table, "mode"), "mode");
        }
    }
    // An absent checksum becomes empty, which Entry reads as none; Add then checks a given name
    // against the catalogue.
    entry.checksum = OptionalString(table, "checksum").value_or("");
    if (const auto order = OptionalString(table, "order")) {
        if (*order == "low-first") {
            entry.order = msgtext::ByteOrder::LowFirst;
        } else if (*order == "high-first") {
            entry.order = msgtext::ByteOrder::HighFirst;
        } else {
            Fail(LoadProblem::BadValue, WhereOf(table, "order"), "order");
        }
    }
    // KeyFromName gives 0 for anything but F1..F12, so "F13" fails here as BadValue before Add
    // sees it.
    if (const auto key = OptionalString(table, "key")) {
        entry.key = KeyFromName(*key);
        if (entry.key == 0) Fail(LoadProblem::BadValue, WhereOf(table, "key"), "key");
    }
    entry.note = OptionalString(table, "note").value_or("");
    return entry;
}

// Null when the key is absent, so a library or group with nothing under it is allowed; a single
// table or an array of anything else is WrongType.
const toml::array* TablesUnder(const toml::table& table, std::string_view key) {
    const toml::node* node = Find(table, key);
    if (node == nullptr) return nullptr;
    const toml::array* array = node->as_array();
    if (array == nullptr || !array->is_array_of_tables())
        Fail(LoadProblem::WrongType, node->source(), std::string(key));
    return array;
}

void ReadGroups(const toml::table& root, Library& library) {
    const toml::array* groups = TablesUnder(root, "group");
    if (groups == nullptr) return;
    for (const toml::node& node : *groups) {
        // Safe to take as a table: TablesUnder checked that every element is one.
        const toml::table& table = *node.as_table();
        static constexpr std::array<std::string_view, 3> known{"name", "folded", "entry"};
        OnlyKnownKeys(table, known);
        std::size_t group = 0;
        if (const EditError error = library.AddGroup(RequiredString(table, "name"), &group); error != EditError::None) {
            Fail(LoadProblem::Refused, WhereOf(table, "name"), "name", error);
        }
        if (const toml::node* folded = Find(table, "folded")) {
            if (!folded->is_boolean()) Fail(LoadProblem::WrongType, folded->source(), "folded");
            library.SetFolded(group, folded->as_boolean()->get());
        }
        const toml::array* entries = TablesUnder(table, "entry");
        if (entries == nullptr) continue;
        for (const toml::node& entryNode : *entries) {
            const toml::table& entryTable = *entryNode.as_table();
            // Each entry is checked against those read before it, so of two entries with one name,
            // or two bound to F1, the later one is reported.
            if (const EditError error = library.Add(group, ReadEntry(entryTable)); error != EditError::None) {
                const std::string_view key = KeyOf(error);
                Fail(LoadProblem::Refused, WhereOf(entryTable, key), std::string(key), error);
            }
        }
    }
}

void ReadLibrary(const toml::table& root, Library& library) {
    // The format and the version first: a newer file is refused before any
    // of its keys, which this program may not know, is held against it.
    const toml::node* format = Find(root, "format");
    // An absent key has no place; the empty region gives line and column 0, the file as a whole.
    if (format == nullptr || !format->is_string() || format->as_string()->get() != kFormatName) {
        Fail(LoadProblem::NotALibrary, format != nullptr ? format->source() : toml::source_region{}, "format");
    }
    const toml::node* version = Find(root, "version");
    // A float such as 1.0, a string, or 0 and below are all BadVersion.
    if (version == nullptr || !version->is_integer() || version->as_integer()->get() < 1) {
        Fail(LoadProblem::BadVersion, version != nullptr ? version->source() : toml::source_region{}, "version");
    }
    // Thrown by hand rather than through Fail, so the LoadError can also carry the file's version
    // number.
    if (const std::int64_t number = version->as_integer()->get(); number > kFormatVersion) {
        Failure failure;
        failure.error.problem = LoadProblem::NewerVersion;
        failure.error.line = static_cast<int>(version->source().begin.line);
        failure.error.column = static_cast<int>(version->source().begin.column);
        failure.error.detail = "version";
        failure.error.version = number;
        throw failure;
    }
    static constexpr std::array<std::string_view, 3> known{"format", "version", "group"};
    OnlyKnownKeys(root, known);
    ReadGroups(root, library);
}

void AppendLine(std::string& out, std::string_view key, std::string_view quoted) {
    out += key;
    out += " = ";
    out += quoted;
    out += '\n';
}

void AppendGroup(std::string& out, const Group& group) {
    out += "\n[[group]]\n";
    AppendLine(out, "name", TomlString(group.name));
    if (group.folded) AppendLine(out, "folded", "true");
    for (const Entry& entry : group.entries) {
        out += "\n[[group.entry]]\n";
        AppendLine(out, "name", TomlString(entry.name));
        // The mode is written even when it is the default hex.
        AppendLine(out, "mode", entry.mode == TextMode::Hex ? "\"hex\"" : "\"asc\"");
        AppendLine(out, "text", TomlString(entry.text));
        if (!entry.checksum.empty()) AppendLine(out, "checksum", TomlString(entry.checksum));
        if (entry.order) {
            AppendLine(out, "order", *entry.order == msgtext::ByteOrder::LowFirst ? "\"low-first\"" : "\"high-first\"");
        }
        // Written as "F1".."F12", the form KeyFromName reads back.
        if (entry.key != 0) AppendLine(out, "key", TomlString(KeyName(entry.key)));
        if (!entry.note.empty()) AppendLine(out, "note", TomlString(entry.note));
    }
}

std::string Preamble() {
    return std::string(kHeading) + "format = " + TomlString(kFormatName) +
        "\nversion = " + std::to_string(kFormatVersion) + "\n";
}

}  // namespace

ParsedLibrary ParseLibrary(std::string_view text) {
    ParsedLibrary parsed;
    // The screened text stops at the screen's first refusal, if any.
    const TomlScreen screen = ScreenToml(text);
    try {
        // After a refusal the parser reads what comes before it, for any
        // earlier problem of its own.
        const toml::table root = toml::parse(std::string_view(screen.text));
        // With a refusal the cut text is parsed only to look for an earlier syntax error; its keys
        // are not read.
        if (screen.refusal == TomlScreen::Refusal::None) ReadLibrary(root, parsed.library);
    } catch (const toml::parse_error& error) {
        const toml::source_position where = error.source().begin;
        // A parser error counts only when there is no refusal or it lies before the refusal, line
        // first, then column: with a refusal at 5:3, an error at 5:2 is reported as Syntax, while
        // one at 5:3 or later is dropped and the refusal is reported below.
        const bool earlier = screen.refusal == TomlScreen::Refusal::None ||
            static_cast<int>(where.line) < screen.line ||
            (static_cast<int>(where.line) == screen.line && static_cast<int>(where.column) < screen.column);
        if (earlier) {
            parsed.library = Library{};
            parsed.error.problem = LoadProblem::Syntax;
            parsed.error.line = static_cast<int>(where.line);
            parsed.error.column = static_cast<int>(where.column);
            parsed.error.detail = std::string(error.description());
            return parsed;
        }
    } catch (const Failure& failure) {
        parsed.library = Library{};
        parsed.error = failure.error;
        return parsed;
    }
    // Also reached when a parser error at or after the refusal was dropped above.
    if (screen.refusal != TomlScreen::Refusal::None) {
        parsed.library = Library{};
        parsed.error.line = screen.line;
        parsed.error.column = screen.column;
        switch (screen.refusal) {
            case TomlScreen::Refusal::KeyNotAscii:
                parsed.error.problem = LoadProblem::UnknownKey;
                parsed.error.detail = screen.key;
                break;
            case TomlScreen::Refusal::BadEscape:
                parsed.error.problem = LoadProblem::Syntax;
                parsed.error.detail = "a backslash before a character that is no escape";
                break;
            case TomlScreen::Refusal::Misplaced:
                parsed.error.problem = LoadProblem::Syntax;
                parsed.error.detail = "a character that cannot stand there";
                break;
            default:
                parsed.error.problem = LoadProblem::Syntax;
                parsed.error.detail = "a character beyond ASCII outside a string";
        }
    }
    return parsed;
}

std::string LibraryText(const Library& library) {
    std::string out = Preamble();
    for (const Group& group : library.Groups()) AppendGroup(out, group);
    return out;
}

std::string GroupText(const Library& library, std::size_t group) {
    std::string out = Preamble();
    // A group index out of range gives the preamble alone, a library with no groups.
    if (group < library.Groups().size()) AppendGroup(out, library.Groups()[group]);
    return out;
}

std::string TomlString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                // Compared as unsigned, since a plain char may be signed and bytes from 0x80 up
                // would read as negative.
                if (byte < 0x20 || byte == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", byte);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace library
