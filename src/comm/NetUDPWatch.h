#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "comm/IComm.h"
#include "platform/net/Socket.h"

namespace Comm {

// Listens on one local UDP port and hands every datagram to the registered
// listeners. It sends only answers to a sender (SendTo), never frames. The socket exists only while at least one
// listener is registered and its bind succeeded.
class CNetUDPWatch : public IComm {
public:
    CNetUDPWatch();
    ~CNetUDPWatch() override;

    // Null: false. Moves the listener to the end of the list; binds the
    // listen port when not bound. The result is whether the channel is
    // bound; the listener stays registered when the bind fails.
    bool AddListener(ICommListener* listener) override;
    // Closes the socket when the last listener leaves.
    void RemoveListener(ICommListener* listener) override;
    bool Send(CommFrame frame) override;
    // The listen port from a decimal text (modulo 65536; no digits: the
    // system chooses). Takes effect at the next bind. Always true.
    bool Open(std::string portText) override;
    // The same from a typed port.
    bool OpenPort(std::uint16_t port) { return Open(std::to_string(port)); }
    bool Start() override;
    // When bound: closes the socket and forgets the listeners.
    bool Stop() override;

    bool Bound() const { return bound; }
    std::string_view LogName() const override { return "udp-listen"; }
    ChannelState State() const override { return bound ? ChannelState::Open : ChannelState::Closed; }
    // errno of the last failed bind (in use, not allowed...).
    int LastError() const override { return socket.LastError(); }
    std::uint16_t ListenPort() const { return listenPort; }
    // The port actually bound (differs from ListenPort when that is 0).
    std::uint16_t BoundPort() const { return socket.LocalPort(); }
    const std::vector<ICommListener*>& Listeners() const { return listeners; }

    // Valid only during a listener's OnReceive: who sent the datagram.
    const platform::Ipv4Endpoint& Sender() const { return sender; }
    // One datagram from the listen port to `to` (a responder answering its
    // sender). False while not bound, or when the stack refuses it.
    bool SendTo(std::span<const std::uint8_t> bytes, const platform::Ipv4Endpoint& to);

private:
    void Unbind();

    std::uint16_t listenPort = 0;
    bool bound = false;
    platform::Ipv4Endpoint sender;
    std::vector<ICommListener*> listeners;
    platform::UdpSocket socket;
};

}  // namespace Comm
