#pragma once

#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/TomlScreen.h"
#include "sequence/FileError.h"
#include "sequence/FrameCheck.h"

// What the sequence and rules readers share: the TOML document, its
// positions, and a reader of one table that collects every problem it
// meets instead of stopping at the first. Only the readers include it.
namespace sequence::toml_reader {

struct Position {
    int line = 0;
    int column = 0;
};

// The file's text and where its lines start, to turn the TOML reader's
// positions (line, column in characters) into bytes of the text and back.
class Source {
public:
    explicit Source(std::string_view text);

    // The value as written in the file: "0x006B" where the TOML reader
    // gives the number 107.
    std::string_view Raw(const toml::source_region& region) const;

    // Where byte `offset` (0-based) of a string value's contents stands in
    // the file, escapes and line-ending backslashes taken into account. A
    // position inside an escape is the escape's backslash.
    Position InString(const toml::node& string, std::size_t offset) const;

    // Byte offsets of the text and positions in it; a position past its
    // line's end is that end.
    std::size_t Offset(const toml::source_position& at) const;
    Position PositionOf(std::size_t offset) const;

private:
    std::string_view text;
    std::vector<std::size_t> lineStarts;
};

class Errors {
public:
    explicit Errors(const Source& file) : source(file) { }

    void At(const toml::source_region& where, Problem problem, std::string subject = {}, std::string detail = {});
    void At(Position where, Problem problem, std::string subject = {}, std::string detail = {});
    // At byte `offset` of a string value's contents.
    void InString(const toml::node& string, std::size_t offset, Problem problem, std::string subject,
                  std::string detail = {});

    const Source& File() const { return source; }
    std::vector<FileError> Take();
    std::size_t Count() const { return list.size(); }

private:
    const Source& source;
    std::vector<FileError> list;
};

// Reads one table. Each key read is marked; Finish() reports every other
// key as unknown, naming its line and column.
class TableReader {
public:
    TableReader(const toml::table& read, Errors& report) : table(read), errors(report) { }

    const toml::table& Table() const { return table; }
    Errors& Report() { return errors; }

    // The key's node, marked as read; null when absent.
    const toml::node* Get(std::string_view key);
    bool Has(std::string_view key) const { return table.contains(key); }
    const toml::key* KeyOf(std::string_view key) const;

    // Each reads the key when it is present and of its type; otherwise
    // reports WrongType (or OutOfRange) and gives nothing.
    std::optional<std::string> String(std::string_view key);
    std::optional<std::int64_t> Integer(std::string_view key, std::int64_t min, std::int64_t max);
    std::optional<bool> Boolean(std::string_view key);
    const toml::table* SubTable(std::string_view key);
    // An array of tables ([[key]]); each element is a table.
    const toml::array* Tables(std::string_view key);

    // A problem with the key's value (or with the key, when it has none).
    void ErrorAtValue(std::string_view key, Problem problem, std::string subject = {}, std::string detail = {});
    void ErrorAtKey(std::string_view key, Problem problem, std::string subject = {}, std::string detail = {});

    void Finish();

private:
    const toml::table& table;
    Errors& errors;
    std::vector<std::string> keysRead;
};

// The document toml++ reads from the screened text (whose positions
// `errors` must know), or nothing with the problem reported: toml++'s own,
// or the screen's refusal. The screen may write an escape for a character
// toml++ must not be asked about; positions later on that line are then
// the escape's.
std::optional<toml::table> ParseDocument(const library::TomlScreen& screen, Errors& errors);

// Reads `format` and `version`: false, with the problem reported, when the
// rest is not to be read (another kind of file, a newer version).
bool ReadHeader(TableReader& root, std::string_view format, std::int64_t version);

// Opens a file of `format` and `version`: the text screened and parsed and
// its header read; `read` then reads the rest from the root, whose keys it
// has not read are reported. Every problem found, each with its place.
using DocumentRead = std::function<void(TableReader& root, const Source& source, Errors& errors)>;
std::vector<FileError> ParseTomlFile(std::string_view text, std::string_view format, std::int64_t version,
                                     const DocumentRead& read);

// The checksum a table names under "checksum" (a catalogue name or alias,
// or "none") in the order "order" names ("low-first" or "high-first", else
// the checksum's usual one); `inherited` when it names none.
std::optional<ChecksumUse> ReadChecksum(TableReader& table, const std::optional<ChecksumUse>& inherited);

// "100..3600000"
std::string RangeText(std::int64_t min, std::int64_t max);

}  // namespace sequence::toml_reader
