/*
 * Reads TOML sequence and rules files and collects every problem with its line and column instead
 * of stopping at the first. ParseTomlFile fixes the order: it screens the text, indexes the
 * screened text's line starts in Source, gathers problems against that Source in Errors, parses
 * with toml++, checks format and version, and lets the caller's callback walk the root through
 * TableReader. Finish then reports the root keys nobody read. Source converts toml++'s character
 * columns to byte offsets and back, and maps a byte inside a string value's contents to its place
 * in the file. Take hands back the problems sorted by position.
 */
#include "sequence/TomlReader.h"

#include <algorithm>
#include <charconv>

namespace sequence::toml_reader {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so skipping them makes loops count characters
// instead of bytes.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t Utf8Length(std::uint32_t codePoint) {
    // For example, U+0041 takes 1 byte, U+00E9 takes 2, U+4E2D takes 3 and U+1F600 takes 4.
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

std::uint32_t HexValue(std::string_view digits) {
    std::uint32_t value = 0;
    // Parsing stops at the first non-hex character, so "4G" gives 4. Digits that do not parse at
    // all, or that overflow, leave the value at 0.
    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return value;
}

}  // namespace

Source::Source(std::string_view fileText) : text(fileText) {
    // lineStarts[i] is the byte where line i + 1 begins, and the vector is never empty, which
    // PositionOf relies on. For "a\nbc\n" the starts are {0, 2, 5}.
    lineStarts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lineStarts.push_back(i + 1);
    }
}

std::size_t Source::Offset(const toml::source_position& at) const {
    if (at.line < 1 || at.line > lineStarts.size()) return text.size();
    std::size_t offset = lineStarts[at.line - 1];
    // Advances one character per column (a lead byte plus its continuation bytes) and stops at a
    // newline. For example, on the line "é=1", column 2 is 2 bytes past the line start. A column
    // past the line's end yields the newline's offset.
    for (toml::source_index column = 1; column < at.column && offset < text.size() && text[offset] != '\n'; ++column) {
        ++offset;
        while (offset < text.size() && IsContinuation(text[offset])) ++offset;
    }
    return offset;
}

Position Source::PositionOf(std::size_t offset) const {
    offset = std::min(offset, text.size());
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    const std::size_t line = static_cast<std::size_t>(after - lineStarts.begin());
    int column = 1;
    for (std::size_t i = lineStarts[line - 1]; i < offset; ++i) {
        // The column is 1 plus the number of lead bytes between the line start and the offset.
        if (!IsContinuation(text[i])) ++column;
    }
    return {static_cast<int>(line), column};
}

std::string_view Source::Raw(const toml::source_region& region) const {
    const std::size_t begin = Offset(region.begin);
    // Clamping end to at least begin keeps the substr length from wrapping when the end maps
    // before the beginning.
    const std::size_t end = std::max(begin, Offset(region.end));
    return text.substr(begin, end - begin);
}

