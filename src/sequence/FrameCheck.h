#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "msgtext/BytePattern.h"
#include "msgtext/Checksum.h"

// A frame against a pattern and a checksum, and a frame made from a template
// and a checksum: what a sequence's expect and send and a rule's match and
// reply all do, done here once.
namespace sequence {

// A catalogue checksum and the byte order it takes on the line.
struct ChecksumUse {
    const msgtext::Checksum* checksum = nullptr;  // the catalogue's own entry, never null
    msgtext::ByteOrder order = msgtext::ByteOrder::LowFirst;

    bool operator==(const ChecksumUse&) const = default;
};

struct FrameVerdict {
    bool matched = false;
    // The pattern held but the checksum did not (or the frame is too short
    // to end in one).
    bool checksumFailed = false;
    // When not matched: the first byte of the frame that is not as wanted,
    // and what was wanted there in words.
    std::size_t firstDifference = 0;
    std::string wanted;
    msgtext::Bindings captures;  // when matched
};

// With a checksum the pattern describes the frame without it (so a pattern
// needs no "?? ??" for a CRC), and the checksum must hold over the frame's
// bytes before it.
FrameVerdict CheckFrame(const msgtext::BytePattern& pattern, const std::optional<ChecksumUse>& checksum,
                        std::span<const std::uint8_t> frame, const msgtext::Bindings& known);

// The template's bytes with the checksum appended. An empty result stays
// empty: a rule's empty reply answers with silence.
std::variant<std::vector<std::uint8_t>, msgtext::PatternError> MakeFrame(const msgtext::ByteTemplate& shape,
                                                                         const std::optional<ChecksumUse>& checksum,
                                                                         const msgtext::Bindings& values,
                                                                         std::span<const std::uint8_t> request = {});

}  // namespace sequence
