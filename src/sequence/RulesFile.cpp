/*
 * Reads a rules file from TOML into a RuleSet, reporting each problem to Errors at its position
 * and reading on past it. ParseRules hands the root table to RulesReader, which first takes the
 * top-level checksum, because the serial framing and each rule fall back to it. It then reads the
 * optional [framing.serial] and [framing.tcp] tables and each [[rule]], giving every table its own
 * TableReader that is closed with Finish once its keys are read. A rule's match is read before its
 * reply, because the reply is checked against the names the match captures and against the frame
 * length the match fixes.
 */
#include <algorithm>
#include <set>

#include "comm/CommFrame.h"
#include "sequence/Rules.h"
#include "sequence/TomlReader.h"

namespace sequence {

namespace {

using namespace toml_reader;

// A rule's delay may be no longer than the longest reply time-out the comm layer allows.
constexpr std::int64_t kLongestDelayMs = Comm::kMaxReplyTimeoutMs;
// Upper bound for N in "every N"; it fits in the uint32_t that holds the count.
constexpr std::int64_t kMostEvery = 1'000'000'000;

// Parses a rule's mode text. After "every " any number of spaces may come, then only digits, so
// "every  12" sets every to 12 while "every 12 " or "every -1" fails. every is written only when
// Every is returned.
std::optional<Rule::Mode> ReadMode(std::string_view text, std::uint32_t& every) {
    if (text == "always") return Rule::Mode::Always;
    if (text == "once") return Rule::Mode::Once;
    if (!text.starts_with("every ")) return std::nullopt;
    std::string_view count = text.substr(6);
    while (!count.empty() && count.front() == ' ') count.remove_prefix(1);
    // Ten digits at most keeps stoll far from overflowing int64 before the range check:
    // "99999999999" is refused here, "9999999999" by the range check below.
    if (count.empty() || count.size() > 10 ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::int64_t n = std::stoll(std::string(count));
    if (n < 1 || n > kMostEvery) return std::nullopt;
    every = static_cast<std::uint32_t>(n);
    return Rule::Mode::Every;
}

class RulesReader {
public:
    explicit RulesReader(Errors& report) : errors(report) { }

    void Read(TableReader& root, RuleSet& set) {
        // The top-level checksum has no fallback of its own.
        defaultChecksum = ReadChecksum(root, std::nullopt);
        set.checksum = defaultChecksum;
        if (const toml::table* framing = root.SubTable("framing")) {
            TableReader reader(*framing, errors);
            if (const toml::table* serial = reader.SubTable("serial")) set.serial = ReadSerialFraming(*serial);
            if (const toml::table* tcp = reader.SubTable("tcp")) set.tcp = ReadTcpFraming(*tcp);
            reader.Finish();
        }
        // Each element is taken as a table. A rule key that is present but is not an array of
        // tables gets no MissingKey here.
        if (const toml::array* rules = root.Tables("rule")) {
            for (const toml::node& node : *rules) set.rules.push_back(ReadRule(*node.as_table()));
        } else if (!root.Has("rule")) {
            // With no [[rule]] at all there is no table to point at, so the file's first position
            // is used.
            errors.At(Position{1, 1}, Problem::MissingKey, "[[rule]]");
        }
    }

private:
    // Gap in milliseconds, from 1 to kLongestGapMs; an absent key gives kDefaultGapMs.
    std::uint32_t ReadGap(TableReader& reader) {
        return static_cast<std::uint32_t>(reader.Integer("gap", 1, kLongestGapMs).value_or(kDefaultGapMs));
    }

    // An unknown end name is reported and leaves the default end in place.
    SerialFraming ReadSerialFraming(const toml::table& table) {
        TableReader reader(table, errors);
        SerialFraming framing;
        if (const auto end = reader.String("end")) {
            if (*end == "gap") {
                framing.end = SerialFraming::End::Gap;
            } else if (*end == "modbus-rtu") {
                framing.end = SerialFraming::End::ModbusRtu;
            } else if (*end == "checksum") {
                framing.end = SerialFraming::End::Checksum;
            } else {
                reader.ErrorAtValue("end", Problem::BadValue, "end", "gap, modbus-rtu, checksum");
            }
        }
        // gap is either milliseconds or the string "auto", which sets gapInCharacters and leaves
        // gapMs at its default; any other string is reported, and a non-string value goes to the
        // integer reader.
        if (const toml::node* gap = reader.Has("gap") ? reader.Get("gap") : nullptr; gap && gap->is_string()) {
            framing.gapInCharacters = gap->value<std::string>() == "auto";
            if (!framing.gapInCharacters)
                reader.ErrorAtValue("gap", Problem::BadValue, "gap", RangeText(1, kLongestGapMs) + ", auto");
        } else {
            framing.gapMs = ReadGap(reader);
        }
        // Only a checksum end takes a checksum, falling back to the top-level one when the table
        // names none. A checksum key that is present but yields no checksum is not reported again
        // as MissingKey.
        if (framing.end == SerialFraming::End::Checksum) {
            framing.checksum = ReadChecksum(reader, defaultChecksum);
            if (!framing.checksum && !reader.Has("checksum")) {
                errors.At(table.source(), Problem::MissingKey, "checksum");
            }
        } else {
            // Under any other end, checksum and order are reported as needing end = "checksum".
            for (std::string_view key : {"checksum", "order"}) {
                if (reader.Has(key)) {
                    reader.Get(key);
                    reader.ErrorAtKey(key, Problem::Needs, std::string(key), "end = \"checksum\"");
                }
            }
        }
        reader.Finish();
        return framing;
    }

    TcpFraming ReadTcpFraming(const toml::table& table) {
        TableReader reader(table, errors);
        TcpFraming framing;
        if (const auto end = reader.String("end")) {
            if (*end == "gap") {
                framing.end = TcpFraming::End::Gap;
            } else if (*end == "delimiter") {
                framing.end = TcpFraming::End::Delimiter;
            } else if (*end == "mbap") {
                framing.end = TcpFraming::End::Mbap;
            } else {
                reader.ErrorAtValue("end", Problem::BadValue, "end", "gap, delimiter, mbap");
            }
        }
        // Unlike the serial gap, the TCP gap is always an integer.
        framing.gapMs = ReadGap(reader);
        // delimiter is required under a delimiter end and reported under any other end.
        if (framing.end != TcpFraming::End::Delimiter) {
            if (reader.Has("delimiter")) {
                reader.Get("delimiter");
                reader.ErrorAtKey("delimiter", Problem::Needs, "delimiter", "end = \"delimiter\"");
            }
        } else if (const auto text = reader.String("delimiter")) {
            framing.delimiter = ReadHexBytes(*reader.Get("delimiter"), *text, "delimiter");
        } else if (!reader.Has("delimiter")) {
            errors.At(table.source(), Problem::MissingKey, "delimiter");
        }
        reader.Finish();
        return framing;
    }

    // Plain hex bytes, as a template of literals alone.
    std::vector<std::uint8_t> ReadHexBytes(const toml::node& node, const std::string& text, std::string_view key) {
        // Parser columns are shifted down by one for InString. The first non-literal piece stops
        // the read and yields no bytes.
        auto parsed = msgtext::ByteTemplate::Parse(text);
        if (const auto* error = std::get_if<msgtext::PatternError>(&parsed)) {
            errors.InString(node, error->column - 1, Problem::BadTemplate, std::string(key), error->message);
            return {};
        }
        std::vector<std::uint8_t> bytes;
        for (const auto& piece : std::get<msgtext::ByteTemplate>(parsed).Pieces()) {
            if (piece.kind != msgtext::ByteTemplate::Piece::Kind::Literal) {
                errors.InString(node, piece.column - 1, Problem::BadTemplate, std::string(key),
                                "这里只能写十六进制字节");
                return {};
            }
            bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
        }
        // An empty result is reported yet still returned.
        if (bytes.empty()) errors.At(node.source(), Problem::Empty, std::string(key));
        return bytes;
    }

    Rule ReadRule(const toml::table& table) {
        TableReader reader(table, errors);
        Rule rule;
        // The rule keeps the line where its table starts.
        rule.line = static_cast<int>(table.source().begin.line);
        rule.name = reader.String("name").value_or("");
        rule.enabled = reader.Boolean("enabled").value_or(true);
        rule.checksum = ReadChecksum(reader, defaultChecksum);
        // delay defaults to 0; an absent mode keeps Rule's default.
        rule.delayMs = static_cast<std::uint32_t>(reader.Integer("delay", 0, kLongestDelayMs).value_or(0));
        if (const auto mode = reader.String("mode")) {
            if (const auto parsed = ReadMode(*mode, rule.every)) {
                rule.mode = *parsed;
            } else {
                reader.ErrorAtValue("mode", Problem::BadValue, "mode",
                                    "always, once, every N (N " + RangeText(1, kMostEvery) + ")");
            }
        }

        // Names the match captures; the reply's named values and fills must come from this set.
        std::set<std::string, std::less<>> captured;
        // The frame's length when the pattern fixes it; a request byte the
        // reply takes must lie within it.
        std::optional<std::size_t> frameLength;
        if (const auto text = reader.String("match")) {
            rule.matchText = *text;
            const toml::node& node = *reader.Get("match");
            auto parsed = msgtext::BytePattern::Parse(*text);
            if (const auto* error = std::get_if<msgtext::PatternError>(&parsed)) {
                errors.InString(node, error->column - 1, Problem::BadPattern, "match", error->message);
            } else {
                rule.match = std::move(std::get<msgtext::BytePattern>(parsed));
                bool fixed = true;
                for (const auto& piece : rule.match.Pieces()) {
                    using Kind = msgtext::BytePattern::Piece::Kind;
                    // A rule starts with no bindings, so any reference in a match names nothing
                    // known.
                    if (piece.kind == Kind::Reference) {
                        errors.InString(node, piece.column - 1, Problem::UnknownName, piece.name);
                    }
                    if (piece.kind == Kind::Capture) captured.insert(piece.name);
                    // A run, or a reference (reported above), leaves the length open.
                    if (piece.kind == Kind::AnyRun || piece.kind == Kind::Reference) fixed = false;
                }
                if (rule.match.Pieces().empty()) errors.At(node.source(), Problem::Empty, "match");
                if (fixed) {
                    // E.g. if MinimumLength gives 4 and the checksum is 2 bytes, frameLength is 6,
                    // and a reply piece taking request bytes up to index 6 or beyond is reported
                    // below.
                    frameLength = rule.match.MinimumLength() + (rule.checksum ? rule.checksum->checksum->Size() : 0);
                }
            }
        } else if (!reader.Has("match")) {
            errors.At(table.source(), Problem::MissingKey, "match");
        }

        if (const auto text = reader.String("reply")) {
            rule.replyText = *text;
            const toml::node& node = *reader.Get("reply");
            auto parsed = msgtext::ByteTemplate::Parse(*text);
            if (const auto* error = std::get_if<msgtext::PatternError>(&parsed)) {
                errors.InString(node, error->column - 1, Problem::BadTemplate, "reply", error->message);
            } else {
                rule.reply = std::move(std::get<msgtext::ByteTemplate>(parsed));
                for (const auto& piece : rule.reply.Pieces()) {
                    using Kind = msgtext::ByteTemplate::Piece::Kind;
                    // Unnamed Value or Fill pieces are not checked.
                    if ((piece.kind == Kind::Value || piece.kind == Kind::Fill) && !piece.name.empty() &&
                        !captured.contains(piece.name)) {
                        errors.InString(node, piece.column - 1, Problem::UnknownName, piece.name);
                    }
                    // Skipped when the match leaves the length open.
                    if (piece.kind == Kind::Request && frameLength && piece.last >= *frameLength) {
                        errors.InString(node, piece.column - 1, Problem::BeyondRequest, std::to_string(piece.last));
                    }
                }
            }
        } else if (!reader.Has("reply")) {
            errors.At(table.source(), Problem::MissingKey, "reply");
        }
        reader.Finish();
        return rule;
    }

    // Shared with each TableReader this class creates, so all problems land in one place.
    Errors& errors;
    std::optional<ChecksumUse> defaultChecksum;
};

}  // namespace

// The RuleSet is filled by the callback, so it may be partly filled when errors are returned with
// it.
ParsedRules ParseRules(std::string_view text) {
    ParsedRules parsed;
    parsed.errors =
        ParseTomlFile(text, kRulesFormat, kRulesVersion, [&](TableReader& root, const Source&, Errors& errors) {
            RulesReader(errors).Read(root, parsed.rules);
        });
    return parsed;
}

}  // namespace sequence
