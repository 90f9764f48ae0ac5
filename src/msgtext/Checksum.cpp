/*
 * Computes the checksums of a fixed catalogue and puts their values on the line. A table of
 * entries is turned once into shared, read-only Checksum objects, and name or alias lookups walk
 * that list. Sums and XORs run a plain loop. A CRC first gets eight 256-entry tables, built lazily
 * on first use behind an atomic pointer and one mutex, then reads eight bytes per step and
 * finishes the rest one byte at a time. Free helpers order a value's bytes, append it to a
 * message, write it as hex, check a trailing checksum, and list the catalogue as aligned text.
 */
#include "msgtext/Checksum.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace msgtext {

namespace {

// The width >= 32 case avoids shifting 1 by 32, which C++ leaves undefined; width 16 gives 0xFFFF.
std::uint32_t WidthMask(int width) { return width >= 32 ? 0xFFFFFFFFU : (std::uint32_t{1} << width) - 1; }

// The low `width` bits of `value` in the opposite order.
std::uint32_t Reflect(std::uint32_t value, int width) {
    // Bits above `width` are dropped. With value 0b0001 and width 4, bit 0 enters first and is
    // shifted up three times, giving 0b1000.
    std::uint32_t reflected = 0;
    for (int bit = 0; bit < width; ++bit) {
        reflected = reflected << 1 | (value & 1U);
        value >>= 1;
    }
    return reflected;
}

// Folds four message bytes into a reflected register, whose oldest byte sits at the bottom. p must
// have four readable bytes, as must BigEndian32's.
std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

struct Entry {
    const char* name;
    std::vector<std::string> aliases;
    ChecksumModel model;
    std::uint32_t check;
    ByteOrder usualOrder;
};

constexpr ChecksumModel Crc(int width, std::uint32_t poly, std::uint32_t init, bool reflected, std::uint32_t xorOut) {
    return {ChecksumKind::Crc, width, poly, init, reflected, reflected, xorOut, false};
}

// Names, parameters and check values as the public CRC catalogue has them.
// Byte order on the line: a reflected CRC is read low bit first, and the
// protocols that use one send its low byte first (Modbus RTU, DNP3's link
// layer, USB, HDLC and Bluetooth for KERMIT, LHA for ARC, Ethernet and zip
// for CRC-32, iSCSI and SCTP for CRC-32C); the unreflected ones go high byte
// first (XMODEM, the floppy and AUTOSAR users of IBM-3740).
const std::vector<Entry>& Entries() {
    // A function-local static, so it is built on the first call, and the language makes that
    // initialisation thread-safe.
    static const std::vector<Entry> entries = {
        {"CRC-8/SMBUS", {"CRC-8"}, Crc(8, 0x07, 0x00, false, 0x00), 0xF4, ByteOrder::LowFirst},
        {"CRC-8/MAXIM-DOW", {"CRC-8/MAXIM", "DOW-CRC"}, Crc(8, 0x31, 0x00, true, 0x00), 0xA1, ByteOrder::LowFirst},
        {"CRC-16/MODBUS", {"MODBUS"}, Crc(16, 0x8005, 0xFFFF, true, 0x0000), 0x4B37, ByteOrder::LowFirst},
        {"CRC-16/ARC",
         {"ARC", "CRC-16", "CRC-16/LHA", "CRC-IBM"},
         Crc(16, 0x8005, 0x0000, true, 0x0000),
         0xBB3D,
         ByteOrder::LowFirst},
        {"CRC-16/IBM-3740",
         {"CRC-16/AUTOSAR", "CRC-16/CCITT-FALSE"},
         Crc(16, 0x1021, 0xFFFF, false, 0x0000),
         0x29B1,
         ByteOrder::HighFirst},
        {"CRC-16/XMODEM",
         {"CRC-16/ACORN", "CRC-16/LTE", "CRC-16/V-41-MSB", "XMODEM", "ZMODEM"},
         Crc(16, 0x1021, 0x0000, false, 0x0000),
         0x31C3,
         ByteOrder::HighFirst},
        // The public catalogue gives "CRC-16/CCITT" to this one, not to
        // IBM-3740 (CCITT-FALSE), which some device manuals mean by it.
        {"CRC-16/KERMIT",
         {"CRC-16/BLUETOOTH", "CRC-16/CCITT", "CRC-16/CCITT-TRUE", "CRC-16/V-41-LSB", "CRC-CCITT", "KERMIT"},
         Crc(16, 0x1021, 0x0000, true, 0x0000),
         0x2189,
         ByteOrder::LowFirst},
        {"CRC-16/USB", {}, Crc(16, 0x8005, 0xFFFF, true, 0xFFFF), 0xB4C8, ByteOrder::LowFirst},
        {"CRC-16/DNP", {}, Crc(16, 0x3D65, 0x0000, true, 0xFFFF), 0xEA82, ByteOrder::LowFirst},
        {"CRC-32/ISO-HDLC",
         {"CRC-32", "CRC-32/ADCCP", "CRC-32/V-42", "CRC-32/XZ", "PKZIP"},
         Crc(32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF),
         0xCBF43926,
         ByteOrder::LowFirst},
        {"CRC-32/ISCSI",
         {"CRC-32/BASE91-C", "CRC-32/CASTAGNOLI", "CRC-32/INTERLAKEN", "CRC-32C"},
         Crc(32, 0x1EDC6F41, 0xFFFFFFFF, true, 0xFFFFFFFF),
         0xE3069283,
         ByteOrder::LowFirst},
        {"SUM-8", {"SUM"}, {ChecksumKind::Sum, 8}, 0xDD, ByteOrder::LowFirst},
        {"XOR-8", {"XOR", "BCC"}, {ChecksumKind::Xor, 8}, 0x31, ByteOrder::LowFirst},
        // Modbus ASCII's: the two's complement of the bytes' sum.
        {"LRC", {"LRC-8"}, {.kind = ChecksumKind::Sum, .width = 8, .negate = true}, 0x23, ByteOrder::LowFirst},
    };
    return entries;
}

const std::vector<Checksum>& Catalogue() {
    // Built once from Entries in the same order. The vector is never changed afterwards, so the
    // pointers FindChecksum returns stay valid for the program's life.
    static const std::vector<Checksum> catalogue = [] {
        std::vector<Checksum> all;
        for (const Entry& e : Entries()) all.emplace_back(e.name, e.aliases, e.model, e.check, e.usualOrder);
        return all;
    }();
    return catalogue;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    // Only ASCII A-Z are lowered. Any other byte, including UTF-8, must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// Published once whole: a reader that sees the pointer sees every entry.
struct Checksum::LazyTables {
    // Owns the tables through the atomic raw pointer, which the destructor frees. Because Checksum
    // holds this by unique_ptr, moving a Checksum carries any built tables along.
    std::atomic<const CrcTables*> built{nullptr};
    ~LazyTables() { delete built.load(std::memory_order_acquire); }
};

Checksum::Checksum(std::string entryName, std::vector<std::string> otherNames, const ChecksumModel& parameters,
                   std::uint32_t checkValue, ByteOrder order)
    : name(std::move(entryName)), aliases(std::move(otherNames)), model(parameters), check(checkValue),
      usualOrder(order) {
    // For example, a width of 0 or 40 becomes 32, with mask 0xFFFFFFFF.
    if (model.width < 1 || model.width > 32) model.width = 32;
    mask = WidthMask(model.width);
    // Only a CRC gets this. Tables() dereferences it unchecked, so only ComputeCrc may call
    // Tables().
    if (model.kind == ChecksumKind::Crc) tables = std::make_unique<LazyTables>();
}

Checksum::Checksum(Checksum&&) noexcept = default;
Checksum& Checksum::operator=(Checksum&&) noexcept = default;
Checksum::~Checksum() = default;

const Checksum::CrcTables& Checksum::Tables() const {
    // The fast path needs no lock once the tables are published.
    if (const CrcTables* ready = tables->built.load(std::memory_order_acquire)) return *ready;
    // Building is rare (once per CRC in use) and brief: one lock serves all.
    static std::mutex building;
    const std::lock_guard<std::mutex> lock(building);
    // Checked again under the lock, so that two threads that both missed above do not both build.
    if (const CrcTables* ready = tables->built.load(std::memory_order_acquire)) return *ready;

    // A reflected register shifts right and keeps its `width` bits at the
    // bottom; an unreflected one shifts left with them moved to the top. Either
    // way the bits beyond the register hold the next input bytes, so one pair
    // of loops serves every width.
    auto t = std::make_unique<CrcTables>();
    const int width = model.width;
    // The reflected form is used for refIn; otherwise the polynomial is moved to the register's
    // top bits. For example, MODBUS's 0x8005 reflected over 16 bits is 0xA001, and XMODEM's 0x1021
    // becomes 0x10210000.
    const std::uint32_t poly = model.refIn ? Reflect(model.poly, width) : (model.poly & mask) << (32 - width);
    for (std::uint32_t i = 0; i < 256; ++i) {
        // The byte enters at the register's input end: the low bits when reflected, the top byte
        // when not.
        std::uint32_t r = model.refIn ? i : i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            if (model.refIn)
                r = (r & 1U) != 0 ? (r >> 1) ^ poly : r >> 1;
            else
                r = (r & 0x80000000U) != 0 ? (r << 1) ^ poly : r << 1;
        }
        (*t)[0][i] = r;
    }
    // Each table advances the previous one by one zero byte. The entry is shifted a byte, and the
    // byte shifted out is corrected through t[0], which gives the header's "byte i followed by k
    // zero bytes".
    for (std::size_t k = 1; k < t->size(); ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t r = (*t)[k - 1][i];
            (*t)[k][i] = model.refIn ? (r >> 8) ^ (*t)[0][r & 0xFFU] : (r << 8) ^ (*t)[0][r >> 24];
        }
    }
    // The release store publishes the fully written tables, paired with the acquire loads above.
    // Ownership passes to LazyTables, which deletes them.
    tables->built.store(t.get(), std::memory_order_release);
    return *t.release();
}

