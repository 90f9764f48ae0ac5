// Feeds the rules reader arbitrary text, and a rules file whose match and
// reply come from the input, then answers frames from the input: nothing may
// crash, every error names a place in the file, and a rule whose match fixes
// the request's length never finds a request byte missing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFileText.h"
#include "sequence/Rules.h"

namespace {

using fuzzfile::Check;

bool FixesLength(const sequence::Rule& rule) {
    for (const auto& piece : rule.match.Pieces()) {
        if (piece.kind == msgtext::BytePattern::Piece::Kind::AnyRun) return false;
    }
    for (const auto& piece : rule.reply.Pieces()) {
        // A fill may grow past a frame's longest.
        if (piece.kind == msgtext::ByteTemplate::Piece::Kind::Fill) return false;
    }
    return true;
}

void Read(std::string_view text, std::span<const std::uint8_t> frame) {
    const sequence::ParsedRules parsed = sequence::ParseRules(text);
    fuzzfile::CheckPositions(text, parsed.errors);
    if (!parsed.errors.empty()) return;
    sequence::ResponderState state(parsed.rules.rules.size());
    for (int i = 0; i < 3; ++i) {
        const sequence::Answer answer = sequence::AnswerFrame(parsed.rules, state, frame);
        if (!answer.rule) {
            Check(answer.reply.empty());
            continue;
        }
        const sequence::Rule& rule = parsed.rules.rules.at(*answer.rule);
        Check(rule.enabled);
        if (answer.replyError) Check(!FixesLength(rule));
    }
    std::uint64_t answered = 0;
    for (const sequence::RuleCounts& counts : state.counts) {
        Check(counts.answered <= counts.matched);
        answered += counts.answered;
    }
    Check(answered + state.unanswered == 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two rules from the input's match, reply, checksum and mode; the last
    // field is the frame they answer.
    return fuzzfile::FeedFileReader(
        data, size, 5,
        [](const std::vector<std::string>& f) {
            return "format = \"ovelin-rules\"\nversion = 1\n[[rule]]\nmatch = " + fuzzfile::Quoted(f[0]) +
                "\nreply = " + fuzzfile::Quoted(f[1]) + "\nchecksum = " + fuzzfile::Quoted(f[2]) +
                "\nmode = " + fuzzfile::Quoted(f[3]) + "\n[[rule]]\nmatch = \"*\"\nreply = \"{r0} {00 x 2}\"\n";
        },
        Read);
}
