#include "msgtext/IpText.h"

#include <vector>

#include "msgtext/TextPieces.h"

namespace msgtext {

std::string IpToText(std::uint32_t value) {
    return std::to_string(value & 0xFF) + "." + std::to_string((value >> 8) & 0xFF) + "." +
        std::to_string((value >> 16) & 0xFF) + "." + std::to_string((value >> 24) & 0xFF);
}

std::string HostOrderIpText(std::uint32_t value) {
    return std::to_string((value >> 24) & 0xFF) + "." + std::to_string((value >> 16) & 0xFF) + "." +
        std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

bool TextToIp(std::string_view text, std::uint32_t& value) {
    std::vector<std::string> pieces;
    SplitText(text, ".", pieces);
    if (pieces.size() != 4) return false;
    std::uint32_t result = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto byte = static_cast<std::uint32_t>(TextToInt(pieces[k])) & 0xFFU;
        result |= byte << (8 * k);
    }
    value = result;
    return true;
}

}  // namespace msgtext
