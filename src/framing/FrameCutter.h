#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "msgtext/Checksum.h"
#include "platform/time/Clock.h"

// Cuts what a channel reads into the frames its peer sent: bytes arrive in
// chunks, each with the monotonic time it was read, and whole frames come
// out. Pure: it keeps no timer; the caller asks when the quiet gap will end
// the bytes it holds and calls back then (a late call does no harm: the gap
// is measured from the time of the last chunk, and a chunk fed after the gap
// has passed starts a new frame).
namespace framing {

enum class CutMode : std::uint8_t {
    Datagram,    // each chunk is a frame (UDP)
    Gap,         // a quiet gap ends a frame; optionally, a checksum that holds ends it at once
    Delimiter,   // a byte sequence ends a frame, and is its last bytes
    MbapLength,  // the Modbus TCP header's length ends a frame
    RtuRequest,  // a Modbus RTU request ends when its function's length is in and its CRC holds
};

// How a frame came to end.
enum class CutReason : std::uint8_t { Datagram, Gap, Checksum, Delimiter, Length, StreamEnd };

struct CutterSettings {
    CutMode mode = CutMode::Gap;
    // In every mode but Datagram the gap ends what has not ended otherwise:
    // bytes that break the Modbus length rules, a line without its
    // delimiter. Zero: no gap ends anything.
    std::chrono::milliseconds gap{50};
    // Delimiter mode. An empty delimiter ends nothing.
    std::vector<std::uint8_t> delimiter;
    // Gap mode: a frame also ends as soon as its bytes end in this checksum
    // (in `checksumOrder`) and are at least `checksumMinimum` bytes long,
    // the checksum included. A one-byte checksum holds by chance at one
    // length in 256, so a frame shorter than the shortest that can come
    // would end early: say how short that is.
    const msgtext::Checksum* checksum = nullptr;
    msgtext::ByteOrder checksumOrder = msgtext::ByteOrder::LowFirst;
    std::size_t checksumMinimum = 0;
};

struct CutFrame {
    std::vector<std::uint8_t> bytes;
    CutReason reason = CutReason::Gap;

    bool operator==(const CutFrame&) const = default;
};

class FrameCutter {
public:
    // The longest frame, and the most bytes held. Bytes that would make a
    // frame longer are discarded and counted, and so is the rest of that
    // frame, up to the gap or the delimiter that ends it. A datagram longer
    // than this is discarded whole.
    static constexpr std::size_t kMaxFrameLength = 64000;
    // A checksum ends a frame only within its first bytes: checking every
    // length of a longer one would cost the square of its length. A longer
    // frame ends by the gap.
    static constexpr std::size_t kMaxChecksumFrameLength = 1024;

    explicit FrameCutter(CutterSettings settings);

    // Bytes read at `now`; the frames they end go to the back of `out`. An
    // empty chunk ends only what the gap has ended.
    void Feed(std::span<const std::uint8_t> chunk, platform::MonotonicTime now, std::vector<CutFrame>& out);
    // When the gap will end the bytes held; nothing when none wait on it.
    std::optional<platform::MonotonicTime> NextDeadline() const;
    // Ends what the gap has ended by `now`.
    void Expire(platform::MonotonicTime now, std::vector<CutFrame>& out);
    // The stream ended (closed, unplugged): the bytes held become a frame,
    // as the gap would have made them.
    void Finish(std::vector<CutFrame>& out);

    const CutterSettings& Settings() const { return settings; }
    std::size_t HeldBytes() const { return held.size() - front; }
    // The bytes held break the Modbus length rules: only the gap (or
    // Finish) ends them.
    bool LengthBroken() const { return lengthBroken; }
    // Bytes discarded since the start: overlong frames and datagrams.
    std::uint64_t DiscardedBytes() const { return discarded; }

private:
    std::span<const std::uint8_t> Held() const { return std::span(held).subspan(front); }
    void Cut(std::vector<CutFrame>& out);
    void EndFrame(std::size_t length, CutReason reason, std::vector<CutFrame>& out);
    void Overflow();

    CutterSettings settings;
    // The bytes held are held[front..]: frames leave from the front without
    // moving the rest each time.
    std::vector<std::uint8_t> held;
    std::size_t front = 0;
    std::optional<platform::MonotonicTime> lastChunk;  // while bytes are held or skipped
    // The Modbus length rules gave up on the bytes held: the gap ends them.
    bool lengthBroken = false;
    // An overlong frame's rest is being discarded until its end.
    bool skipping = false;
    // How much of the first frame held has been searched for its end
    // already (a checksum, a delimiter), so that each byte is searched once.
    std::size_t scanned = 0;
    std::uint64_t discarded = 0;
};

}  // namespace framing