Position Source::InString(const toml::node& string, std::size_t offset) const {
    const std::size_t begin = Offset(string.source().begin);
    const std::string_view raw = Raw(string.source());
    // Walks the raw text after the opening delimiter and totals how many bytes each piece decodes
    // to, until it reaches the piece that holds decoded byte `offset`.
    const bool multiLine = raw.starts_with("\"\"\"") || raw.starts_with("'''");
    const bool basic = !raw.empty() && raw.front() == '"';
    const std::size_t delimiter = multiLine ? 3 : 1;
    // Text too short for its delimiters, or not opened by a quote, gives the value's start.
    if (raw.size() < 2 * delimiter || (raw.front() != '"' && raw.front() != '\'')) return PositionOf(begin);

    std::size_t p = begin + delimiter;
    const std::size_t end = begin + raw.size() - delimiter;
    // A newline right after the opening delimiter is not part of the value.
    if (multiLine && text.substr(p, 1) == "\n") p += 1;
    if (multiLine && text.substr(p, 2) == "\r\n") p += 2;
    std::size_t decoded = 0;
    while (p < end) {
        const char c = text[p];
        std::size_t rawLength = 1;
        std::size_t decodedLength = 1;
        // Only double-quoted (basic) strings have escapes; in literal strings every character
        // counts as itself.
        if (basic && c == '\\' && p + 1 < end) {
            const char escape = text[p + 1];
            if (escape == 'u' || escape == 'U' || escape == 'x') {
                const std::size_t digits = escape == 'u' ? 4 : escape == 'U' ? 8 : 2;
                rawLength = 2 + digits;
                // min keeps the digit read inside the string when the escape is cut short by the
                // closing delimiter.
                decodedLength = Utf8Length(HexValue(text.substr(p + 2, std::min(digits, end - p - 2))));
            } else if (multiLine && (escape == ' ' || escape == '\t' || escape == '\r' || escape == '\n')) {
                // A line-ending backslash: it and the blanks after it vanish.
                std::size_t q = p + 1;
                while (q < end && (text[q] == ' ' || text[q] == '\t' || text[q] == '\r' || text[q] == '\n')) ++q;
                rawLength = q - p;
                // The backslash and the blanks after it decode to nothing, so no offset can fall
                // on them; they are just stepped over.
                decodedLength = 0;
            } else {
                // Other escapes, such as \n or \", take two raw bytes and decode to one.
                rawLength = 2;
            }
        } else if (c == '\r' && p + 1 < end && text[p + 1] == '\n') {
            // A CRLF pair is counted as one decoded byte.
            rawLength = 2;
        } else {
            while (p + rawLength < end && IsContinuation(text[p + rawLength])) ++rawLength;
            decodedLength = rawLength;
        }
        if (decoded + decodedLength > offset) break;
        decoded += decodedLength;
        p += rawLength;
    }
    return PositionOf(p);
}

void Errors::At(const toml::source_region& where, Problem problem, std::string subject, std::string detail) {
    // toml++'s line and column are used as they are, with the column counted in characters.
    At(Position{static_cast<int>(where.begin.line), static_cast<int>(where.begin.column)}, problem, std::move(subject),
       std::move(detail));
}

void Errors::At(Position where, Problem problem, std::string subject, std::string detail) {
    list.push_back({where.line, where.column, problem, std::move(subject), std::move(detail)});
}

void Errors::InString(const toml::node& string, std::size_t offset, Problem problem, std::string subject,
                      std::string detail) {
    At(source.InString(string, offset), problem, std::move(subject), std::move(detail));
}

std::vector<FileError> Errors::Take() {
    // Problems come out in file order whatever order they were found in; the list is moved out.
    SortByPosition(list);
    return std::move(list);
}

const toml::node* TableReader::Get(std::string_view key) {
    const toml::node* node = table.get(key);
    // Each key is recorded once however often it is read. A key read with the wrong type therefore
    // gets WrongType from its reader and is not reported again as unknown by Finish.
    if (node != nullptr && std::find(keysRead.begin(), keysRead.end(), key) == keysRead.end()) {
        keysRead.emplace_back(key);
    }
    return node;
}

const toml::key* TableReader::KeyOf(std::string_view key) const {
    // A linear scan, because the key object itself is needed: its source region points at the key
    // and not at the value.
    for (const auto& [name, node] : table) {
        if (name.str() == key) return &name;
    }
    return nullptr;
}

std::optional<std::string> TableReader::String(std::string_view key) {
    const toml::node* node = Get(key);
    if (node == nullptr) return std::nullopt;
    if (const auto* text = node->as_string()) return text->get();
    errors.At(node->source(), Problem::WrongType, std::string(key), kAString);
    return std::nullopt;
}

std::optional<std::int64_t> TableReader::Integer(std::string_view key, std::int64_t min, std::int64_t max) {
    const toml::node* node = Get(key);
    if (node == nullptr) return std::nullopt;
    const auto* number = node->as_integer();
    if (number == nullptr) {
        errors.At(node->source(), Problem::WrongType, std::string(key), kAWholeNumber);
        return std::nullopt;
    }
    // min and max are inclusive; with 100..3600000, a value of 50 is reported as OutOfRange with
    // detail "100..3600000".
    if (number->get() < min || number->get() > max) {
        errors.At(node->source(), Problem::OutOfRange, std::string(key), RangeText(min, max));
        return std::nullopt;
    }
    return number->get();
}

