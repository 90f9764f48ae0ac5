/*
 * Chooses the rule that answers a frame by trying the rules in table order. The per-rule matched
 * and answered counts, and the tally of unanswered frames, are updated in the caller's
 * ResponderState.
 */
#include <algorithm>

#include "sequence/Rules.h"

namespace sequence {

Answer AnswerFrame(const RuleSet& rules, ResponderState& state, std::span<const std::uint8_t> frame) {
    Answer answer;
    // The smaller of the two sizes bounds the loop, so a rule without a counts entry is never
    // tried.
    const std::size_t count = std::min(rules.rules.size(), state.counts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Rule& rule = rules.rules[i];
        if (!rule.enabled) continue;
        RuleCounts& counts = state.counts[i];
        // A spent "once" rule no longer looks at frames.
        if (rule.mode == Rule::Mode::Once && counts.answered > 0) continue;
        FrameVerdict verdict = CheckFrame(rule.match, rule.checksum, frame, {});
        if (!verdict.matched) continue;
        // The match is counted even when an Every rule then skips it. With every = 3, matches 1
        // and 2 go on to later rules, and match 3 is answered.
        ++counts.matched;
        if (rule.mode == Rule::Mode::Every && counts.matched % rule.every != 0) continue;
        answer.rule = i;
        auto reply = MakeFrame(rule.reply, rule.checksum, verdict.captures, frame);
        // When the reply cannot be made, the answer still names the rule, but `answered` is not
        // raised, the frame counts as unanswered, and no later rule is tried.
        if (auto* error = std::get_if<msgtext::PatternError>(&reply)) {
            answer.replyError = std::move(*error);
            ++state.unanswered;
            return answer;
        }
        ++counts.answered;
        answer.reply = std::move(std::get<std::vector<std::uint8_t>>(reply));
        answer.delayMs = rule.delayMs;
        return answer;
    }
    // Reached when no rule answered, including when the table is empty.
    ++state.unanswered;
    return answer;
}

}  // namespace sequence
