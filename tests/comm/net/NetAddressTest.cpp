/*
 * Checks how the network address text "host:port" is parsed, and how the UDP and TCP channels
 * apply that parse when opened. One table of texts drives both checks: the parse is tested against
 * every row, and the channel check reuses only the refused rows. A refused text must change
 * nothing, either in the output struct or in a channel's peer.
 */
#include "comm/NetAddress.h"

#include <gtest/gtest.h>

#include <string>

#include "comm/NetTCP.h"
#include "comm/NetUDP.h"
#include "support/NetPeers.h"

namespace {

// One row of the table: the text, whether the parse takes it, and the host and port it must
// produce when taken. Ports wrap: 70000 becomes 70000 - 65536 = 4464, and -1 becomes 65535.
struct AddressCase {
    const char* text;
    bool accepted;
    const char* host;
    std::uint16_t port;
};

// The main window builds "a.b.c.d:port"; the parse is deliberately loose
// about everything else.
const AddressCase kAddressCases[] = {
    {"192.168.1.181:11000", true, "192.168.1.181", 11000},
    {"192.168.1.181::11000", true, "192.168.1.181", 11000},
    {":192.168.1.181:11000:", true, "192.168.1.181", 11000},
    {"127.0.0.1:70000", true, "127.0.0.1", 4464},
    {"127.0.0.1:65536", true, "127.0.0.1", 0},
    {"127.0.0.1:-1", true, "127.0.0.1", 65535},
    {"127.0.0.1:x", true, "127.0.0.1", 0},
    {"127.0.0.1: 8080tail", true, "127.0.0.1", 8080},
    {"127.0.0.1:99999999999", true, "127.0.0.1", static_cast<std::uint16_t>(99999999999LL % 4294967296LL % 65536)},
    {"1..2.3.4:80", true, "1..2.3.4", 80},
    {"a.b.c.d:80", true, "a.b.c.d", 80},
    {"192.168.1.181", false, "", 0},
    {"1.2.3.4.5:80", false, "", 0},
    {"1.2.3:80", false, "", 0},
    {"1.2.3.4:80:90", false, "", 0},
    {"", false, "", 0},
    {":::", false, "", 0},
};

TEST(NetAddressTest, ParsesTheNetworkAddressText) {
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(c.text);
        // Filled in beforehand so a refused text can be shown to leave the output as it was.
        Comm::NetAddress out{"untouched", 7};
        EXPECT_EQ(Comm::ParseNetAddress(c.text, out), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(out.host, c.host);
            EXPECT_EQ(out.port, c.port);
        } else {
            EXPECT_EQ(out.host, "untouched");
            EXPECT_EQ(out.port, 7);
        }
    }
}

// Both request/reply channels keep their old peer when a text is refused,
// accept their stored text again without parsing, and parse it again after Stop.
template <typename Channel>
void CheckOpenRules() {
    nettest::WindowThread windowThread;
    Channel channel;
    // A new channel's stored text is empty, so an empty text matches it and is accepted without
    // parsing.
    EXPECT_TRUE(channel.Open(""));  // equal to the (empty) stored text
    ASSERT_TRUE(channel.Open("10.0.0.1:5000"));
    EXPECT_EQ(channel.GetAddress(), "10.0.0.1:5000");
    for (const AddressCase& c : kAddressCases) {
        if (c.accepted) continue;
        SCOPED_TRACE(c.text);
        // Each refused text leaves the address, host and port from the last accepted Open.
        EXPECT_FALSE(channel.Open(c.text));
        EXPECT_EQ(channel.GetAddress(), "10.0.0.1:5000");
        EXPECT_EQ(channel.PeerHost(), "10.0.0.1");
        EXPECT_EQ(channel.PeerPort(), 5000);
    }
    EXPECT_TRUE(channel.Open("10.0.0.1:5000"));
    // Stop clears the stored text, so the next Open parses afresh.
    EXPECT_TRUE(channel.Stop());
    EXPECT_EQ(channel.GetAddress(), "");
    // Exercises both the double colon and the wrap: 70000 gives port 4464.
    EXPECT_TRUE(channel.Open("10.0.0.2::70000"));
    EXPECT_EQ(channel.PeerHost(), "10.0.0.2");
    EXPECT_EQ(channel.PeerPort(), 4464);
    EXPECT_EQ(channel.GetAddress(), "10.0.0.2::70000");
    EXPECT_TRUE(channel.Start());
}

// The same rules run against both channel types.
TEST(NetAddressTest, UdpChannelOpenRules) { CheckOpenRules<Comm::CNetUDP>(); }
TEST(NetAddressTest, TcpChannelOpenRules) { CheckOpenRules<Comm::CNetTCP>(); }

}  // namespace