std::uint32_t Checksum::Compute(const std::uint8_t* data, std::size_t length) const {
    // Null data is taken as no bytes, so the result is just init carried through the final steps.
    if (data == nullptr) length = 0;
    std::uint32_t value = model.init;
    switch (model.kind) {
        case ChecksumKind::Crc: return ComputeCrc(data, length);
        case ChecksumKind::Sum:
            // Bytes are added in 32 bits and cut to the width at the end. SUM-8 over "123456789"
            // sums 0x31..0x39 to 477 (0x1DD), which masks to the check value 0xDD.
            for (std::size_t i = 0; i < length; ++i) value += data[i];
            break;
        case ChecksumKind::Xor:
            for (std::size_t i = 0; i < length; ++i) value ^= data[i];
            break;
    }
    // For the LRC, 0 - 477 masked to 8 bits is 0x100 - 0xDD = 0x23, the catalogue's check value.
    if (model.negate) value = 0U - value;
    return (value ^ model.xorOut) & mask;
}

std::uint32_t Checksum::ComputeCrc(const std::uint8_t* data, std::size_t length) const {
    const int width = model.width;
    const CrcTables& t = Tables();
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + length;
    std::uint32_t r;
    if (model.refIn) {
        r = Reflect(model.init, width);
        // In an eight-byte step, the first four bytes are XORed into the register. The register's
        // lowest byte is the oldest, followed by seven more bytes, so it uses t[7], and so on.
        // p[4..7] never overlap a register of at most 32 bits, so they are looked up directly.
        for (; end - p >= 8; p += 8) {
            r ^= LittleEndian32(p);
            r = t[7][r & 0xFFU] ^ t[6][(r >> 8) & 0xFFU] ^ t[5][(r >> 16) & 0xFFU] ^ t[4][r >> 24] ^ t[3][p[4]] ^
                t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        }
        // The remaining fewer than eight bytes, one per step.
        for (; p != end; ++p) r = (r >> 8) ^ t[0][(r ^ *p) & 0xFFU];
        // Only a model whose refIn and refOut differ reflects back here. Every catalogue entry has
        // them equal.
        if (!model.refOut) r = Reflect(r, width);
    } else {
        // The register is kept in the top `width` bits so that widths under 32 use the same loops.
        // For example, width 8 with init 0xFF starts as 0xFF000000.
        r = (model.init & mask) << (32 - width);
        for (; end - p >= 8; p += 8) {
            r ^= BigEndian32(p);
            r = t[7][r >> 24] ^ t[6][(r >> 16) & 0xFFU] ^ t[5][(r >> 8) & 0xFFU] ^ t[4][r & 0xFFU] ^ t[3][p[4]] ^
                t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        }
        for (; p != end; ++p) r = (r << 8) ^ t[0][(r >> 24) ^ *p];
        // Brings the `width` bits back down to the bottom before xorOut.
        r >>= 32 - width;
        if (model.refOut) r = Reflect(r, width);
    }
    return (r ^ model.xorOut) & mask;
}

