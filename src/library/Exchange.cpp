/*
 * Converts message lists between the library and two foreign formats: a macro file of alternating
 * name and command lines with "$HH" byte escapes, and a QSettings INI packet list. Each import
 * splits the text into lines, decodes names and values, and builds an Import holding one Group of
 * entries, the names it had to change and the packets it skipped with their reason. The INI path
 * reads sections, orders the packets as the [NAMES] section lists them, then turns each hex string
 * into bytes through BytesOf. Export goes the other way, writing each entry's bytes as a command
 * line and reporting entries whose bytes cannot be built.
 */
#include "library/Exchange.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "msgtext/MessageCodec.h"

namespace library {

namespace {

// Import accepts any first line that begins with this (after a byte-order mark); export writes it
// exactly, followed by "\n".
constexpr std::string_view kTmfHeader = "# Terminal macro file v2";

// The lines of `text`, each without its "\n" or "\r\n".
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // The loop stops once the text is used up, so a final "\n" adds no empty line, but a blank
    // line in the middle does: "A\r\n\nB\n" gives "A", "", "B".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view WithoutBom(std::string_view text) {
    // Only a UTF-8 byte-order mark is removed, and only one.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

// Writes one code point as 1 to 4 UTF-8 bytes by its range: 0xE9 gives 0xC3 0xA9. Callers pass
// byte values below 0x100, U+FFFD or a code point built from a surrogate pair.
void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// A name the library takes: UTF-8 (a file of another code page read as
// Latin-1), one line, no space at either end. Empty when nothing is left.
std::string CleanName(std::string_view raw) {
    std::string name;
    if (IsUtf8(raw)) {
        name = raw;
    } else {
        // Each byte becomes the code point of the same value, so byte 0xE9 becomes the two bytes
        // C3 A9.
        for (const char c : raw) AppendUtf8(name, static_cast<unsigned char>(c));
    }
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL become spaces, so a tab or line break inside a name cannot split
        // it; the trim below then removes any that reach either end.
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Gives the entry a name no earlier entry of the import has, noting any
// change from what the file said.
void TakeName(Import& import, Entry& entry, std::string_view raw, std::string cleaned) {
    // Only this import's earlier entries are passed, so a name is made unique within the import.
    std::vector<std::string_view> taken;
    for (const Entry& earlier : import.group.entries) taken.push_back(earlier.name);
    entry.name = FreeName(cleaned, taken);
    // An empty name takes the button's, as the tool itself shows it.
    if (!raw.empty() && entry.name != raw) import.renamed.push_back(Renamed{std::string(raw), entry.name});
}

std::string HexText(const std::vector<std::uint8_t>& bytes) {
    std::string text = msgtext::TidyText(bytes.data(), bytes.size());
    if (!text.empty()) text.pop_back();  // TidyText's last space
    return text;
}

// Printable text goes in as text, anything else as hex digits.
void SetMessage(Entry& entry, const std::string& bytes) {
    // Valid UTF-8 without any control byte or DEL counts as printable: "OK" goes in as text, while
    // "OK\r\n" or 01 03 goes in as hex.
    const bool printable = IsUtf8(bytes) && std::none_of(bytes.begin(), bytes.end(), [](char c) {
                               const auto byte = static_cast<unsigned char>(c);
                               return byte < 0x20 || byte == 0x7F;
                           });
    if (printable) {
        entry.mode = TextMode::Asc;
        entry.text = bytes;
    } else {
        entry.mode = TextMode::Hex;
        entry.text = HexText(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "$" followed by two hex digits becomes that byte and any other character is copied, so "AT$0D"
// gives 'A', 'T', 0x0D, while a "$" without two hex digits stays literal.
std::string TmfCommandBytes(std::string_view command) {
    std::string bytes;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '$' && i + 2 < command.size() && HexDigit(command[i + 1]) >= 0 &&
            HexDigit(command[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(command[i + 1]) * 16 + HexDigit(command[i + 2]));
            i += 2;
        } else {
            bytes += command[i];
        }
    }
    return bytes;
}

// ---- Packet Sender's list: a QSettings INI file ----------------------------

struct IniSection {
    // The 1-based line of the section's header, used in skip reports and as a default name.
    int line = 0;
    std::vector<std::pair<std::string, std::string>> values;  // key as written, value read

    // Keys compare exactly, case included; with a repeated key the first one wins, and null means
    // the key is absent.
    const std::string* Find(std::string_view key) const {
        for (const auto& [name, value] : values) {
            if (name == key) return &value;
        }
        return nullptr;
    }
};

// A value as QSettings reads it: quotes around parts that keep their
// spaces, C escapes, "\x" with hex digits for one UTF-16 unit (the writer's
// way with anything beyond ASCII), a leading "@@" for "@".
std::string IniValue(std::string_view raw) {
    // Trimming comes before quote removal, so in "\"a \"" the space survives: the trailing quote,
    // not the space, ends the raw text.
    const std::size_t first = raw.find_first_not_of(" \t");
    raw = first == std::string_view::npos ? std::string_view{} : raw.substr(first);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);

    std::string out;
    // dropHalf writes U+FFFD for a first half that no second half followed.
    std::uint32_t highSurrogate = 0;  // a first half waiting for its second; 0 for none
    auto dropHalf = [&] {
        if (highSurrogate != 0) AppendUtf8(out, 0xFFFD);
        highSurrogate = 0;
    };
    auto addUnit = [&](std::uint32_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            dropHalf();
            highSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A pair combines: \xd83d\xde00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
            // second half with no first becomes U+FFFD.
            AppendUtf8(out, highSurrogate != 0 ? 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
            highSurrogate = 0;
        } else {
            dropHalf();
            AppendUtf8(out, unit);
        }
    };
    auto addByte = [&](char c) {
        dropHalf();
        out += c;
    };
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i++];
        // Quotes are dropped wherever they stand; they only shield spaces from the trim above.
        if (c == '"') continue;
        if (c != '\\') {
            addByte(c);
            continue;
        }
        // A backslash at the very end is dropped.
        if (i >= raw.size()) break;
        const char code = raw[i++];
        switch (code) {
            case 'a': addUnit('\a'); break;
            case 'b': addUnit('\b'); break;
            case 'f': addUnit('\f'); break;
            case 'n': addUnit('\n'); break;
            case 'r': addUnit('\r'); break;
            case 't': addUnit('\t'); break;
            case 'v': addUnit('\v'); break;
            case 'x': {
                std::uint32_t value = 0;
                bool any = false;
                while (i < raw.size() && HexDigit(raw[i]) >= 0) {
                    // All hex digits that follow are read, and only the last four count: "\x41"
                    // and "\x10041" both give 'A'.
                    value = ((value << 4) | static_cast<std::uint32_t>(HexDigit(raw[i++]))) & 0xFFFF;
                    any = true;
                }
                // A "\x" without any digit adds nothing.
                if (any) addUnit(value);
                break;
            }
            default:
                if (code >= '0' && code <= '7') {
                    std::uint32_t value = static_cast<std::uint32_t>(code - '0');
                    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7') {
                        // Octal escapes keep the last 16 bits too; "\0" gives a NUL byte.
                        value = ((value << 3) | static_cast<std::uint32_t>(raw[i++] - '0')) & 0xFFFF;
                    }
                    addUnit(value);
                } else {
                    addByte(code);  // \" \\ \' \? and the rest stand for themselves
                }
        }
    }
    dropHalf();
    // Only the first "@" of a leading "@@" is removed.
    if (out.rfind("@@", 0) == 0) out.erase(0, 1);
    return out;
}

// A line starting with "[" opens a section; `namesSection` is left at the last one whose header
// starts with "[NAMES".
std::vector<IniSection> ReadIni(std::string_view text, std::optional<std::size_t>& namesSection) {
    std::vector<IniSection> sections;
    const std::vector<std::string_view> lines = SplitLines(WithoutBom(text));
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        if (line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            sections.push_back(IniSection{static_cast<int>(n + 1), {}});
            if (line.substr(0, line.find(']')) == "[NAMES") namesSection = sections.size() - 1;
            continue;
        }
        const std::size_t equals = line.find('=');
        // Lines without "=" and any that come before the first section are ignored.
        if (equals == std::string_view::npos || sections.empty()) continue;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        // A repeated key is kept twice, and Find returns the first.
        sections.back().values.emplace_back(std::string(key), IniValue(line.substr(equals + 1)));
    }
    return sections;
}

