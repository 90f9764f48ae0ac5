#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// IPv4 sockets for the network channels. Every call and every notification
// runs on the GUI thread. The sockets never block the thread outright: a
// TCP write hands the stack what it takes and keeps the rest, written as the
// socket drains. Where a call must wait for its outcome (a TCP connect, a
// datagram that the stack cannot take at once) it runs a nested event loop
// that excludes user input, so the window keeps painting and other sockets
// and timers keep reporting, but no click is taken until the outcome is
// known. The socket's own notifications are held back during such a wait
// and come afterwards.
//
// A handler may close, reopen or destroy its socket; the socket stops
// reporting at once and never touches released state afterwards.

// The largest stream read handed to a handler.
inline constexpr std::size_t kReceiveBufferSize = 8192;

// The largest UDP payload over IPv4 (65535 less the IP and UDP headers):
// every datagram is read whole.
inline constexpr std::size_t kMaxDatagramSize = 65507;

// An IPv4 address and port, as a datagram is sent to or comes from.
struct Ipv4Endpoint {
    std::uint32_t address = 0;  // network byte order
    std::uint16_t port = 0;

    bool operator==(const Ipv4Endpoint&) const = default;
    // The address in dotted decimal.
    std::string AddressText() const;
};

// The endpoint of a dotted decimal address and a port; empty for any other text.
std::optional<Ipv4Endpoint> DottedEndpoint(const std::string& host, std::uint16_t port);

class UdpSocket {
public:
    // One datagram: its bytes (valid only during the call) and its sender.
    using DatagramHandler =
        std::function<void(const std::uint8_t* data, std::int32_t length, const Ipv4Endpoint& sender)>;

    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    void SetHandler(DatagramHandler handler);

    // Creates the socket bound to any local address and `port` (0: the
    // system chooses). When the bind fails nothing stays open; false.
    bool Open(std::uint16_t port);
    void Close();
    bool IsOpen() const;
    // The bound local port, 0 while closed.
    std::uint16_t LocalPort() const;
    // errno of the last failed Open or SendTo.
    int LastError() const;

    // Hands one datagram to the network stack; waits (nested loop) while the
    // stack's buffer is full. False when the stack refuses it.
    bool SendTo(const std::uint8_t* data, std::size_t length, const Ipv4Endpoint& to);

    // Datagrams read per notification at most, so that a flood on one socket
    // cannot starve the rest of the loop.
    static constexpr int kMaxReadsPerNotification = 64;

private:
    struct Impl;
    std::shared_ptr<Impl> impl;
};

class TcpSocket {
public:
    // One read of at most kReceiveBufferSize bytes (valid only during the call).
    using DataHandler = std::function<void(const std::uint8_t* data, std::int32_t length)>;
    // The peer closed or reset the connection, or a write failed. The socket
    // is closed already.
    using CloseHandler = std::function<void()>;
    // The last byte that Write kept has been handed to the stack.
    using WrittenHandler = std::function<void()>;

    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    void SetHandlers(DataHandler onData, CloseHandler onClose, WrittenHandler onWritten = {});

    // Creates a fresh stream socket bound to any local address and a port
    // that the system chooses; an open socket is closed first.
    bool Open();
    // Also abandons a write under way: the bytes not yet taken are dropped.
    void Close();
    bool IsOpen() const;
    // Whether this socket has already served a connection attempt.
    bool Attempted() const;
    bool IsConnected() const;
    std::uint16_t LocalPort() const;
    int LastError() const;

    // Connects and waits (nested loop) until the connection is up or has
    // failed. The host must be dotted decimal: names are not looked up, since
    // a lookup would block the GUI thread. An unanswered attempt ends
    // after three SYN retries (15 to 20 s).
    bool Connect(const std::string& host, std::uint16_t port);
    enum class ConnectStart { Connected, Pending, Failed };
    // Connects without waiting. Pending: `onOutcome` runs once the attempt
    // has its outcome (true: connected), unless the socket is closed first.
    ConnectStart StartConnect(const std::string& host, std::uint16_t port, std::function<void(bool)> onOutcome);

    enum class WriteResult { Written, Pending, Failed };
    // Hands the bytes to the stack without waiting. Written: it took them
    // all. Pending: it took part; the rest is kept and written, after any
    // bytes kept before, as the socket drains, and the written handler runs
    // once the last is taken. Failed: not connected, or the connection broke
    // (then reported to the close handler, after what was read before).
    // While bytes are kept, input is read and held back, and handed to the
    // data handler once the write is complete, so that a reply follows its
    // request; a peer that waits for us to read (an echo) cannot stall the
    // write.
    WriteResult Write(const std::uint8_t* data, std::size_t length);
    // Bytes that Write kept and the stack has not taken yet.
    std::size_t PendingBytes() const;

    // Input held during one write at most; beyond it the socket stops
    // reading until the write is over (memory stays bounded against a peer
    // that floods while it does not read).
    static constexpr std::size_t kMaxStashedBytes = 64u << 20;

private:
    struct Impl;
    std::shared_ptr<Impl> impl;
};

}  // namespace platform
