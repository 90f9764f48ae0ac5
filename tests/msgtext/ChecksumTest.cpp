/*
 * Tests the checksum catalogue. Each entry is found by name or alias through FindChecksum,
 * computes a value over a byte range, and is appended to or verified at the end of a message in a
 * chosen byte order. Values are checked against published check values, against a reference script
 * fed one line per message, and against the codec's own Modbus CRC and BCC functions. Further
 * tests cover case-insensitive lookup, the listing text, detection of single-bit damage, and
 * tables built at first use by several threads at once.
 */
#include "msgtext/Checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "msgtext/MessageCodec.h"
#include "support/ReferenceScript.h"

namespace msgtext {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The nine ASCII digits over which each entry's published check value is defined. Check() must
// equal Compute over exactly these bytes.
const Bytes kCheckInput = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Each byte is the low byte of one generator draw. Fixed seeds below make every run, and so every
// failure, repeat.
Bytes RandomBytes(std::mt19937& random, std::size_t length) {
    Bytes bytes(length);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// "840A": the bytes as the message text writes a checksum.
std::string HexDigits(const Bytes& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// Each entry with its published width and check value, and the name Python's
// crcmod (an implementation of its own) knows it by; the one-byte checks the
// reference script computes itself.
struct Published {
    const char* name;
    int width;
    std::uint32_t check;
    // The name the reference script is given at the start of each input line.
    const char* reference;
};

// The catalogue's size is asserted equal to this table's. A new catalogue entry therefore fails
// the first test until its published width and check value are added here. Widths are in bits.
const Published kPublished[] = {
    {"CRC-8/SMBUS", 8, 0xF4, "crc-8"},
    {"CRC-8/MAXIM-DOW", 8, 0xA1, "crc-8-maxim"},
    {"CRC-16/MODBUS", 16, 0x4B37, "modbus"},
    {"CRC-16/ARC", 16, 0xBB3D, "crc-16"},
    {"CRC-16/IBM-3740", 16, 0x29B1, "crc-ccitt-false"},
    {"CRC-16/XMODEM", 16, 0x31C3, "xmodem"},
    {"CRC-16/KERMIT", 16, 0x2189, "kermit"},
    {"CRC-16/USB", 16, 0xB4C8, "crc-16-usb"},
    {"CRC-16/DNP", 16, 0xEA82, "crc-16-dnp"},
    {"CRC-32/ISO-HDLC", 32, 0xCBF43926, "crc-32"},
    {"CRC-32/ISCSI", 32, 0xE3069283, "crc-32c"},
    {"SUM-8", 8, 0xDD, "sum-8"},
    {"XOR-8", 8, 0x31, "xor-8"},
    {"LRC", 8, 0x23, "lrc"},
};

TEST(Checksum, CheckValuesAreThePublishedOnes) {
    ASSERT_EQ(ChecksumCatalogue().size(), std::size(kPublished)) << "every entry has its published check value here";
    for (const Published& p : kPublished) {
        const Checksum* c = FindChecksum(p.name);
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(c->Name(), p.name);
        EXPECT_EQ(c->Width(), p.width) << p.name;
        // Both the computed value and the stored Check() must match, so a wrong algorithm and a
        // wrong stored constant are caught separately.
        EXPECT_EQ(c->Compute(kCheckInput.data(), kCheckInput.size()), p.check) << p.name;
        EXPECT_EQ(c->Check(), p.check) << p.name;
    }
}

// Random messages of every length up to a few times the eight-byte step, and
// some long ones, against crcmod and the script's own sums.
TEST(Checksum, AgreesWithAnIndependentImplementation) {
    // Lengths 0 through 40 include the empty message and every remainder of the step several times
    // over. The twenty longer messages run from 41 to 3040 bytes, and the all-0xFF message covers
    // long runs of set bits.
    std::mt19937 random(21);
    std::vector<Bytes> messages;
    for (std::size_t length = 0; length <= 40; ++length) messages.push_back(RandomBytes(random, length));
    for (int i = 0; i < 20; ++i) messages.push_back(RandomBytes(random, 41 + random() % 3000));
    messages.push_back(Bytes(1000, 0xFF));

    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (const Published& p : kPublished) {
        const Checksum& c = *FindChecksum(p.name);
        for (const Bytes& m : messages) {
            // Requests and expected answers are pushed in the same order, so the script's i-th
            // output line answers lines[i].
            lines.push_back(std::string(p.reference) + " " + HexDigits(m));
            char value[16];
            // %x drops leading zeros, so the script's answers must be written the same way to
            // compare equal as strings.
            std::snprintf(value, sizeof value, "%x", c.Compute(m.data(), m.size()));
            expected.push_back(value);
        }
    }
    // Each line "NAME HEX"; each answer the value in lower-case hex.
    const std::vector<std::string> reference =
        testsupport::RunReferenceScript(OVELIN_SOURCE_DIR "/tests/msgtext/checksum-reference.py", lines);
    // A short or failed script run stops here instead of indexing past the end of reference.
    ASSERT_EQ(reference.size(), lines.size());
    int mismatches = 0;
    // Reporting stops after ten mismatches, and each request is cut to 60 characters, so a
    // systematic failure stays readable.
    for (std::size_t i = 0; i < lines.size() && mismatches < 10; ++i) {
        if (reference[i] == expected[i]) continue;
        ++mismatches;
        ADD_FAILURE() << lines[i].substr(0, 60) << ": crcmod " << reference[i] << ", catalogue " << expected[i];
    }
}

// The window's and the command line's CRC-16/MODBUS and BCC come out the same
// from the catalogue, in value, text and verdict.
TEST(Checksum, MatchesTheCodecsModbusCrcAndBcc) {
    const Checksum& bcc = *FindChecksum("BCC");
    // The codec's ModbusCrc must be the catalogue entry itself, compared by address, not merely an
    // equal object.
    EXPECT_EQ(&ModbusCrc(), FindChecksum("CRC-16/MODBUS"));
    std::mt19937 random(3);
    // Lengths step by 1 to 7 from 0 up to 299, so the empty message is always covered.
    for (std::size_t length = 0; length < 300; length += 1 + random() % 7) {
        Bytes m = RandomBytes(random, length);
        EXPECT_EQ(ModbusCrc().Compute(m.data(), m.size()), Crc16Modbus(m.data(), m.size())) << HexDigits(m);
        EXPECT_EQ(ChecksumText(ModbusCrc(), m.data(), m.size(), ModbusCrc().UsualOrder()),
                  Crc16Text(Crc16Modbus(m.data(), m.size())));
        EXPECT_EQ(bcc.Compute(m.data(), m.size()), Bcc(m.data(), m.size())) << HexDigits(m);
        EXPECT_EQ(ChecksumText(bcc, m.data(), m.size(), bcc.UsualOrder()), BccText(Bcc(m.data(), m.size())));
        // After appending in the usual order, the catalogue's verifier and the codec's EndsInCrc16
        // must agree on the framed message.
        AppendChecksum(m, ModbusCrc());
        EXPECT_EQ(EndsInChecksum(m.data(), m.size(), ModbusCrc(), ModbusCrc().UsualOrder()),
                  EndsInCrc16(m.data(), m.size()));
    }
}

TEST(Checksum, FoundByNameOrAliasInAnyCase) {
    // Lookup ignores case. An alias may lead to a different family name: bcc finds XOR-8 and
    // CRC-16/CCITT finds KERMIT. The unknown list below shows that blanks, extra characters and
    // bare family names are not matched.
    const std::pair<const char*, const char*> names[] = {
        {"crc-16/modbus", "CRC-16/MODBUS"},
        {"Modbus", "CRC-16/MODBUS"},
        {"CRC-8", "CRC-8/SMBUS"},
        {"crc-8/maxim", "CRC-8/MAXIM-DOW"},
        {"CRC-16/CCITT-FALSE", "CRC-16/IBM-3740"},
        {"crc-16/autosar", "CRC-16/IBM-3740"},
        {"XMODEM", "CRC-16/XMODEM"},
        {"CRC-16/CCITT", "CRC-16/KERMIT"},
        {"crc-ccitt", "CRC-16/KERMIT"},
        {"CRC-16", "CRC-16/ARC"},
        {"crc-32", "CRC-32/ISO-HDLC"},
        {"CRC-32C", "CRC-32/ISCSI"},
        {"crc-32/castagnoli", "CRC-32/ISCSI"},
        {"bcc", "XOR-8"},
        {"lrc", "LRC"},
        {"Sum", "SUM-8"},
    };
    for (const auto& [asked, found] : names) {
        const Checksum* c = FindChecksum(asked);
        ASSERT_NE(c, nullptr) << asked;
        EXPECT_EQ(c->Name(), found) << asked;
    }
    for (const char* unknown : {"", "CRC", "CRC16", "CRC-16/MODBUS ", " crc-32", "CRC-16/MODBUSX", "CRC-32/", "crc-1"})
        EXPECT_EQ(FindChecksum(unknown), nullptr) << '"' << unknown << '"';

    // No name or alias is taken twice.
    std::set<std::string> seen;
    for (const Checksum& c : ChecksumCatalogue()) {
        std::vector<std::string> all = c.Aliases();
        all.push_back(c.Name());
        for (std::string name : all) {
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(seen.insert(name).second) << name;
        }
    }
}

// The README's Modbus request, and the check input under CRC-32 and XMODEM,
// in each checksum's usual order and the other one.
TEST(Checksum, GoesOnTheLineInItsUsualOrderOrTheOther) {
    struct Case {
        const char* name;
        Bytes message;
        ByteOrder usual;
        Bytes usualBytes;
        Bytes otherBytes;
    };
    // CRC-16/MODBUS over the six request bytes goes out low byte first, 84 0A. A one-byte checksum
    // reads the same in either order.
    const Case cases[] = {
        {"CRC-16/MODBUS", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, ByteOrder::LowFirst, {0x84, 0x0A}, {0x0A, 0x84}},
        {"CRC-16/XMODEM", kCheckInput, ByteOrder::HighFirst, {0x31, 0xC3}, {0xC3, 0x31}},
        {"CRC-16/CCITT-FALSE", kCheckInput, ByteOrder::HighFirst, {0x29, 0xB1}, {0xB1, 0x29}},
        {"CRC-16/DNP", kCheckInput, ByteOrder::LowFirst, {0x82, 0xEA}, {0xEA, 0x82}},
        {"CRC-32", kCheckInput, ByteOrder::LowFirst, {0x26, 0x39, 0xF4, 0xCB}, {0xCB, 0xF4, 0x39, 0x26}},
        {"LRC", kCheckInput, ByteOrder::LowFirst, {0x23}, {0x23}},
    };
    for (const Case& c : cases) {
        const Checksum& sum = *FindChecksum(c.name);
        EXPECT_EQ(sum.UsualOrder(), c.usual) << c.name;
        Bytes usual = c.message;
        AppendChecksum(usual, sum);
        EXPECT_EQ(Bytes(usual.begin() + static_cast<std::ptrdiff_t>(c.message.size()), usual.end()), c.usualBytes)
            << c.name;
        Bytes other = c.message;
        AppendChecksum(other, sum, Opposite(sum.UsualOrder()));
        EXPECT_EQ(Bytes(other.begin() + static_cast<std::ptrdiff_t>(c.message.size()), other.end()), c.otherBytes)
            << c.name;
        // ChecksumText gives the bytes in the requested order as upper-case hex pairs, so it must
        // equal HexDigits of the appended bytes.
        EXPECT_EQ(ChecksumText(sum, c.message.data(), c.message.size(), Opposite(sum.UsualOrder())),
                  HexDigits(c.otherBytes))
            << c.name;
    }
}

// Every entry in both orders: a message with its checksum appended verifies;
// any single flipped bit, the other order of a wider checksum, and a message
// too short to hold one do not.
TEST(Checksum, AppendedChecksumVerifiesAndDamageIsCaught) {
    const Bytes message = {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03};
    for (const Checksum& c : ChecksumCatalogue()) {
        for (ByteOrder order : {ByteOrder::LowFirst, ByteOrder::HighFirst}) {
            Bytes framed = message;
            AppendChecksum(framed, c, order);
            ASSERT_EQ(framed.size(), message.size() + c.Size()) << c.Name();
            EXPECT_TRUE(EndsInChecksum(framed.data(), framed.size(), c, order)) << c.Name();
            // A checksum whose bytes read the same backwards also verifies in the opposite order,
            // and every one-byte sum is such a checksum. Any other must fail there.
            const bool symmetric =
                std::equal(framed.end() - static_cast<std::ptrdiff_t>(c.Size()), framed.end(), framed.rbegin());
            EXPECT_EQ(EndsInChecksum(framed.data(), framed.size(), c, Opposite(order)), symmetric) << c.Name();
            // Every bit of message and checksum is flipped once. Each single-bit change must be
            // caught by every entry, the one-byte sums included.
            for (std::size_t bit = 0; bit < framed.size() * 8; ++bit) {
                Bytes damaged = framed;
                damaged[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
                EXPECT_FALSE(EndsInChecksum(damaged.data(), damaged.size(), c, order)) << c.Name() << " bit " << bit;
            }
            // Only a checksum, of nothing: not a message.
            Bytes bare;
            AppendChecksum(bare, c, order);
            EXPECT_FALSE(EndsInChecksum(bare.data(), bare.size(), c, order)) << c.Name();
            // A null pointer with a non-zero length must be refused, not read.
            EXPECT_FALSE(EndsInChecksum(nullptr, framed.size(), c, order)) << c.Name();
        }
    }
}

TEST(Checksum, ListShowsEveryEntryWithWidthCheckOrderAndAliases) {
    // Each line gives name, width, check value, byte order (- for one-byte entries, otherwise LE
    // or BE) and the aliases, comma-separated. A line with no aliases ends after the order. Lines
    // follow catalogue order.
    const std::vector<std::string> lines = testsupport::Lines(ChecksumListText());
    ASSERT_EQ(lines.size(), ChecksumCatalogue().size());
    EXPECT_EQ(lines[0], "CRC-8/SMBUS       8  0xF4        -   CRC-8");
    EXPECT_EQ(lines[2], "CRC-16/MODBUS    16  0x4B37      LE  MODBUS");
    EXPECT_EQ(lines[5],
              "CRC-16/XMODEM    16  0x31C3      BE  CRC-16/ACORN, CRC-16/LTE, CRC-16/V-41-MSB, XMODEM, ZMODEM");
    EXPECT_EQ(lines[7], "CRC-16/USB       16  0xB4C8      LE");
    EXPECT_EQ(lines[9], "CRC-32/ISO-HDLC  32  0xCBF43926  LE  CRC-32, CRC-32/ADCCP, CRC-32/V-42, CRC-32/XZ, PKZIP");
    EXPECT_EQ(lines[13], "LRC               8  0x23        -   LRC-8");
}

// A CRC's tables are built at its first use: threads that use a new one at
// once all get its values, and each sees the tables whole (ThreadSanitizer
// reports a build that is not published safely).
TEST(Checksum, TablesBuiltAtFirstUseServeThreadsThatStartAtOnce) {
    // A second checksum with CRC-32's model and check value, kept apart from the catalogue entry
    // so its tables are still unbuilt when the threads start.
    const ChecksumModel crc32{ChecksumKind::Crc, 32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0xFFFFFFFF};
    const Checksum fresh("CRC-32 again", {}, crc32, 0xCBF43926, ByteOrder::LowFirst);
    std::mt19937 random(7);
    const Bytes message = RandomBytes(random, 1000);
    const std::uint32_t expected = FindChecksum("CRC-32")->Compute(message.data(), message.size());

    constexpr int kThreads = 4;
    std::atomic<int> waiting{kThreads};
    std::vector<std::uint32_t> checks(kThreads);
    std::vector<std::uint32_t> values(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Each thread counts itself in and yields until all have, so the first Compute calls
            // overlap as closely as the scheduler allows.
            for (waiting.fetch_sub(1); waiting.load() > 0;) std::this_thread::yield();
            checks[i] = fresh.Compute(kCheckInput.data(), kCheckInput.size());
            values[i] = fresh.Compute(message.data(), message.size());
        });
    }
    // Joining before reading checks and values orders every thread's writes before the main
    // thread's reads.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(checks[i], 0xCBF43926U) << "thread " << i;
        EXPECT_EQ(values[i], expected) << "thread " << i;
    }
}

}  // namespace
}  // namespace msgtext
