// Every catalogue checksum of arbitrary bytes against a bit-at-a-time reading
// of its parameters, and the append/verify round trip in both byte orders.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "msgtext/Checksum.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::uint32_t ReflectBits(std::uint32_t value, int width) {
    std::uint32_t reflected = 0;
    for (int bit = 0; bit < width; ++bit) reflected |= ((value >> bit) & 1U) << (width - 1 - bit);
    return reflected;
}

// The Rocksoft model as written: one bit of the message at a time, highest
// power first, no tables.
std::uint32_t Reference(const msgtext::ChecksumModel& m, const std::uint8_t* data, std::size_t size) {
    const std::uint32_t mask = m.width == 32 ? 0xFFFFFFFFU : (1U << m.width) - 1;
    std::uint32_t value = m.init & mask;
    for (std::size_t i = 0; i < size; ++i) {
        switch (m.kind) {
            case msgtext::ChecksumKind::Sum: value = (value + data[i]) & mask; break;
            case msgtext::ChecksumKind::Xor: value ^= data[i]; break;
            case msgtext::ChecksumKind::Crc: {
                const std::uint32_t in = m.refIn ? ReflectBits(data[i], 8) : data[i];
                for (int bit = 7; bit >= 0; --bit) {
                    const bool feedback = ((value >> (m.width - 1)) & 1U) != ((in >> bit) & 1U);
                    value = (value << 1) & mask;
                    if (feedback) value ^= m.poly & mask;
                }
                break;
            }
        }
    }
    if (m.kind == msgtext::ChecksumKind::Crc && m.refOut) value = ReflectBits(value, m.width);
    if (m.kind != msgtext::ChecksumKind::Crc && m.negate) value = (0U - value) & mask;
    return (value ^ m.xorOut) & mask;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Past a few of the eight-byte steps, a longer message only slows the bit-wise reference.
    size = std::min<std::size_t>(size, 256);
    for (const msgtext::Checksum& c : msgtext::ChecksumCatalogue()) {
        Check(c.Compute(data, size) == Reference(c.Model(), data, size));
        if (size == 0) continue;
        for (msgtext::ByteOrder order : {msgtext::ByteOrder::LowFirst, msgtext::ByteOrder::HighFirst}) {
            std::vector<std::uint8_t> framed(data, data + size);
            msgtext::AppendChecksum(framed, c, order);
            Check(framed.size() == size + c.Size());
            Check(msgtext::EndsInChecksum(framed.data(), framed.size(), c, order));
        }
    }
    return 0;
}