// The packets' sections in the list's order: as [NAMES] numbers them, then
// any it leaves out, in the file's order.
std::vector<const IniSection*> PacketOrder(const std::vector<IniSection>& sections,
                                           std::optional<std::size_t> namesSection) {
    std::vector<const IniSection*> packets;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        // Any section but the names section counts as a packet when it has a "name" key.
        if (s != namesSection && sections[s].Find("name") != nullptr) packets.push_back(&sections[s]);
    }
    if (!namesSection) return packets;
    std::vector<std::pair<long, std::string>> numbered;
    for (const auto& [key, value] : sections[*namesSection].values) {
        const std::size_t slash = key.find('\\');
        // Only keys that are digits, a backslash and "name" count: "3\name=Ping" gives (3,
        // "Ping"), while "\name" and "size" are skipped.
        if (slash == std::string::npos || key.substr(slash + 1) != "name" || slash == 0 ||
            key.find_first_not_of("0123456789") != slash) {
            continue;
        }
        numbered.emplace_back(std::strtol(key.substr(0, slash).c_str(), nullptr, 10), value);
    }
    // The sort is stable, so equal numbers keep the file's order.
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const IniSection*> ordered;
    for (const auto& listed : numbered) {
        const std::string& name = listed.second;
        // Each listed name takes the first packet with that name that is not yet taken, and the
        // taken slot is set to null, so repeated names reach successive sections. A name with no
        // section is ignored.
        const auto match = std::find_if(packets.begin(), packets.end(),
                                        [&](const IniSection* s) { return s != nullptr && *s->Find("name") == name; });
        if (match == packets.end()) continue;
        ordered.push_back(*match);
        *match = nullptr;
    }
    // Packets the list leaves out follow in the file's order.
    for (const IniSection* rest : packets) {
        if (rest != nullptr) ordered.push_back(rest);
    }
    return ordered;
}