std::optional<bool> TableReader::Boolean(std::string_view key) {
    const toml::node* node = Get(key);
    if (node == nullptr) return std::nullopt;
    if (const auto* flag = node->as_boolean()) return flag->get();
    errors.At(node->source(), Problem::WrongType, std::string(key), kTrueOrFalse);
    return std::nullopt;
}

const toml::table* TableReader::SubTable(std::string_view key) {
    const toml::node* node = Get(key);
    if (node == nullptr) return nullptr;
    if (const auto* sub = node->as_table()) return sub;
    errors.At(node->source(), Problem::WrongType, std::string(key), kATable);
    return nullptr;
}

const toml::array* TableReader::Tables(std::string_view key) {
    const toml::node* node = Get(key);
    if (node == nullptr) return nullptr;
    const auto* array = node->as_array();
    if (array == nullptr || !array->is_array_of_tables()) {
        errors.At(node->source(), Problem::WrongType, std::string(key), kTables);
        return nullptr;
    }
    return array;
}

void TableReader::ErrorAtValue(std::string_view key, Problem problem, std::string subject, std::string detail) {
    // Uses table.get and not Get, so reporting a problem does not mark the key as read. A missing
    // key falls back to the table's own region.
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        errors.At(table.source(), problem, std::move(subject), std::move(detail));
        return;
    }
    errors.At(node->source(), problem, std::move(subject), std::move(detail));
}

void TableReader::ErrorAtKey(std::string_view key, Problem problem, std::string subject, std::string detail) {
    if (const toml::key* name = KeyOf(key)) {
        errors.At(name->source(), problem, std::move(subject), std::move(detail));
        return;
    }
    errors.At(table.source(), problem, std::move(subject), std::move(detail));
}

// Must come after every read of this table; any key never passed to Get is reported as unknown at
// the key itself.
void TableReader::Finish() {
    for (const auto& [name, node] : table) {
        if (std::find(keysRead.begin(), keysRead.end(), name.str()) == keysRead.end()) {
            errors.At(name.source(), Problem::UnknownKey, std::string(name.str()));
        }
    }
}

std::optional<toml::table> ParseDocument(const library::TomlScreen& screen, Errors& errors) {
    std::optional<toml::table> document;
    try {
        // After a refusal the reader reads what comes before it, for an
        // earlier problem of its own.
        document = toml::parse(std::string_view(screen.text));
    } catch (const toml::parse_error& error) {
        // The reader may name the place after a line's end: its end, then.
        const Position where = errors.File().PositionOf(errors.File().Offset(error.source().begin));
        // toml++'s error is reported only when there is no refusal or when it comes before the
        // refusal. For example, with a refusal at 5:3 and a parse error at 7:1, the refusal is
        // reported instead.
        const bool earlier = screen.refusal == library::TomlScreen::Refusal::None || where.line < screen.line ||
            (where.line == screen.line && where.column < screen.column);
        if (earlier) {
            errors.At(where, Problem::Syntax, {}, std::string(error.description()));
            return std::nullopt;
        }
    }
    const Position refusedAt{screen.line, screen.column};
    switch (screen.refusal) {
        // When the screen refused, the document is dropped even if toml++ parsed it.
        case library::TomlScreen::Refusal::None: return document;
        case library::TomlScreen::Refusal::KeyNotAscii: errors.At(refusedAt, Problem::UnknownKey, screen.key); break;
        case library::TomlScreen::Refusal::BadEscape:
            errors.At(refusedAt, Problem::Syntax, {}, "a backslash before a character that is no escape");
            break;
        case library::TomlScreen::Refusal::Misplaced:
            errors.At(refusedAt, Problem::Syntax, {}, "a character that cannot stand there");
            break;
        case library::TomlScreen::Refusal::NotAscii:
            errors.At(refusedAt, Problem::Syntax, {}, "a character beyond ASCII outside a string");
            break;
    }
    return std::nullopt;
}

