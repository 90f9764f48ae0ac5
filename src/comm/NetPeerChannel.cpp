/*
 * Turns the network address text into the peer host and port that the UDP and TCP channels use;
 * the stored text decides whether Open parses at all.
 */
#include "comm/NetPeerChannel.h"

#include "comm/NetAddress.h"
#include "msgtext/IpText.h"

namespace Comm {

bool NetPeerChannel::Open(std::string address) {
    if (address == addressText) return true;
    NetAddress parsed;
    if (!ParseNetAddress(address, parsed)) return false;
    peerHost = std::move(parsed.host);
    peerPort = parsed.port;
    SetAddress(std::move(address));
    return true;
}

bool NetPeerChannel::OpenPeer(std::uint32_t ip, std::uint16_t port) {
    // Goes through Open's parsing, so a typed peer is stored and compared exactly as the same
    // address written as text would be.
    return Open(msgtext::HostOrderIpText(ip) + ":" + std::to_string(port));
}

bool NetPeerChannel::Start() { return true; }

bool NetPeerChannel::Stop() {
    addressText.clear();
    return true;
}

}  // namespace Comm
