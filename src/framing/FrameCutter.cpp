#include "framing/FrameCutter.h"

#include "modbus/Framing.h"

#include <algorithm>
#include <utility>

namespace framing {

FrameCutter::FrameCutter(CutterSettings cutterSettings) : settings(std::move(cutterSettings)) { }

void FrameCutter::Feed(std::span<const std::uint8_t> chunk, platform::MonotonicTime now, std::vector<CutFrame>& out) {
    Expire(now, out);
    if (chunk.empty()) return;
    if (settings.mode == CutMode::Datagram) {
        if (chunk.size() > kMaxFrameLength) {
            discarded += chunk.size();
        } else {
            out.push_back({{chunk.begin(), chunk.end()}, CutReason::Datagram});
        }
        return;
    }
    lastChunk = now;
    // In pieces that fit, so that no more than kMaxFrameLength bytes are
    // ever held.
    while (!chunk.empty()) {
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(front));
        front = 0;
        if (held.size() >= kMaxFrameLength) Overflow();
        const std::size_t take = std::min(chunk.size(), kMaxFrameLength - held.size());
        held.insert(held.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
        chunk = chunk.subspan(take);
        Cut(out);
    }
    if (HeldBytes() == 0 && !skipping) {
        held.clear();
        front = 0;
        lastChunk.reset();
    }
}

std::optional<platform::MonotonicTime> FrameCutter::NextDeadline() const {
    if (settings.mode == CutMode::Datagram || settings.gap <= std::chrono::milliseconds::zero()) return std::nullopt;
    if (!lastChunk || (HeldBytes() == 0 && !skipping)) return std::nullopt;
    return *lastChunk + settings.gap;
}

void FrameCutter::Expire(platform::MonotonicTime now, std::vector<CutFrame>& out) {
    const std::optional<platform::MonotonicTime> deadline = NextDeadline();
    if (!deadline || now < *deadline) return;
    EndFrame(HeldBytes(), CutReason::Gap, out);
    lastChunk.reset();
}

void FrameCutter::Finish(std::vector<CutFrame>& out) {
    if (settings.mode == CutMode::Datagram || (HeldBytes() == 0 && !skipping)) return;
    EndFrame(HeldBytes(), CutReason::StreamEnd, out);
    lastChunk.reset();
}

// Cuts the frames that the bytes held end, from the front.
void FrameCutter::Cut(std::vector<CutFrame>& out) {
    switch (settings.mode) {
        case CutMode::Datagram: return;
        case CutMode::Gap: {
            if (settings.checksum == nullptr) return;
            const std::size_t shortest = std::max(settings.checksumMinimum, settings.checksum->Size() + 1);
            // An overlong frame's rest has no start to check from.
            while (!skipping) {
                const std::span<const std::uint8_t> bytes = Held();
                const std::size_t last = std::min(bytes.size(), kMaxChecksumFrameLength);
                std::size_t length = std::max(scanned + 1, shortest);
                while (length <= last &&
                       !msgtext::EndsInChecksum(bytes.data(), length, *settings.checksum, settings.checksumOrder)) {
                    ++length;
                }
                if (length > last) {
                    scanned = std::max(scanned, last);
                    return;
                }
                EndFrame(length, CutReason::Checksum, out);
            }
            return;
        }
        case CutMode::Delimiter: {
            const std::vector<std::uint8_t>& delimiter = settings.delimiter;
            if (delimiter.empty()) return;
            for (;;) {
                const std::span<const std::uint8_t> bytes = Held();
                // A delimiter may straddle the bytes searched and the new ones.
                const std::size_t from = scanned >= delimiter.size() ? scanned - (delimiter.size() - 1) : 0;
                const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                               delimiter.begin(), delimiter.end());
                if (found == bytes.end()) {
                    scanned = bytes.size();
                    return;
                }
                EndFrame(static_cast<std::size_t>(found - bytes.begin()) + delimiter.size(), CutReason::Delimiter, out);
            }
        }
        case CutMode::MbapLength:
        case CutMode::RtuRequest: {
            // Bytes that break the rules wait for the gap; so does an
            // overlong frame's rest.
            while (!lengthBroken && !skipping && HeldBytes() > 0) {
                const modbus::FrameProgress progress = settings.mode == CutMode::MbapLength
                    ? modbus::MbapFrameProgress(Held())
                    : modbus::RtuRequestProgress(Held());
                if (progress.end == modbus::FrameEnd::NeedMore) return;
                if (progress.end == modbus::FrameEnd::NotModbus) {
                    lengthBroken = true;
                    return;
                }
                EndFrame(progress.length, CutReason::Length, out);
            }
            return;
        }
    }
}

// The first `length` bytes held end a frame: out, or discarded when they
// are an overlong frame's rest. The next frame starts after them.
void FrameCutter::EndFrame(std::size_t length, CutReason reason, std::vector<CutFrame>& out) {
    const std::span<const std::uint8_t> bytes = Held().first(length);
    if (skipping) {
        discarded += length;
        skipping = false;
    } else {
        out.push_back({{bytes.begin(), bytes.end()}, reason});
    }
    front += length;
    scanned = 0;
    lengthBroken = false;
}

// The bytes held fill the buffer and end no frame: they are discarded, and
// so is the rest of this frame up to what ends it (the gap, the delimiter),
// when something can.
void FrameCutter::Overflow() {
    // The last bytes held may be a delimiter's first ones.
    const std::size_t keep = settings.mode == CutMode::Delimiter && !settings.delimiter.empty()
        ? std::min(held.size(), settings.delimiter.size() - 1)
        : 0;
    const std::size_t dropped = held.size() - keep;
    discarded += dropped;
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(dropped));
    scanned = 0;
    lengthBroken = false;
    skipping = settings.gap > std::chrono::milliseconds::zero() ||
        (settings.mode == CutMode::Delimiter && !settings.delimiter.empty());
}

}  // namespace framing
