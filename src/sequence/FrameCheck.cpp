/*
 * Checks a received frame against a byte pattern and an optional trailing checksum, and builds a
 * frame from a template with the checksum appended. CheckFrame returns a verdict that holds either
 * the captures or the first differing byte and what was wanted there. MakeFrame returns either the
 * bytes or the template's error.
 */
#include "sequence/FrameCheck.h"

#include <array>

namespace sequence {

FrameVerdict CheckFrame(const msgtext::BytePattern& pattern, const std::optional<ChecksumUse>& checksum,
                        std::span<const std::uint8_t> frame, const msgtext::Bindings& known) {
    // The checksum is cut off only when the frame is longer than it. With a 2-byte CRC, an 8-byte
    // frame gives a 6-byte body. A frame of 2 bytes or fewer stays whole, which the check below
    // reads as too short.
    std::span<const std::uint8_t> body = frame;
    if (checksum && frame.size() > checksum->checksum->Size())
        body = frame.first(frame.size() - checksum->checksum->Size());
    // A pattern mismatch is reported before the checksum is looked at, so `checksumFailed` stays
    // false then.
    msgtext::BytePattern::Match match = pattern.Test(body, known);
    FrameVerdict verdict;
    if (!match.matched) {
        verdict.firstDifference = match.firstDifference;
        verdict.wanted = std::move(match.wanted);
        return verdict;
    }
    if (checksum) {
        const msgtext::Checksum& sum = *checksum->checksum;
        if (body.size() == frame.size()) {
            verdict.checksumFailed = true;
            // The difference is placed just past the frame's end, where the checksum was wanted.
            verdict.firstDifference = frame.size();
            verdict.wanted = sum.Name() + " 校验";
            return verdict;
        }
        // Four bytes is the room given to the wire form; WireBytes reports how many of them it
        // filled.
        std::array<std::uint8_t, 4> wire{};
        const std::size_t size =
            msgtext::WireBytes(sum, sum.Compute(body.data(), body.size()), checksum->order, wire.data());
        // The first byte that differs from the computed checksum is reported, together with the
        // whole expected checksum as text.
        for (std::size_t i = 0; i < size; ++i) {
            if (frame[body.size() + i] != wire[i]) {
                verdict.checksumFailed = true;
                verdict.firstDifference = body.size() + i;
                verdict.wanted =
                    sum.Name() + " 校验 " + msgtext::ChecksumText(sum, body.data(), body.size(), checksum->order);
                return verdict;
            }
        }
    }
    verdict.matched = true;
    verdict.captures = std::move(match.captures);
    return verdict;
}

std::variant<std::vector<std::uint8_t>, msgtext::PatternError> MakeFrame(const msgtext::ByteTemplate& shape,
                                                                         const std::optional<ChecksumUse>& checksum,
                                                                         const msgtext::Bindings& values,
                                                                         std::span<const std::uint8_t> request) {
    // The request is passed along so that a reply can take bytes from the request it answers.
    auto made = shape.Expand(values, request);
    // An expansion error passes through untouched. An empty result gets no checksum, so an empty
    // reply stays silence.
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&made); bytes != nullptr && checksum && !bytes->empty()) {
        msgtext::AppendChecksum(*bytes, *checksum->checksum, checksum->order);
    }
    return made;
}

}  // namespace sequence
