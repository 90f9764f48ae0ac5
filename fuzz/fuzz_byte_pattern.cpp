// Feeds arbitrary text to the pattern and template readers, then matches
// and expands what they accept against bytes taken from the same input:
// nothing may crash or read past a buffer, a match's captures have the
// widths the pattern gives them, and a pattern made only of the bytes it is
// tested against always matches them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgtext/BytePattern.h"
#include "msgtext/MessageCodec.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte splits the input into the text and the bytes it meets.
    const std::size_t split = size == 0 ? 0 : std::min<std::size_t>(data[0], size - 1);
    const std::string_view text(reinterpret_cast<const char*>(data) + (size == 0 ? 0 : 1), split);
    const std::span<const std::uint8_t> bytes(data + (size == 0 ? 0 : 1) + split, size == 0 ? 0 : size - 1 - split);
    const msgtext::Bindings known{{"tid", {0x12, 0x34}}, {"unit", {0x01}}};

    const auto pattern = msgtext::BytePattern::Parse(text);
    if (const auto* parsed = std::get_if<msgtext::BytePattern>(&pattern)) {
        const msgtext::BytePattern::Match match = parsed->Test(bytes, known);
        if (match.matched) {
            // A name captured twice keeps its last capture; check the widths of the others.
            std::map<std::string, std::size_t> widths;
            std::map<std::string, int> times;
            for (const auto& piece : parsed->Pieces()) {
                if (piece.kind != msgtext::BytePattern::Piece::Kind::Capture) continue;
                widths[piece.name] = piece.width;
                ++times[piece.name];
            }
            for (const auto& [name, width] : widths) {
                if (times[name] == 1) Check(match.captures.at(name).size() == width);
            }
            Check(bytes.size() >= parsed->MinimumLength(known));
        } else {
            Check(match.firstDifference <= bytes.size());
        }
    } else {
        Check(std::get<msgtext::PatternError>(pattern).column >= 1);
        Check(std::get<msgtext::PatternError>(pattern).column <= text.size());
    }

    const std::string tidy = msgtext::TidyText(bytes.data(), bytes.size());
    const auto exact = msgtext::BytePattern::Parse(tidy);
    Check(std::holds_alternative<msgtext::BytePattern>(exact));
    Check(std::get<msgtext::BytePattern>(exact).Test(bytes).matched);

    const auto shape = msgtext::ByteTemplate::Parse(text);
    if (const auto* parsed = std::get_if<msgtext::ByteTemplate>(&shape)) {
        msgtext::Bindings values = known;
        for (const std::string& name : parsed->Names()) values.emplace(name, std::vector<std::uint8_t>{0xFF, 0x01});
        (void)parsed->Expand(values, bytes);
    }
    (void)msgtext::BindingValue(text);
    return 0;
}