std::span<const Checksum> ChecksumCatalogue() { return Catalogue(); }

const Checksum* FindChecksum(std::string_view name) {
    for (const Checksum& c : Catalogue()) {
        // The first match in catalogue order wins, checking an entry's name before its aliases.
        if (SameNameIgnoringCase(c.Name(), name)) return &c;
        for (const std::string& alias : c.Aliases()) {
            if (SameNameIgnoringCase(alias, name)) return &c;
        }
    }
    return nullptr;
}

const Checksum& ModbusCrc() {
    // Looked up once. The name is in Entries, so the dereference finds an entry.
    static const Checksum& modbus = *FindChecksum("CRC-16/MODBUS");
    return modbus;
}

std::size_t WireBytes(const Checksum& checksum, std::uint32_t value, ByteOrder order, std::uint8_t* out) {
    const std::size_t size = checksum.Size();
    for (std::size_t i = 0; i < size; ++i) {
        // For example, 0x4B37 in two bytes becomes {0x37, 0x4B} LowFirst and {0x4B, 0x37}
        // HighFirst.
        const std::size_t shift = 8 * (order == ByteOrder::LowFirst ? i : size - 1 - i);
        out[i] = static_cast<std::uint8_t>(value >> shift);
    }
    return size;
}

void AppendChecksum(std::vector<std::uint8_t>& message, const Checksum& checksum, ByteOrder order) {
    // Four bytes suffice, because the constructor caps the width at 32 bits, so Size() is at most
    // 4.
    std::uint8_t bytes[4];
    const std::size_t size = WireBytes(checksum, checksum.Compute(message.data(), message.size()), order, bytes);
    message.insert(message.end(), bytes, bytes + size);
}

