#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// A TCP server socket: listens on one IPv4 address and port, takes several
// clients at once and hands each one's reads to a handler with the
// connection's id. Every call and every notification runs on the window
// thread, and no call ever waits: what a client does not take at once is
// queued for it and written as it reads.
//
// No client can cost the others more than its share:
// - at most kMaxConnections connections at once; a client beyond them is
//   accepted and closed at once, and counted (RefusedCount);
// - one read of at most kReceiveBufferSize bytes per connection per
//   notification, so that a client that floods takes its turn in the loop
//   like the rest, and nothing is buffered on its behalf here;
// - at most kMaxPendingOutput bytes queued per connection: a client that
//   does not read and would make a write pass it is dropped
//   (CloseReason::OutputFull).
// Connections that stay silent are kept; ending them is the owner's choice.
//
// A handler may write, close a connection, close the listener or destroy
// it; nothing released is touched afterwards.
class TcpListener {
public:
    // Unique for the listener's life: a connection's id is never reused.
    using ConnectionId = std::uint64_t;

    enum class CloseReason {
        PeerClosed,  // the client closed its end
        Failed,      // a reset or another error; its errno comes along
        OutputFull,  // the client did not read and its queue overflowed
    };

    using ConnectHandler = std::function<void(ConnectionId id, const std::string& peerIp, std::uint16_t peerPort)>;
    // One read (the bytes are valid only during the call).
    using DataHandler = std::function<void(ConnectionId id, const std::uint8_t* data, std::int32_t length)>;
    // The connection is closed already when this is called. Not called for
    // a connection closed by CloseConnection or Close.
    using CloseHandler = std::function<void(ConnectionId id, CloseReason reason, int error)>;

    static constexpr const char* kLoopback = "127.0.0.1";
    // Every interface of the machine: only when the user asks for it.
    static constexpr const char* kAnyAddress = "0.0.0.0";
    static constexpr std::size_t kMaxConnections = 256;
    static constexpr std::size_t kMaxPendingOutput = 256 * 1024;
    // Accepts per notification at most, so that a storm of connections
    // cannot starve the rest of the loop.
    static constexpr int kMaxAcceptsPerNotification = 64;

    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    void SetHandlers(ConnectHandler onConnect, DataHandler onData, CloseHandler onClose);

    // Listens on `address` (dotted decimal) and `port` (0: the system
    // chooses); a listener already open is closed first. False with
    // LastError set when it cannot: EADDRINUSE, EACCES (a port below 1024),
    // EADDRNOTAVAIL (no interface has the address), EINVAL (no dotted
    // decimal address).
    bool Listen(std::uint16_t port, const std::string& address = kLoopback);
    // Stops listening and closes every connection, without close reports.
    void Close();
    bool IsListening() const;
    std::uint16_t LocalPort() const;
    int LastError() const;

    // Queues the bytes for the connection and writes what the client takes
    // at once. False when there is no such connection, or when the write
    // failed or overflowed the queue: the connection is then dropped, and
    // its close report follows from the loop, not from inside this call.
    bool Write(ConnectionId id, const std::uint8_t* data, std::size_t length);
    // Closes the connection at once; output it has not taken is dropped.
    void CloseConnection(ConnectionId id);

    std::size_t ConnectionCount() const;
    // Bytes queued for the connection that the client has not taken yet.
    std::size_t PendingOutput(ConnectionId id) const;
    // Clients closed at once because kMaxConnections were connected.
    std::uint64_t RefusedCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl;
};

}  // namespace platform
