#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comm/IComm.h"
#include "platform/net/Socket.h"

namespace Comm {

// Listens on one local UDP port and hands every datagram to the registered
// listeners. It sends nothing. The socket exists only while at least one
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

private:
    void Unbind();

    std::uint16_t listenPort = 0;
    bool bound = false;
    std::vector<ICommListener*> listeners;
    platform::UdpSocket socket;
};

}  // namespace Comm
