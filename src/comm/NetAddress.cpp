#include "comm/NetAddress.h"

#include <vector>

#include "msgtext/IpText.h"
#include "msgtext/TextPieces.h"

namespace Comm {

bool ParseNetAddress(std::string_view text, NetAddress& out) {
    std::vector<std::string> pieces;
    msgtext::SplitText(text, ":", pieces);
    if (pieces.size() != 2) return false;
    std::uint32_t unused = 0;
    if (!msgtext::TextToIp(pieces[0], unused)) return false;
    out.host = std::move(pieces[0]);
    out.port = ParsePortText(pieces[1]);
    return true;
}

std::uint16_t ParsePortText(std::string_view text) {
    // The conversion wraps at 32 bits; the low 16 bits are the value modulo
    // 65536 for negative numbers too.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(msgtext::TextToInt(text)) & 0xFFFFu);
}

std::string SenderText(const platform::Ipv4Endpoint& sender) {
    return "ip:" + sender.AddressText() + " port:" + std::to_string(sender.port);
}

}  // namespace Comm