// Writes "method address:port" and brackets an address that contains ":": UDP, ::1 and 502 give
// "UDP [::1]:502". A port is written only after an address.
std::string PeerNote(const IniSection& packet) {
    const std::string* method = packet.Find("tcpOrUdp");
    const std::string* address = packet.Find("toIP");
    const std::string* port = packet.Find("port");
    std::string note = method != nullptr ? *method : std::string();
    if (address != nullptr && !address->empty()) {
        const bool ipv6 = address->find(':') != std::string::npos;
        if (!note.empty()) note += ' ';
        note += ipv6 ? "[" + *address + "]" : *address;
        if (port != nullptr && !port->empty()) note += ":" + *port;
    }
    return note;
}

// Printable ASCII other than "$" is copied; every other byte is written as "$HH" in uppercase hex,
// so 0x0D gives "$0D" and "$" gives "$24", which TmfCommandBytes reads back as the same bytes.
void AppendTmfCommand(std::string& out, const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '$') {
            out += static_cast<char>(byte);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "$%02X", byte);
            out += escape;
        }
    }
}

// Any error not listed here is reported as NoBytes.
SkipReason ReasonOf(BytesError error) {
    switch (error) {
        case BytesError::BadHex: return SkipReason::BadHex;
        case BytesError::TooLong: return SkipReason::TooLong;
        case BytesError::NoSuchChecksum: return SkipReason::NoSuchChecksum;
        default: return SkipReason::NoBytes;
    }
}

void ExportGroup(TmfExport& out, const Group& group) {
    for (const Entry& entry : group.entries) {
        const EntryBytes bytes = BytesOf(entry);
        if (bytes.error != BytesError::None) {
            out.skipped.push_back(Skipped{0, entry.name, ReasonOf(bytes.error), {}});
            continue;
        }
        out.text += entry.name;
        out.text += '\n';
        AppendTmfCommand(out.text, bytes.bytes);
        out.text += '\n';
    }
}

}  // namespace

