#pragma once

#include <cstdint>
#include <string>

#include "comm/NetPeerChannel.h"
#include "platform/Socket.h"

namespace Comm {

// Request/reply over a TCP client connection. The connection is made when
// the first listener registers and closed when the last one leaves; while
// it is down, frames wait in the queue. Each read of at most 8192 bytes is
// one receipt and answers the frame in flight. A lost connection is made
// again while listeners remain: the first time at once, then spaced out.
class CNetTCP : public NetPeerChannel {
public:
    CNetTCP();
    ~CNetTCP() override;

    // Null: false. Moves the listener to the end; connects (and waits for
    // the outcome) when it is now the only one and the channel is not
    // connected. The result is whether the channel is connected.
    bool AddListener(ICommListener* listener) override;
    // Closes the connection when no listener is left.
    void RemoveListener(ICommListener* listener) override;
    // Open parses host:port like the UDP channel; it never connects or
    // disconnects.

    bool Connected() const { return connected; }
    // errno of the last failed connect or write (refused, unreachable...).
    int LastError() const { return socket.LastError(); }
    // Local port of the current socket (0 when it has none).
    std::uint16_t LocalPort() const { return socket.LocalPort(); }

protected:
    bool CanTransmit() const override { return connected; }
    void Transmit(const OwnedFrame& frame) override;

private:
    // The delayed reconnect; a timer of its own beside the reply time-out.
    class RetryTimer final : public Timer::ITimerListener {
    public:
        explicit RetryTimer(CNetTCP& o) : owner(o) { }
        ~RetryTimer() = default;
        RetryTimer(const RetryTimer&) = delete;
        RetryTimer& operator=(const RetryTimer&) = delete;
        void OnTimer(int timerId) override;

    private:
        CNetTCP& owner;
    };

    // Every attempt uses a socket that no earlier attempt has used.
    void Connect();
    // The peer closed or reset the connection, or a write gave up.
    void ConnectionLost();

    bool connected = false;
    platform::TcpSocket socket;
    RetryTimer retryTimer;
    int retryDelayMs = 0;  // 0: the next reconnect goes at once
    std::int64_t connectedAtMs = 0;
};

}  // namespace Comm
