#include "framing/FrameEndWatch.h"

#include <utility>

namespace framing {

FrameEndWatch::FrameEndWatch(CutterSettings cutterSettings) : settings(std::move(cutterSettings)), cutter(settings) { }

bool FrameEndWatch::EndsBeforeTheGap(const CutterSettings& settings) {
    switch (settings.mode) {
        case CutMode::Datagram: return false;
        case CutMode::Gap: return settings.checksum != nullptr;
        case CutMode::Delimiter: return !settings.delimiter.empty();
        case CutMode::MbapLength:
        case CutMode::RtuRequest: return true;
    }
    return false;
}

bool FrameEndWatch::Whole(std::span<const std::uint8_t> received, std::size_t fresh) {
    if (fresh >= received.size()) {
        cutter = FrameCutter(settings);
        fresh = received.size();
    }
    cut.clear();
    // One instant for the whole chunk: within it no gap has passed, and
    // the watch reads no clock.
    cutter.Feed(received.last(fresh), platform::MonotonicTime{}, cut);
    return !cut.empty();
}

}  // namespace framing