void AppendChecksum(std::vector<std::uint8_t>& message, const Checksum& checksum) {
    AppendChecksum(message, checksum, checksum.UsualOrder());
}

std::string ChecksumText(const Checksum& checksum, const std::uint8_t* data, std::size_t length, ByteOrder order) {
    std::uint8_t bytes[4];
    const std::size_t size = WireBytes(checksum, checksum.Compute(data, length), order, bytes);
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        char pair[3];
        // Precision 2 gives at least two upper-case hex digits, and pair holds both plus the
        // terminator.
        std::snprintf(pair, sizeof pair, "%.2X", bytes[i]);
        text += pair;
    }
    return text;
}

bool EndsInChecksum(const std::uint8_t* data, std::size_t length, const Checksum& checksum, ByteOrder order) {
    const std::size_t size = checksum.Size();
    // The length must exceed the checksum size, so at least one message byte precedes it.
    if (data == nullptr || length <= size) return false;
    std::uint8_t expected[4];
    WireBytes(checksum, checksum.Compute(data, length - size), order, expected);
    return std::equal(expected, expected + size, data + length - size);
}

ReplyCrc CheckReplyChecksum(const std::uint8_t* frame, std::size_t frameLength, const std::uint8_t* reply,
                            std::size_t replyLength, const Checksum& checksum, ByteOrder order) {
    // A reply is judged only when the sent frame itself ends in a valid checksum; a reply no
    // longer than the checksum is not checked.
    if (replyLength <= checksum.Size() || !EndsInChecksum(frame, frameLength, checksum, order)) {
        return ReplyCrc::NotChecked;
    }
    return EndsInChecksum(reply, replyLength, checksum, order) ? ReplyCrc::Good : ReplyCrc::Bad;
}

std::string ChecksumListText() {
    std::size_t nameWidth = 0;
    for (const Checksum& c : Catalogue()) nameWidth = std::max(nameWidth, c.Name().size());
    std::string text;
    for (const Checksum& c : Catalogue()) {
        char check[16];
        // Two hex digits per byte, for example "0xCBF43926" for CRC-32 and "0xDD" for SUM-8.
        std::snprintf(check, sizeof check, "0x%0*X", static_cast<int>(c.Size() * 2), c.Check());
        // A one-byte checksum has no byte order, so it shows "-".
        const char* order = c.Size() == 1 ? "-" : c.UsualOrder() == ByteOrder::LowFirst ? "LE" : "BE";
        std::string aliases;
        for (const std::string& alias : c.Aliases()) aliases += (aliases.empty() ? "" : ", ") + alias;
        char line[160];
        std::snprintf(line, sizeof line, "%-*s  %2d  %-10s  %-2s", static_cast<int>(nameWidth), c.Name().c_str(),
                      c.Width(), check, order);
        std::string row = line;
        // A row without aliases loses the padding left after the order column.
        if (aliases.empty())
            row.erase(row.find_last_not_of(' ') + 1);
        else
            row += "  " + aliases;
        text += row + "\n";
    }
    return text;
}

}  // namespace msgtext
