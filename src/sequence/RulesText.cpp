/*
 * Turns a RuleSet back into rules-file text and checks form drafts by the same route. Writing
 * leaves out defaults such as an empty name, a zero delay or a checksum a table would inherit
 * anyway. ParseFramingDraft and ParseRuleDraft put a draft into a generated file and run it
 * through ParseRules, so a form meets the same checks as a file.
 */
#include <string>

#include "library/LibraryText.h"
#include "msgtext/MessageCodec.h"
#include "sequence/Rules.h"

namespace sequence {

namespace {

using library::TomlString;

// value must already be TOML text: strings quoted through TomlString, numbers bare.
void Line(std::string& out, std::string_view key, const std::string& value) {
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

std::string OrderText(msgtext::ByteOrder order) {
    return order == msgtext::ByteOrder::LowFirst ? "\"low-first\"" : "\"high-first\"";
}

// A checksum as a table names it: its name, and its order when it is not
// the checksum's usual one.
void ChecksumLines(std::string& out, const ChecksumUse& use) {
    Line(out, "checksum", TomlString(use.checksum->Name()));
    if (use.order != use.checksum->UsualOrder()) Line(out, "order", OrderText(use.order));
}

// What a table whose inherited checksum is `inherited` must say to get `own`.
void OwnChecksumLines(std::string& out, const std::optional<ChecksumUse>& own,
                      const std::optional<ChecksumUse>& inherited) {
    // Equal to the inherited one writes nothing; e.g. no own checksum under an inherited one
    // writes checksum = "none", while both absent write nothing.
    if (own == inherited) return;
    if (!own) {
        Line(out, "checksum", "\"none\"");
        return;
    }
    ChecksumLines(out, *own);
}

// Header lines, then the top-level checksum that the serial framing and rules inherit.
void Head(std::string& out, const RuleSet& set) {
    out += "# Ovelin responder rules\n";
    Line(out, "format", TomlString(kRulesFormat));
    Line(out, "version", std::to_string(kRulesVersion));
    if (set.checksum) ChecksumLines(out, *set.checksum);
}

// `delimiter`: the TCP delimiter as the file writes it.
void Framing(std::string& out, const RuleSet& set, const std::string& delimiter) {
    const SerialFraming serialDefault;
    // A section is written only when the framing differs from a default-built one in end or gap,
    // so a default framing reads back from no section at all.
    if (set.serial.end != serialDefault.end || set.serial.gapMs != serialDefault.gapMs || set.serial.gapInCharacters) {
        out += "\n[framing.serial]\n";
        switch (set.serial.end) {
            case SerialFraming::End::Gap: Line(out, "end", "\"gap\""); break;
            case SerialFraming::End::ModbusRtu: Line(out, "end", "\"modbus-rtu\""); break;
            case SerialFraming::End::Checksum: Line(out, "end", "\"checksum\""); break;
        }
        Line(out, "gap", set.serial.gapInCharacters ? "\"auto\"" : std::to_string(set.serial.gapMs));
        // The serial checksum is written only as it differs from the top-level one.
        if (set.serial.end == SerialFraming::End::Checksum) OwnChecksumLines(out, set.serial.checksum, set.checksum);
    }
    const TcpFraming tcpDefault;
    if (set.tcp.end != tcpDefault.end || set.tcp.gapMs != tcpDefault.gapMs) {
        out += "\n[framing.tcp]\n";
        switch (set.tcp.end) {
            case TcpFraming::End::Gap: Line(out, "end", "\"gap\""); break;
            case TcpFraming::End::Delimiter: Line(out, "end", "\"delimiter\""); break;
            case TcpFraming::End::Mbap: Line(out, "end", "\"mbap\""); break;
        }
        Line(out, "gap", std::to_string(set.tcp.gapMs));
        if (set.tcp.end == TcpFraming::End::Delimiter) {
            Line(out, "delimiter", TomlString(delimiter));
        }
    }
}

// match and reply are always written; name, enabled, delay and mode only when they differ from
// what ReadRule falls back to.
void RuleLines(std::string& out, const RuleDraft& draft, const std::optional<ChecksumUse>& inherited) {
    out += "\n[[rule]]\n";
    if (!draft.name.empty()) Line(out, "name", TomlString(draft.name));
    if (!draft.enabled) Line(out, "enabled", "false");
    Line(out, "match", TomlString(draft.match));
    Line(out, "reply", TomlString(draft.reply));
    if (draft.delayMs != 0) Line(out, "delay", std::to_string(draft.delayMs));
    if (draft.mode != "always") Line(out, "mode", TomlString(draft.mode));
    if (!draft.checksum.empty()) Line(out, "checksum", TomlString(draft.checksum));
    // order is written only when a checksum applies: the draft's own unless it is "none",
    // otherwise an inherited one. E.g. an empty draft checksum with no top-level checksum writes
    // no order.
    const bool checked = draft.checksum.empty() ? inherited.has_value() : draft.checksum != "none";
    if (draft.order && checked) Line(out, "order", OrderText(*draft.order));
}

}  // namespace

// Text in the form ReadMode accepts; e.g. Every with every 5 gives "every 5".
std::string ModeText(const Rule& rule) {
    switch (rule.mode) {
        case Rule::Mode::Always: return "always";
        case Rule::Mode::Once: return "once";
        case Rule::Mode::Every: return "every " + std::to_string(rule.every);
    }
    // Reached only for a mode value outside the enumerators.
    return "always";
}

RuleDraft DraftOf(const Rule& rule, const RuleSet& set) {
    RuleDraft draft;
    draft.name = rule.name;
    draft.enabled = rule.enabled;
    draft.match = rule.matchText;
    draft.reply = rule.replyText;
    draft.delayMs = rule.delayMs;
    draft.mode = ModeText(rule);
    // The name is kept only when it differs from the set's checksum; a rule without one under a
    // set that has one becomes "none".
    if (rule.checksum != set.checksum) {
        draft.checksum = rule.checksum ? rule.checksum->checksum->Name() : "none";
    }
    // order is kept whenever it is not the usual one, even for an inherited checksum.
    if (rule.checksum && rule.checksum->order != rule.checksum->checksum->UsualOrder()) {
        draft.order = rule.checksum->order;
    }
    return draft;
}

std::string RulesFileText(const RuleSet& set) {
    std::string out;
    Head(out, set);
    // The stored delimiter bytes are turned into text with TidyText.
    Framing(out, set, msgtext::TidyText(set.tcp.delimiter.data(), set.tcp.delimiter.size()));
    for (const Rule& rule : set.rules) RuleLines(out, DraftOf(rule, set), set.checksum);
    return out;
}

ParsedFraming ParseFramingDraft(const FramingDraft& draft, const RuleSet& set) {
    // Read as a file of this framing and one rule that costs nothing: the
    // file's checks are the form's.
    RuleSet framed;
    framed.checksum = set.checksum;
    framed.serial = draft.serial;
    framed.tcp = draft.tcp;
    std::string text;
    Head(text, framed);
    Framing(text, framed, draft.delimiter);
    // A fixed rule keeps [[rule]] from being reported absent; only the framing and errors are
    // kept.
    text += "\n[[rule]]\nmatch = \"00\"\nreply = \"\"\n";
    ParsedRules parsed = ParseRules(text);
    ParsedFraming result;
    result.errors = std::move(parsed.errors);
    result.serial = std::move(parsed.rules.serial);
    result.tcp = std::move(parsed.rules.tcp);
    return result;
}

ParsedRule ParseRuleDraft(const RuleDraft& draft, const RuleSet& set) {
    // Read as a file of this rule alone: the file's checks are the form's.
    std::string text;
    Head(text, set);
    RuleLines(text, draft, set.checksum);
    ParsedRules parsed = ParseRules(text);
    ParsedRule result;
    result.errors = std::move(parsed.errors);
    // A rule is returned only when the draft read cleanly into exactly one rule; its line points
    // into the generated text, so it is set to 0.
    if (result.errors.empty() && parsed.rules.rules.size() == 1) {
        result.rule = std::move(parsed.rules.rules.front());
        result.rule->line = 0;
    }
    return result;
}

}  // namespace sequence