// Without the header the result is empty and not recognised. After the header, lines come in
// pairs: line n is a name and n + 1 its command, for slot n / 2 + 1 (n = 1 gives M1, n = 3 gives
// M2).
Import ImportTmf(std::string_view text) {
    Import import;
    const std::vector<std::string_view> lines = SplitLines(WithoutBom(text));
    // CuteCom takes any first line that begins with the header.
    if (lines.empty() || lines.front().substr(0, kTmfHeader.size()) != kTmfHeader) return import;
    import.recognised = true;
    for (std::size_t n = 1; n < lines.size(); n += 2) {
        const int slot = static_cast<int>(n / 2 + 1);
        const std::string buttonName = "M" + std::to_string(slot);
        const std::string_view rawName = lines[n];
        std::string name = CleanName(rawName);
        // A name that equals its button's default name counts as no name.
        const bool unnamed = name.empty() || name == buttonName;
        // A missing or empty command marks an unused button, which is only reported when it has a
        // name of its own.
        if (n + 1 >= lines.size() || lines[n + 1].empty()) {
            // An unused button; a named one without its command is a loss to report.
            if (!unnamed) import.skipped.push_back(Skipped{static_cast<int>(n + 1), name, SkipReason::NoCommand, {}});
            continue;
        }
        const std::string bytes = TmfCommandBytes(lines[n + 1]);
        // A command longer than the send buffer is skipped under its name, or under the button's
        // name when it has none.
        if (bytes.size() > msgtext::kSendBufferSize) {
            import.skipped.push_back(
                Skipped{static_cast<int>(n + 1), name.empty() ? buttonName : name, SkipReason::TooLong, {}});
            continue;
        }
        Entry entry;
        SetMessage(entry, bytes);
        TakeName(import, entry, rawName, name.empty() ? buttonName : std::move(name));
        import.group.entries.push_back(std::move(entry));
    }
    return import;
}

Import ImportPacketSender(std::string_view text) {
    Import import;
    std::optional<std::size_t> namesSection;
    const std::vector<IniSection> sections = ReadIni(text, namesSection);
    import.recognised = namesSection.has_value() || std::any_of(sections.begin(), sections.end(), [](const IniSection& s) {
                            return s.Find("hexString") != nullptr;
});
if (!import.recognised) return import;
for (const IniSection* packet : PacketOrder(sections, namesSection)) {
    const std::string& rawName = *packet->Find("name");
    std::string name = CleanName(rawName);
    const std::string* method = packet->Find("tcpOrUdp");
    const std::string* hex = packet->Find("hexString");
    // The method's first four characters are compared without case, so "HTTP" and "https" are both
    // skipped, and the method is given as the detail.
    if (method != nullptr && method->size() >= 4) {
        std::string head = method->substr(0, 4);
        for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (head == "http") {
            import.skipped.push_back(Skipped{packet->line, name, SkipReason::HttpRequest, *method});
            continue;
        }
    }
    Entry entry;
    entry.mode = TextMode::Hex;
    entry.text = hex != nullptr ? *hex : std::string();
    // The entry is set to hex mode so that BytesOf parses the hex string; when the hex is bad, its
    // raw text goes into the report.
    const EntryBytes bytes = BytesOf(entry);
    if (bytes.error != BytesError::None) {
        import.skipped.push_back(Skipped{packet->line, name, ReasonOf(bytes.error),
                                         bytes.error == BytesError::BadHex ? entry.text : std::string()});
        continue;
    }
    // The text is rewritten from the parsed bytes in the library's own hex spacing.
    entry.text = HexText(bytes.bytes);
    entry.note = PeerNote(*packet);
    // A packet without a usable name is called "packet" followed by its section's line.
    TakeName(import, entry, rawName, name.empty() ? "packet " + std::to_string(packet->line) : std::move(name));
    import.group.entries.push_back(std::move(entry));
}
return import;
}  // namespace library

// Groups are written one after another with nothing between them, so the file keeps no group
// boundaries.
TmfExport ExportTmf(const Library& library) {
    TmfExport out;
    out.text = std::string(kTmfHeader) + "\n";
    for (const Group& group : library.Groups()) ExportGroup(out, group);
    return out;
}

// A group index out of range gives only the header line.
TmfExport ExportTmf(const Library& library, std::size_t group) {
    TmfExport out;
    out.text = std::string(kTmfHeader) + "\n";
    if (group < library.Groups().size()) ExportGroup(out, library.Groups()[group]);
    return out;
}

}  // namespace library
