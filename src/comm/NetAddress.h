#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/Socket.h"

namespace Comm {

// The peer of the UDP and TCP channels, as the network address text names it.
struct NetAddress {
    std::string host;  // kept as written; sending needs dotted decimal
    std::uint16_t port = 0;
};

// Reads "host:port". Colons separate only non-empty pieces, so runs of colons
// and colons at either end are ignored; there must be exactly two pieces and
// the host must have four non-empty pieces between dots (their values are
// not checked). False, with `out` untouched, for any other text.
bool ParseNetAddress(std::string_view text, NetAddress& out);

// A port text read as atoi does (white space, sign, digits up to the first
// other character; no digit gives 0), reduced modulo 65536.
std::uint16_t ParsePortText(std::string_view text);

// How an entry names a datagram's sender: "ip:192.168.1.181 port:11000".
std::string SenderText(const platform::Ipv4Endpoint& sender);

}  // namespace Comm
