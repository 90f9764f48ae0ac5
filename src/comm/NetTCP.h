#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "comm/NetPeerChannel.h"
#include "framing/FrameCutter.h"
#include "platform/net/Socket.h"

namespace Comm {

// Request/reply over a TCP client connection. The connection is made when
// the first listener registers and closed when the last one leaves; while it
// is down, Send refuses frames, unless the connection is being made again:
// frames then wait (their time-outs running). Each read of at most 8192 bytes
// is one receipt and answers the frame in flight. A lost connection is made
// again while listeners remain, without waiting for the outcome: the first
// time at once, then spaced out.
// A frame is written as the socket drains, never holding the window up; one
// that ends before all of it has left (its time-out, or a cancel) takes the
// connection with it, since the rest would run into the next frame: the
// connection is dropped and made again as after a peer's close.
//
// With the Modbus TCP option, a frame given to Send is a unit and a PDU: the
// channel puts the MBAP header in front, with a transaction id that counts
// up, and that whole frame is what leaves and what the listeners are told
// was sent. What arrives is cut into frames by the header's length, however
// the reads fall; a frame answers the one in flight only when it carries its
// transaction id, and is traffic otherwise. Bytes that break the header's
// rules are traffic at once, and the next read starts afresh.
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
    std::string_view LogName() const override { return "tcp"; }
    // Lost while a lost connection is being made again.
    ChannelState State() const override;
    // errno of the last failed connect or write (refused, unreachable...).
    int LastError() const override { return socket.LastError(); }
    // Local port of the current socket (0 when it has none).
    std::uint16_t LocalPort() const { return socket.LocalPort(); }

    // Turning it on starts the transaction ids at 1 again; bytes held
    // towards a frame are given on as they are when it is turned off.
    void SetModbusTcp(bool on);
    bool ModbusTcp() const { return mbapCutter.has_value(); }
    // The transaction id the next frame given to Send gets.
    std::uint16_t NextTransactionId() const { return nextTransactionId; }
    // Modbus TCP: a frame of no function code, or one longer than a Modbus
    // TCP frame can be, is refused (false, nothing queued).
    bool Send(CommFrame frame) override;

protected:
    bool CanTransmit() const override { return connected; }
    bool CanQueue() const override { return connected || reconnecting; }
    void Transmit(const OwnedFrame& frame) override;
    void AbandonTransmit() override;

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
    void FreshSocket();
    // The user's: waits for the outcome.
    void Connect();
    // After a lost connection: the outcome comes later (ConnectedAgain).
    void ConnectAgain();
    void ConnectedAgain(bool up);
    // Waiting frames leave now.
    void ConnectionUp();
    // The peer closed or reset the connection, or a write was abandoned.
    void ConnectionLost();
    void TellStateChanged();
    // What a read brought: as it is, or cut into Modbus TCP frames.
    void Received(const std::uint8_t* data, std::int32_t length);
    // The bytes held towards a Modbus TCP frame go on as traffic.
    void FlushHeldBytes();
    void DeliverCut(const std::vector<framing::CutFrame>& frames);

    bool connected = false;
    bool reconnecting = false;  // the connection is being made again
    platform::TcpSocket socket;
    RetryTimer retryTimer;
    int retryDelayMs = 0;  // 0: the next reconnect goes at once
    std::int64_t connectedAtMs = 0;
    // Set while the Modbus TCP option is on.
    std::optional<framing::FrameCutter> mbapCutter;
    std::uint16_t nextTransactionId = 1;
};

}  // namespace Comm
