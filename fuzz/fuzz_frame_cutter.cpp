// Feeds arbitrary streams to the frame cutter, in arbitrary reads, and checks
// what must hold for every input: no byte is made up or lost (each is in a
// frame or counted as discarded), no frame and no buffer passes the limit,
// each frame ends as its reason says, and within the gap where the reads
// happen to split the stream changes no frame.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "framing/FrameCutter.h"
#include "modbus/Framing.h"
#include "msgtext/Checksum.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

using Bytes = std::span<const std::uint8_t>;
using framing::CutFrame;
using framing::CutMode;
using framing::CutReason;
using framing::FrameCutter;

const platform::MonotonicTime kStart{};

// Feeds `stream` in reads whose lengths come from `splits`, each `stepMs`
// after the one before; ends the gap as a caller with a timer does, and
// the stream at the end.
std::vector<CutFrame> Cut(const framing::CutterSettings& settings, Bytes stream, Bytes splits, int stepMs,
                          std::uint64_t& discarded) {
    FrameCutter cutter(settings);
    std::vector<CutFrame> out;
    platform::MonotonicTime now = kStart;
    std::size_t next = 0;
    while (!stream.empty()) {
        // Mostly short reads, now and then a long one.
        std::size_t length = 1;
        if (next < splits.size()) {
            const std::uint8_t s = splits[next++];
            length = (s & 0x80) != 0 ? static_cast<std::size_t>(s & 0x7F) * 997 + 1 : std::size_t{s} + 1;
        } else {
            length = stream.size();
        }
        length = std::min(length, stream.size());
        while (const auto deadline = cutter.NextDeadline()) {
            if (*deadline > now) break;
            cutter.Expire(*deadline, out);
        }
        cutter.Feed(stream.first(length), now, out);
        Check(cutter.HeldBytes() <= FrameCutter::kMaxFrameLength);
        stream = stream.subspan(length);
        now += std::chrono::milliseconds(stepMs);
    }
    cutter.Finish(out);
    Check(cutter.HeldBytes() == 0 && !cutter.NextDeadline());
    discarded = cutter.DiscardedBytes();
    return out;
}

void CheckFrames(const framing::CutterSettings& settings, const std::vector<CutFrame>& frames, std::size_t total,
                 std::uint64_t discarded) {
    std::uint64_t framed = 0;
    for (const CutFrame& frame : frames) {
        framed += frame.bytes.size();
        Check(!frame.bytes.empty() && frame.bytes.size() <= FrameCutter::kMaxFrameLength);
        const Bytes bytes = frame.bytes;
        switch (frame.reason) {
            case CutReason::Datagram: Check(settings.mode == CutMode::Datagram); break;
            case CutReason::Gap:
            case CutReason::StreamEnd: Check(settings.mode != CutMode::Datagram); break;
            case CutReason::Checksum:
                Check(settings.mode == CutMode::Gap && settings.checksum != nullptr);
                Check(bytes.size() >= settings.checksumMinimum && bytes.size() <= FrameCutter::kMaxChecksumFrameLength);
                Check(msgtext::EndsInChecksum(bytes.data(), bytes.size(), *settings.checksum, settings.checksumOrder));
                break;
            case CutReason::Delimiter: {
                Check(settings.mode == CutMode::Delimiter);
                const auto& d = settings.delimiter;
                Check(bytes.size() >= d.size());
                const auto tail = bytes.end() - static_cast<std::ptrdiff_t>(d.size());
                // The first delimiter ends the frame.
                Check(std::search(bytes.begin(), bytes.end(), d.begin(), d.end()) == tail);
                break;
            }
            case CutReason::Length: {
                const modbus::FrameProgress p = settings.mode == CutMode::MbapLength
                    ? modbus::MbapFrameProgress(bytes)
                    : modbus::RtuRequestProgress(bytes);
                Check(settings.mode == CutMode::MbapLength || settings.mode == CutMode::RtuRequest);
                Check(p.end == modbus::FrameEnd::Complete && p.length == bytes.size());
                if (settings.mode == CutMode::RtuRequest) Check(modbus::RtuRequestOf(bytes).has_value());
                break;
            }
        }
    }
    Check(framed + discarded == total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Byte 0: the mode and the gap; byte 1: the checksum or the delimiter's
    // length; byte 2: how many reads the split table has; byte 3: how often
    // the stream repeats, so that it can pass the buffer's limit.
    framing::CutterSettings settings;
    settings.mode = static_cast<CutMode>(data[0] % 5);
    settings.gap = std::chrono::milliseconds((data[0] & 0x80) != 0 ? 0 : 50);
    const std::span<const msgtext::Checksum> catalogue = msgtext::ChecksumCatalogue();
    Bytes rest(data + 4, size - 4);
    if (settings.mode == CutMode::Gap && (data[1] & 0x80) != 0) {
        settings.checksum = &catalogue[data[1] % catalogue.size()];
        settings.checksumOrder = (data[1] & 0x40) != 0 ? msgtext::ByteOrder::HighFirst : msgtext::ByteOrder::LowFirst;
        settings.checksumMinimum = data[1] & 0x0F;
    }
    if (settings.mode == CutMode::Delimiter) {
        const std::size_t length = std::min<std::size_t>(data[1] % 4, rest.size());
        settings.delimiter.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
        rest = rest.subspan(length);
    }
    const std::size_t splitCount = std::min<std::size_t>(data[2], rest.size());
    const Bytes splits = rest.first(splitCount);
    rest = rest.subspan(splitCount);
    std::vector<std::uint8_t> stream;
    const int repeats = 1 + (data[3] & 0x3F);
    for (int i = 0; i < repeats; ++i) stream.insert(stream.end(), rest.begin(), rest.end());

    // Every read within the gap: the frames are those of the stream read whole.
    std::uint64_t discarded = 0;
    const std::vector<CutFrame> frames = Cut(settings, stream, splits, 0, discarded);
    CheckFrames(settings, frames, stream.size(), discarded);
    if (settings.mode != CutMode::Datagram) {
        std::uint64_t wholeDiscarded = 0;
        Check(Cut(settings, stream, {}, 0, wholeDiscarded) == frames && wholeDiscarded == discarded);
    }
    // A gap after every read.
    const std::vector<CutFrame> gapped = Cut(settings, stream, splits, 60, discarded);
    CheckFrames(settings, gapped, stream.size(), discarded);
    return 0;
}
