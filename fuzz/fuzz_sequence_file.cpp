// Feeds the sequence reader arbitrary text, and a sequence file whose values
// come from the input: nothing may crash, every error names a place in the
// file, and a file read without errors can be walked: every send made and
// every expect tested with the values a run would have.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFileText.h"
#include "sequence/Sequence.h"

namespace {

using fuzzfile::Check;

void Walk(const std::vector<sequence::Step>& steps, msgtext::Bindings& values, std::span<const std::uint8_t> reply) {
    for (const sequence::Step& step : steps) {
        if (const auto* repeat = std::get_if<sequence::Repeat>(&step.action)) {
            Check(repeat->count >= 1);
            // Two iterations: the first and the last.
            for (const std::uint64_t i : {std::uint64_t{0}, std::uint64_t{repeat->count - 1}}) {
                if (!repeat->counter.empty()) {
                    values[repeat->counter] = sequence::CounterValue(*repeat, i);
                    Check(values[repeat->counter].size() == repeat->counterWidth);
                }
                Walk(repeat->steps, values, reply);
            }
            if (!repeat->counter.empty()) values.erase(repeat->counter);
            continue;
        }
        const auto* exchange = std::get_if<sequence::Exchange>(&step.action);
        if (exchange == nullptr) continue;
        if (exchange->send && exchange->send->kind == sequence::Send::Kind::Hex) {
            (void)sequence::MakeFrame(exchange->send->hex, exchange->send->checksum, values);
        }
        if (const auto* expect = std::get_if<sequence::Expect>(&exchange->answer)) {
            // Every name the pattern refers to has a value by now.
            for (const std::string& name : expect->pattern.References()) Check(values.contains(name));
            const sequence::FrameVerdict verdict =
                sequence::CheckFrame(expect->pattern, expect->checksum, reply, values);
            if (verdict.matched) {
                for (const auto& [name, value] : verdict.captures) values[name] = value;
            } else {
                Check(verdict.firstDifference <= reply.size());
                // What it would have captured, so later steps find their names.
                for (const std::string& name : expect->pattern.Captures())
                    values.emplace(name, std::vector<std::uint8_t>{0});
            }
        }
    }
}

void Read(std::string_view text, std::span<const std::uint8_t> reply) {
    sequence::ParsedSequence parsed = sequence::ParseSequence(text);
    fuzzfile::CheckPositions(text, parsed.errors);
    if (!parsed.errors.empty()) return;
    msgtext::Bindings values = parsed.sequence.values;
    Walk(parsed.sequence.steps, values, reply);
    const std::vector<std::string> overrides{std::string(text.substr(0, std::min<std::size_t>(text.size(), 12)))};
    (void)sequence::ApplyOverrides(parsed.sequence, overrides);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A file of steps whose send, expect, set value and counter come from
    // the input; the last field is the reply the expects meet.
    return fuzzfile::FeedFileReader(
        data, size, 6,
        [](const std::vector<std::string>& f) {
            return "format = \"ovelin-sequence\"\nversion = 1\nchecksum = " + fuzzfile::Quoted(f[0]) +
                "\n[set]\nv = " + fuzzfile::Quoted(f[1]) + "\n[[step]]\nsend = " + fuzzfile::Quoted(f[2]) +
                "\nexpect = " + fuzzfile::Quoted(f[3]) +
                "\n[[step]]\nrepeat = 3\ncounter = \"i\"\n[[step.step]]\nsend = " + fuzzfile::Quoted(f[4]) +
                "\nexpect = " + fuzzfile::Quoted(f[3]) + "\n";
        },
        Read);
}
