/*
 * Tests the framer that turns timed byte reads into frames, each tagged with why it ended: a
 * datagram, a quiet gap, a checksum that holds, a delimiter, a Modbus length rule or the stream's
 * end. The helpers build settings and byte sequences, and Cut drives a FrameCutter as a caller
 * with a timer would: before each read and once at the end it expires every deadline from
 * NextDeadline that is not after that time, then feeds the read. The tests check the frames,
 * DiscardedBytes and HeldBytes, that where the reads split a stream changes no frame, and that
 * overlong frames are dropped and counted. The last test covers FrameEndWatch, which tells whether
 * a read completes a frame by the cutter's own rule.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "framing/FrameCutter.h"
#include "framing/FrameEndWatch.h"
#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"
#include "support/HexBytes.h"

namespace framing {

// Frames in failure messages as their hex and how they ended.
void PrintTo(const CutFrame& frame, std::ostream* os) {
    *os << msgtext::TidyText(frame.bytes.data(), frame.bytes.size()) << " (reason " << static_cast<int>(frame.reason)
        << ")";
}

}  // namespace framing

namespace {

using framing::CutFrame;
using framing::CutMode;
using framing::CutReason;
using framing::CutterSettings;
using framing::FrameCutter;
using testsupport::HexBytes;
using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<CutFrame>;
using std::chrono::milliseconds;

// Every time in these tests is an offset from this default MonotonicTime, so only differences
// between times matter.
const platform::MonotonicTime kStart{};

// For example, with the 50 ms gap a read at At(30) gives the deadline At(80).
platform::MonotonicTime At(int ms) { return kStart + milliseconds(ms); }

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The appended Modbus CRC makes every frame built here one whose checksum holds, which the
// checksum and length cases rely on.
Bytes Rtu(const std::string& hex) {
    Bytes bytes = HexBytes(hex);
    msgtext::AppendChecksum(bytes, msgtext::ModbusCrc());
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One read: its time in ms after kStart and the bytes it returned.
struct Chunk {
    int atMs = 0;
    Bytes bytes;
};

// Feeds the chunks at their times and ends the gap whenever NextDeadline
// says, as a caller with a timer does, up to `endMs`.
Frames Cut(FrameCutter& cutter, const std::vector<Chunk>& chunks, int endMs = 100000) {
    Frames out;
    // Expire gets the deadline itself, not now, so a frame ends as if the timer fired on time; the
    // loop stops at the first deadline after now or when NextDeadline returns none.
    auto expireUntil = [&](platform::MonotonicTime now) {
        while (const auto deadline = cutter.NextDeadline()) {
            if (*deadline > now) break;
            cutter.Expire(*deadline, out);
        }
    };
    for (const Chunk& chunk : chunks) {
        expireUntil(At(chunk.atMs));
        cutter.Feed(chunk.bytes, At(chunk.atMs), out);
        // Checked after every feed, so every test that uses Cut also checks that the bytes held
        // stay within kMaxFrameLength.
        EXPECT_LE(cutter.HeldBytes(), FrameCutter::kMaxFrameLength);
    }
    // The default end of 100000 ms lies far past any gap used here, so whatever waits only on a
    // gap comes out.
    expireUntil(At(endMs));
    return out;
}

// A fresh cutter per call, so cases never share held bytes or counts.
Frames Cut(const CutterSettings& settings, const std::vector<Chunk>& chunks) {
    FrameCutter cutter(settings);
    return Cut(cutter, chunks);
}

// A gap of 0 is how the tests ask for no gap, so held bytes end only by a delimiter, a checksum, a
// length or Finish.
CutterSettings Mode(CutMode mode, int gapMs = 50) {
    CutterSettings settings;
    settings.mode = mode;
    settings.gap = milliseconds(gapMs);
    return settings;
}

CutterSettings Delimited(const std::string& delimiter, int gapMs = 50) {
    CutterSettings settings = Mode(CutMode::Delimiter, gapMs);
    settings.delimiter = Text(delimiter);
    return settings;
}

// Unmatched bytes still end at the gap, since the mode is Gap; a nonzero minimum stops the
// checksum matching frames shorter than it.
CutterSettings Checksummed(const char* name, std::size_t minimum = 0) {
    CutterSettings settings = Mode(CutMode::Gap);
    settings.checksum = msgtext::FindChecksum(name);
    EXPECT_NE(settings.checksum, nullptr) << name;
    settings.checksumMinimum = minimum;
    return settings;
}

const Bytes kRead = Rtu("01 03 00 00 00 01");
const Bytes kWrite = Rtu("01 06 00 01 00 03");
const Bytes kTcpRead = HexBytes("00 01 00 00 00 06 01 03 00 00 00 02");
const Bytes kTcpWrite = HexBytes("00 02 00 00 00 06 01 06 00 01 00 03");

// Each Feed is one frame as it stands, even two requests joined; an empty read gives no frame, and
// a read over kMaxFrameLength gives none but is counted whole in DiscardedBytes.
TEST(FrameCutter, EachDatagramIsAFrame) {
    FrameCutter cutter(Mode(CutMode::Datagram));
    const Bytes two = Join({kRead, kWrite});
    Frames out = Cut(cutter, {{0, two}, {0, {}}, {1, kRead}, {1, Bytes(FrameCutter::kMaxFrameLength + 1, 0x55)}});
    EXPECT_EQ(out, (Frames{{two, CutReason::Datagram}, {kRead, CutReason::Datagram}}));
    EXPECT_EQ(cutter.DiscardedBytes(), FrameCutter::kMaxFrameLength + 1);
    EXPECT_FALSE(cutter.NextDeadline());
    EXPECT_EQ(cutter.HeldBytes(), 0U);
}

// With the 50 ms gap: reads at 0, 10 and 59 form one frame because each read restarts the gap (10
// + 50 = 60 > 59), while a read at exactly 50 comes after Cut has expired the deadline at 50, so
// 01 and 02 are two frames.
TEST(FrameCutter, QuietGapEndsAFrame) {
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        Frames expected;
    };
    const Case cases[] = {
        {"two reads within the gap",
         {{0, HexBytes("01 02")}, {10, HexBytes("03")}, {59, HexBytes("04")}},
         {{HexBytes("01 02 03 04"), CutReason::Gap}}},
        {"the gap passed in full between them",
         {{0, HexBytes("01")}, {50, HexBytes("02")}},
         {{HexBytes("01"), CutReason::Gap}, {HexBytes("02"), CutReason::Gap}}},
        {"two requests in one read, without their own end",
         {{0, Join({kRead, kWrite})}},
         {{Join({kRead, kWrite}), CutReason::Gap}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cut(Mode(CutMode::Gap), c.chunks), c.expected) << c.what;
    }
}

// The caller's timer is only a hint: a deadline asked for, a late call and a
// read that comes after the gap without any call all end the same frame.
TEST(FrameCutter, GapIsMeasuredFromTheLastRead) {
    FrameCutter cutter(Mode(CutMode::Gap));
    Frames out;
    EXPECT_FALSE(cutter.NextDeadline());
    cutter.Feed(HexBytes("01"), At(0), out);
    cutter.Feed(HexBytes("02"), At(30), out);
    // 30 + 50: the deadline follows the last read, not the first.
    EXPECT_EQ(cutter.NextDeadline(), At(80));
    // One ms early ends nothing; the frame stays held.
    cutter.Expire(At(79), out);
    EXPECT_TRUE(out.empty());
    // A read after the deadline, with no Expire in between, first ends the held frame and then
    // holds its own byte.
    cutter.Feed(HexBytes("03"), At(500), out);  // nobody called at 80
    EXPECT_EQ(out, (Frames{{HexBytes("01 02"), CutReason::Gap}}));
    EXPECT_EQ(cutter.NextDeadline(), At(550));
    // A late Expire ends the frame just as one made on time would, and with nothing held no
    // deadline remains.
    cutter.Expire(At(900), out);
    EXPECT_EQ(out.back(), (CutFrame{HexBytes("03"), CutReason::Gap}));
    EXPECT_FALSE(cutter.NextDeadline());
}

TEST(FrameCutter, ChecksumThatHoldsEndsAFrameBeforeTheGap) {
    struct Case {
        const char* what;
        CutterSettings settings;
        std::vector<Chunk> chunks;
        Frames expected;
    };
    // Its CRC holds, yet the case expects the gap to end it, because it is longer than
    // kMaxChecksumFrameLength.
    Bytes longFrame = Rtu(std::string(3 * FrameCutter::kMaxChecksumFrameLength, '1'));
    const Case cases[] = {
        {"two in one read",
         Checksummed("CRC-16/MODBUS"),
         {{0, Join({kRead, kWrite})}},
         {{kRead, CutReason::Checksum}, {kWrite, CutReason::Checksum}}},
        {"one over two reads",
         Checksummed("CRC-16/MODBUS"),
         {{0, Bytes(kRead.begin(), kRead.begin() + 3)}, {10, Bytes(kRead.begin() + 3, kRead.end())}},
         {{kRead, CutReason::Checksum}}},
        {"no checksum holds: the gap",
         Checksummed("CRC-16/MODBUS"),
         {{0, HexBytes("01 03 00 00 00 01 84 0B")}},
         {{HexBytes("01 03 00 00 00 01 84 0B"), CutReason::Gap}}},
        {"longer than a checksum is looked for: the gap",
         Checksummed("CRC-16/MODBUS"),
         {{0, longFrame}},
         {{longFrame, CutReason::Gap}}},
        // 01 ends in the XOR of 01; 02 03 in that of 02 03.
        {"a one-byte checksum holds by chance",
         Checksummed("XOR-8"),
         {{0, HexBytes("01 01 02 03 01")}},
         {{HexBytes("01 01"), CutReason::Checksum}, {HexBytes("02 03 01"), CutReason::Checksum}}},
        {"unless the frame is shorter than the shortest that can come",
         Checksummed("XOR-8", 5),
         {{0, HexBytes("01 01 02 03 01")}},
         {{HexBytes("01 01 02 03 01"), CutReason::Checksum}}},
    };
    // Each case runs through Cut with its own settings and reads.
    for (const Case& c : cases) {
        EXPECT_EQ(Cut(c.settings, c.chunks), c.expected) << c.what;
    }
    // Out at the read that completes it, not at the gap.
    FrameCutter cutter(Checksummed("CRC-16/MODBUS"));
    Frames out;
    cutter.Feed(Bytes(kRead.begin(), kRead.end() - 1), At(0), out);
    EXPECT_TRUE(out.empty());
    cutter.Feed(Bytes(kRead.end() - 1, kRead.end()), At(10), out);
    EXPECT_EQ(out, (Frames{{kRead, CutReason::Checksum}}));
    // Nothing is held once the checksum ended the frame, so no gap is waited for.
    EXPECT_FALSE(cutter.NextDeadline());
}

// The delimiter is matched across reads and must appear whole; with a gap of 0, bytes after the
// last delimiter never come out, even 5000 ms later.
TEST(FrameCutter, DelimiterEndsAFrame) {
    struct Case {
        const char* what;
        CutterSettings settings;
        std::vector<Chunk> chunks;
        Frames expected;
    };
    const Case cases[] = {
        {"two lines in one read",
         Delimited("\r\n"),
         {{0, Text("AT\r\nOK\r\n")}},
         {{Text("AT\r\n"), CutReason::Delimiter}, {Text("OK\r\n"), CutReason::Delimiter}}},
        {"a delimiter over three reads",
         Delimited("\r\n"),
         {{0, Text("AT")}, {1, Text("\r")}, {2, Text("\nX")}},
         {{Text("AT\r\n"), CutReason::Delimiter}, {Text("X"), CutReason::Gap}}},
        {"one byte of it alone ends nothing",
         Delimited("\r\n"),
         {{0, Text("A\rB\nC\r")}, {1, Text("\n")}},
         {{Text("A\rB\nC\r\n"), CutReason::Delimiter}}},
        {"without a gap only the delimiter ends",
         Delimited("\n", 0),
         {{0, Text("a\nb")}, {5000, Text("c")}},
         {{Text("a\n"), CutReason::Delimiter}}},
        {"an empty delimiter leaves it to the gap", Delimited(""), {{0, Text("ab")}}, {{Text("ab"), CutReason::Gap}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cut(c.settings, c.chunks), c.expected) << c.what;
    }
}

// MbapLength takes the length from the header, RtuRequest from the request's function; bytes that
// fit neither wait for the gap, and once a frame ends the length rule applies again, as the FF FF
// FF case shows with its second kTcpRead at 100.
TEST(FrameCutter, ModbusLengthEndsAFrame) {
    struct Case {
        const char* what;
        CutMode mode;
        std::vector<Chunk> chunks;
        Frames expected;
    };
    const Bytes custom = Rtu("01 41 00 00");  // a function code of the user's own
    const Case cases[] = {
        {"two MBAP frames in one read",
         CutMode::MbapLength,
         {{0, Join({kTcpRead, kTcpWrite})}},
         {{kTcpRead, CutReason::Length}, {kTcpWrite, CutReason::Length}}},
        {"one MBAP frame over two reads",
         CutMode::MbapLength,
         {{0, Bytes(kTcpRead.begin(), kTcpRead.begin() + 5)}, {10, Bytes(kTcpRead.begin() + 5, kTcpRead.end())}},
         {{kTcpRead, CutReason::Length}}},
        {"no MBAP header: all up to the gap is one frame, then the length rules again",
         CutMode::MbapLength,
         {{0, Join({HexBytes("FF FF FF"), kTcpRead})}, {10, kTcpWrite}, {100, kTcpRead}},
         {{Join({HexBytes("FF FF FF"), kTcpRead, kTcpWrite}), CutReason::Gap}, {kTcpRead, CutReason::Length}}},
        {"two RTU requests in one read",
         CutMode::RtuRequest,
         {{0, Join({kRead, kWrite})}},
         {{kRead, CutReason::Length}, {kWrite, CutReason::Length}}},
        {"one RTU request over two writes 10 ms apart",
         CutMode::RtuRequest,
         {{0, Bytes(kRead.begin(), kRead.begin() + 4)}, {10, Bytes(kRead.begin() + 4, kRead.end())}},
         {{kRead, CutReason::Length}}},
        {"a function of the user's own ends by the gap",
         CutMode::RtuRequest,
         {{0, custom}, {100, kRead}},
         {{custom, CutReason::Gap}, {kRead, CutReason::Length}}},
        {"a request cut short ends by the gap",
         CutMode::RtuRequest,
         {{0, Bytes(kRead.begin(), kRead.begin() + 4)}},
         {{Bytes(kRead.begin(), kRead.begin() + 4), CutReason::Gap}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cut(Mode(c.mode), c.chunks), c.expected) << c.what;
    }
}

// Within the gap, where the reads happen to split the stream changes no
// frame: every split in two, and a byte at a time.
TEST(FrameCutter, HowTheReadsSplitTheStreamChangesNoFrame) {
    struct Case {
        CutterSettings settings;
        Bytes stream;
    };
    const Case cases[] = {
        {Checksummed("CRC-16/MODBUS"), Join({kRead, kWrite, HexBytes("01 02"), kRead})},
        {Delimited("\r\n"), Text("AT\r\n\r\nOK\r\r\nlast")},
        {Mode(CutMode::MbapLength), Join({kTcpRead, kTcpWrite, kTcpRead})},
        {Mode(CutMode::RtuRequest),
         Join({kRead, Rtu("11 08 00 00 01 02 03"), kWrite, Rtu("11 10 00 01 00 01 02 00 0A")})},
    };
    for (const Case& c : cases) {
        const Frames whole = Cut(c.settings, {{0, c.stream}});
        // At least three frames, so each case cuts more than once and a split can land inside and
        // between frames.
        ASSERT_GE(whole.size(), 3U) << msgtext::TidyText(c.stream.data(), c.stream.size());
        for (std::size_t at = 1; at < c.stream.size(); ++at) {
            const Bytes first(c.stream.begin(), c.stream.begin() + static_cast<std::ptrdiff_t>(at));
            const Bytes second(c.stream.begin() + static_cast<std::ptrdiff_t>(at), c.stream.end());
            // Both parts at times 0 and 1 fall within the gap, so only where the split falls can
            // change the result.
            EXPECT_EQ(Cut(c.settings, {{0, first}, {1, second}}), whole) << "split at " << at;
        }
        std::vector<Chunk> bytewise;
        for (const std::uint8_t byte : c.stream) bytewise.push_back({0, {byte}});
        EXPECT_EQ(Cut(c.settings, bytewise), whole);
    }
}

// A frame longer than the buffer is discarded and counted with the rest up
// to its end; what follows is cut as before, and the bytes held never pass
// the limit.
TEST(FrameCutter, OverlongFramesAreDiscardedAndCounted) {
    constexpr std::size_t kMax = FrameCutter::kMaxFrameLength;
    std::vector<Chunk> flood;
    // Seven reads of 10000 bytes, 1 ms apart, all within the gap: one 70000-byte frame that the
    // cases below count as discarded.
    for (int i = 0; i < 7; ++i) flood.push_back({i, Bytes(10000, static_cast<std::uint8_t>(0x30 + i))});
    struct Case {
        const char* what;
        CutterSettings settings;
        std::vector<Chunk> chunks;
        Frames expected;
        std::uint64_t discarded;
    };
    std::vector<Chunk> gapFlood = flood;
    gapFlood.push_back({100, HexBytes("01 02")});
    // No length of it ends in its XOR; any two zero bytes after the limit
    // would, were the checksum looked for there.
    std::vector<Chunk> xorFlood = gapFlood;
    xorFlood[0].bytes.assign(10000, 0x00);
    xorFlood[0].bytes[0] = 0x30;
    xorFlood[0].bytes[1] = 0x31;
    for (int i = 1; i < 7; ++i) xorFlood[i].bytes.assign(10000, 0x00);
    std::vector<Chunk> mbapFlood = flood;
    mbapFlood.push_back({100, kTcpRead});
    std::vector<Chunk> lineFlood = flood;
    // The delimiter in tail\r\n ends the overlong frame, so its 6 bytes are discarded with it
    // (70006) and OK\r\n comes out.
    lineFlood.push_back({7, Text("tail\r\nOK\r\n")});
    // kMax bytes ending in \r: the \n of the next read completes the delimiter one byte past the
    // limit, so kMax + 1 bytes are discarded.
    Bytes almostFull(kMax - 1, 'x');
    almostFull.push_back('\r');
    // In the last case, with no gap, kMax bytes are discarded and the 3 bytes after them start a
    // new frame that nothing ends, so there are no frames at all.
    const Case cases[] = {
        {"the gap ends it", Mode(CutMode::Gap), gapFlood, {{HexBytes("01 02"), CutReason::Gap}}, 70000},
        {"no checksum is looked for in its rest",
         Checksummed("XOR-8", 2),
         xorFlood,
         {{HexBytes("01 02"), CutReason::Gap}},
         70000},
        {"no MBAP header in it", Mode(CutMode::MbapLength), mbapFlood, {{kTcpRead, CutReason::Length}}, 70000},
        {"its delimiter ends it", Delimited("\r\n"), lineFlood, {{Text("OK\r\n"), CutReason::Delimiter}}, 70006},
        {"its delimiter straddles the limit",
         Delimited("\r\n"),
         {{0, almostFull}, {1, Text("\nOK\r\n")}},
         {{Text("OK\r\n"), CutReason::Delimiter}},
         kMax + 1},
        {"without a gap the next bytes start afresh", Mode(CutMode::Gap, 0), {{0, Bytes(kMax + 3, 0x55)}}, {}, kMax},
    };
    for (const Case& c : cases) {
        FrameCutter cutter(c.settings);
        EXPECT_EQ(Cut(cutter, c.chunks), c.expected) << c.what;
        EXPECT_EQ(cutter.DiscardedBytes(), c.discarded) << c.what;
    }
}

// Finish turns what is held into a StreamEnd frame and empties the cutter; a second Finish with
// nothing held adds no frame.
TEST(FrameCutter, TheStreamsEndEndsWhatIsHeld) {
    FrameCutter cutter(Delimited("\n", 0));
    Frames out;
    cutter.Feed(Text("a\nb"), At(0), out);
    cutter.Finish(out);
    EXPECT_EQ(out, (Frames{{Text("a\n"), CutReason::Delimiter}, {Text("b"), CutReason::StreamEnd}}));
    EXPECT_EQ(cutter.HeldBytes(), 0U);
    cutter.Finish(out);
    EXPECT_EQ(out.size(), 2U);
}

// The watch that ends a serial chunk early: true at the read that completes
// a frame by the cutter's own rule, never for what only the gap can end; a
// chunk that begins forgets the one before (it ended by the gap).
TEST(FrameEndWatch, TellsTheReadThatCompletesAFrame) {
    struct Read {
        bool chunkBegins;
        Bytes bytes;
        bool whole;
    };
    // Three bytes and their CRC: five bytes whose checksum holds only at the last.
    const Bytes kSum = [] {
        Bytes bytes = HexBytes("AA BB CC");
        msgtext::AppendChecksum(bytes, msgtext::ModbusCrc());
        return bytes;
    }();
    const auto slice = [](const Bytes& bytes, std::size_t from, std::size_t to) {
        return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const struct {
        const char* name;
        CutterSettings settings;
        std::vector<Read> reads;
    } cases[] = {
        {"a request over three reads",
         Mode(CutMode::RtuRequest),
         {{true, slice(kRead, 0, 3), false}, {false, slice(kRead, 3, 7), false}, {false, slice(kRead, 7, 8), true}}},
        {"a request and the start of the next in one read",
         Mode(CutMode::RtuRequest),
         {{true, Join({kRead, slice(kWrite, 0, 2)}), true}}},
        {"a chunk that begins after half a request starts afresh",
         Mode(CutMode::RtuRequest),
         {{true, slice(kRead, 0, 5), false}, {true, kWrite, true}}},
        {"bytes that break the length rules wait for the gap",
         Mode(CutMode::RtuRequest),
         {{true, HexBytes("FF FF FF"), false}, {false, kRead, false}}},
        {"a checksum that holds",
         Checksummed("CRC-16/MODBUS"),
         {{true, slice(kSum, 0, 4), false}, {false, slice(kSum, 4, 5), true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The checksum and length settings can end a frame before the gap, which is what a watch
        // is for.
        EXPECT_TRUE(framing::FrameEndWatch::EndsBeforeTheGap(c.settings));
        framing::FrameEndWatch watch(c.settings);
        Bytes chunk;
        for (const Read& read : c.reads) {
            // A new chunk drops the bytes kept before, as a serial chunk that ended by the gap
            // would.
            if (read.chunkBegins) chunk.clear();
            chunk.insert(chunk.end(), read.bytes.begin(), read.bytes.end());
            // Whole gets the chunk so far and how many of its bytes this read added.
            EXPECT_EQ(watch.Whole(chunk, read.bytes.size()), read.whole)
                << msgtext::TidyText(chunk.data(), chunk.size());
        }
    }
    // Gap and Datagram have no rule that ends a frame early, so no watch applies.
    EXPECT_FALSE(framing::FrameEndWatch::EndsBeforeTheGap(Mode(CutMode::Gap)));
    EXPECT_FALSE(framing::FrameEndWatch::EndsBeforeTheGap(Mode(CutMode::Datagram)));
}

}  // namespace