bool ReadHeader(TableReader& root, std::string_view format, std::int64_t version) {
    Errors& errors = root.Report();
    // Used when a key is missing, because there is then no node to point at.
    const Position top{1, 1};
    const toml::node* formatNode = root.Get("format");
    const auto* formatText = formatNode != nullptr ? formatNode->as_string() : nullptr;
    // The format must be present, must be a string and must equal `format`; anything else stops
    // reading.
    if (formatNode == nullptr) {
        errors.At(top, Problem::WrongFormat, {}, std::string(format));
        return false;
    }
    if (formatText == nullptr) {
        errors.At(formatNode->source(), Problem::WrongType, "format", kAString);
        return false;
    }
    if (formatText->get() != format) {
        errors.At(formatNode->source(), Problem::WrongFormat, formatText->get(), std::string(format));
        return false;
    }
    const toml::node* versionNode = root.Get("version");
    if (versionNode == nullptr) {
        // A missing or invalid version (not an integer, or below 1) is reported but the rest is
        // still read; only a version newer than `version` stops reading, for example a file at 3
        // when 2 is supported.
        errors.At(top, Problem::BadVersion, "version");
        return true;
    }
    const auto* number = versionNode->as_integer();
    if (number == nullptr || number->get() < 1) {
        errors.At(versionNode->source(), Problem::BadVersion, "version");
        return true;
    }
    if (number->get() > version) {
        errors.At(versionNode->source(), Problem::NewerVersion, std::to_string(number->get()), std::to_string(version));
        return false;
    }
    return true;
}

std::vector<FileError> ParseTomlFile(std::string_view text, std::string_view format, std::int64_t version,
                                     const DocumentRead& read) {
    const library::TomlScreen screen = library::ScreenToml(text);
    // Positions are computed on the screened text, the text toml++ actually parsed.
    Source source(screen.text);
    Errors errors(source);
    std::optional<toml::table> document = ParseDocument(screen, errors);
    if (document) {
        TableReader root(*document, errors);
        if (ReadHeader(root, format, version)) {
            read(root, source, errors);
            // Runs only when the header passed, so a file of another kind or of a newer version
            // gets no unknown-key reports.
            root.Finish();
        }
    }
    return errors.Take();
}

std::optional<ChecksumUse> ReadChecksum(TableReader& table, const std::optional<ChecksumUse>& inherited) {
    std::optional<ChecksumUse> result = inherited;
    if (const std::optional<std::string> name = table.String("checksum")) {
        // Compares case-insensitively over ASCII letters, so "None" and "NONE" also match. The
        // size check comes first so that std::equal never reads past "none".
        const bool none = name->size() == 4 && std::equal(name->begin(), name->end(), "none", [](char a, char b) {
                              return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                          });
        if (none) {
            // "none" cancels an inherited checksum.
            result.reset();
        } else if (const msgtext::Checksum* found = msgtext::FindChecksum(*name)) {
            // A named checksum replaces the inherited one with its usual order, which a later
            // "order" may override.
            result = ChecksumUse{found, found->UsualOrder()};
        } else {
            // An unknown name keeps the inherited checksum and reports the problem at the value.
            table.ErrorAtValue("checksum", Problem::UnknownChecksum, *name);
        }
    }
    // The order must match exactly. Given alone, it changes the inherited checksum's order. It is
    // reported at its key when neither the table nor inheritance supplies a checksum.
    if (const std::optional<std::string> order = table.String("order")) {
        if (*order != "low-first" && *order != "high-first") {
            table.ErrorAtValue("order", Problem::BadValue, "order", "low-first, high-first");
        } else if (!result) {
            table.ErrorAtKey("order", Problem::Needs, "order", "checksum");
        } else {
            result->order = *order == "low-first" ? msgtext::ByteOrder::LowFirst : msgtext::ByteOrder::HighFirst;
        }
    }
    return result;
}

// Used as the detail of OutOfRange reports.
std::string RangeText(std::int64_t min, std::int64_t max) { return std::to_string(min) + ".." + std::to_string(max); }

}  // namespace sequence::toml_reader
