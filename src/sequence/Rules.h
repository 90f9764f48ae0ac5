#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgtext/BytePattern.h"
#include "sequence/FileError.h"
#include "sequence/FrameCheck.h"

// The responder's rules as their file gives them: how frames are cut from a
// serial line or a TCP stream, and an ordered table of rules that answer
// them. With the matcher below, the responder itself only does I/O.
//
// The file (TOML; docs/examples/modbus-rtu-slave.rules.toml is a complete one):
//
//   format = "ovelin-rules"
//   version = 1
//   checksum = "CRC-16/MODBUS"      # optional: every rule's, unless it names its own
//
//   [framing.serial]                # optional
//   end = "modbus-rtu"              # "gap" (default), "modbus-rtu" or "checksum"
//   gap = 50                        # ms of quiet that ends a frame, or "auto":
//                                   # 3.5 characters at the line's rate
//
//   [framing.tcp]                   # optional
//   end = "mbap"                    # "gap" (default), "delimiter" or "mbap"
//
//   [[rule]]
//   name = "read holding registers"
//   match = "01 03 {start:2} {count:2}"
//   reply = "01 03 {count*2:1} {12 34 x count}"
//   mode = "always"                 # or "once", "every 3"
namespace sequence {

inline constexpr char kRulesFormat[] = "ovelin-rules";
inline constexpr std::int64_t kRulesVersion = 1;

// The serial driver's quiet gap, and the longest a file may set.
inline constexpr std::uint32_t kDefaultGapMs = 50;
inline constexpr std::uint32_t kLongestGapMs = 60'000;

struct SerialFraming {
    // A frame ends by a quiet gap; or as soon as it is a whole Modbus RTU
    // request, or ends in a checksum that holds (the gap still ends what
    // never becomes one).
    enum class End { Gap, ModbusRtu, Checksum } end = End::Gap;
    std::uint32_t gapMs = kDefaultGapMs;
    // The gap is 3.5 characters at the line's rate (Modbus RTU's between
    // frames), not gapMs.
    bool gapInCharacters = false;
    std::optional<ChecksumUse> checksum;  // End::Checksum

    bool operator==(const SerialFraming&) const = default;
};

struct TcpFraming {
    // A frame ends by a quiet gap, after a delimiter (which it keeps), or at
    // the length its MBAP header gives (the gap ends what is no MBAP frame).
    enum class End { Gap, Delimiter, Mbap } end = End::Gap;
    std::uint32_t gapMs = kDefaultGapMs;
    std::vector<std::uint8_t> delimiter;  // End::Delimiter

    bool operator==(const TcpFraming&) const = default;
};

struct Rule {
    std::string name;  // may be empty; lists then number the rule
    int line = 0;      // of its [[rule]] header
    bool enabled = true;
    msgtext::BytePattern match;
    std::string matchText;  // as written, for the table and the file
    // Must hold over the request (the match pattern describes the request
    // without it), and is appended to the reply.
    std::optional<ChecksumUse> checksum;
    msgtext::ByteTemplate reply;  // empty: the rule answers with silence
    std::string replyText;
    std::uint32_t delayMs = 0;
    // Always answers; answers its first match only; or answers every Nth
    // match. A match it does not answer goes on to the rules after it.
    enum class Mode { Always, Once, Every } mode = Mode::Always;
    std::uint32_t every = 1;  // Mode::Every
};

struct RuleSet {
    // The file's own: what a rule that names none is checked by.
    std::optional<ChecksumUse> checksum;
    SerialFraming serial;
    TcpFraming tcp;
    std::vector<Rule> rules;
};

struct ParsedRules {
    RuleSet rules;                  // complete only when `errors` is empty
    std::vector<FileError> errors;  // in the order of the file
};

// Reads a rules file's text, reporting every problem found as the sequence
// reader does.
ParsedRules ParseRules(std::string_view text);

// The rules as a rules file that ParseRules reads back as the same rules:
// each rule's pattern and reply as written, a rule's checksum only where it
// is not the file's.
std::string RulesFileText(const RuleSet& rules);

// "always", "once" or "every N", as a file writes the rule's mode.
std::string ModeText(const Rule& rule);

// One rule as a person types it into a form, before it is read.
struct RuleDraft {
    std::string name;
    bool enabled = true;
    std::string match;
    std::string reply;
    std::uint32_t delayMs = 0;
    std::string mode = "always";
    // Empty: the file's checksum; "none", or a catalogue name.
    std::string checksum;
    std::optional<msgtext::ByteOrder> order;  // the checksum's usual one when unset
};

struct ParsedRule {
    std::optional<Rule> rule;
    std::vector<FileError> errors;  // each names the key it is about
};

// The framing as a person sets it in a form: the delimiter as typed (the
// TCP framing's own bytes are not read).
struct FramingDraft {
    SerialFraming serial;
    TcpFraming tcp;
    std::string delimiter;
};

struct ParsedFraming {
    SerialFraming serial;  // with `tcp`, complete only when `errors` is empty
    TcpFraming tcp;
    std::vector<FileError> errors;  // each names the key it is about
};

// Reads the draft as the framing of `set` (whose checksum a checksum end
// inherits) with the file reader's own checks, so that a framing set in a
// form is one the file takes.
ParsedFraming ParseFramingDraft(const FramingDraft& draft, const RuleSet& set);

// Reads the draft as a rule of `set` (whose checksum it inherits) with the
// file reader's own checks, so a rule made in a form is one the file takes.
ParsedRule ParseRuleDraft(const RuleDraft& draft, const RuleSet& set);
// The draft of a rule of `set`, for a form to show it.
RuleDraft DraftOf(const Rule& rule, const RuleSet& set);

// What the matcher counts, one entry per rule of the set it is used with.
struct RuleCounts {
    std::uint64_t matched = 0;   // frames the rule's pattern and checksum held over
    std::uint64_t answered = 0;  // of those, the frames it answered

    bool operator==(const RuleCounts&) const = default;
};

struct ResponderState {
    explicit ResponderState(std::size_t ruleCount) : counts(ruleCount) { }

    std::vector<RuleCounts> counts;
    std::uint64_t unanswered = 0;  // frames no rule answered
};

struct Answer {
    // The rule that answers; none when no rule does.
    std::optional<std::size_t> rule;
    // What goes back after `delayMs` (empty: silence).
    std::vector<std::uint8_t> reply;
    std::uint32_t delayMs = 0;
    // The reply could not be made from this request: a request byte it
    // takes is beyond the frame. The rule answers nothing.
    std::optional<msgtext::PatternError> replyError;
};

// Which rule answers `frame` and with what: the first enabled rule whose
// pattern and checksum hold and whose mode lets it answer this time.
// `state` must have been made for `rules`.
Answer AnswerFrame(const RuleSet& rules, ResponderState& state, std::span<const std::uint8_t> frame);

}  // namespace sequence
