#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framing/FrameCutter.h"

namespace framing {

// Watches the bytes of one chunk as a line reader reads them and tells as
// soon as they hold a whole frame by the cutter's own rule (a Modbus length,
// a checksum that holds, a delimiter), so that the reader hands the chunk on
// without waiting for the quiet gap. The frames themselves are still cut by
// the owner's FrameCutter from the chunks; this one only ends chunks early.
class FrameEndWatch {
public:
    explicit FrameEndWatch(CutterSettings settings);

    // Whether anything but the gap can end a frame under these settings; a
    // watch is worth having only then.
    static bool EndsBeforeTheGap(const CutterSettings& settings);

    // `received`: the chunk's bytes so far; the last `fresh` of them are new
    // (all of them when the chunk has just begun, which starts afresh).
    bool Whole(std::span<const std::uint8_t> received, std::size_t fresh);

private:
    CutterSettings settings;
    FrameCutter cutter;
    std::vector<CutFrame> cut;
};

}  // namespace framing
