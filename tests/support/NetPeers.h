#pragma once

// Peers for the network channel tests: socat echo servers started and
// stopped per test, and the test's own loopback sockets where a case needs
// exact control over what arrives and from whom.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comm/ICommListener.h"

namespace nettest {

using Bytes = std::vector<std::uint8_t>;

Bytes B(const std::string& text);

struct Receipt {
    Comm::IComm* source = nullptr;
    Bytes data;
    std::string sourceText;
    // What the channel told about the round trip during the call.
    std::optional<std::chrono::nanoseconds> roundTrip;
    // Whether the channel called it the reply that ends the frame in flight.
    bool reply = false;
};

class RecordingListener : public Comm::ICommListener {
public:
    void OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) override;
    void OnTimeout(Comm::IComm* source) override;

    std::vector<Receipt> receipts;
    std::vector<Comm::IComm*> timeouts;
};

// Put first among a fixture's members: the application object and the main
// window must exist before any channel creates its socket.
struct WindowThread {
    WindowThread();
};

// A port that was free a moment ago (bound and released again).
std::uint16_t FreePort(int type);

// Number of open file descriptors of this process.
int OpenFdCount();

// socat in its own process group, killed (with the children it forked) on
// destruction.
class Socat {
public:
    Socat() = default;
    ~Socat();
    Socat(const Socat&) = delete;
    Socat& operator=(const Socat&) = delete;

    // Starts a UDP echo that keeps datagrams apart, waits until it answers.
    bool StartUdpEcho(std::uint16_t port);
    // Starts a TCP echo, waits until it accepts.
    bool StartTcpEcho(std::uint16_t port);
    // Serves one connection with `command` (its input the peer's bytes, its
    // output the answer) and ends with it; waits until the port listens.
    bool StartTcpOnce(std::uint16_t port, const std::string& command);
    void Stop();

private:
    bool Spawn(const std::vector<std::string>& args);
    int pid = -1;
};

// A datagram socket of the test's own on 127.0.0.1.
class UdpPeer {
public:
    // Port 0: the system chooses. Any 127.x.y.z address is loopback.
    explicit UdpPeer(std::uint16_t port = 0, const char* address = "127.0.0.1");
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool ok() const { return fd >= 0; }
    std::uint16_t Port() const { return port; }
    bool SendTo(std::uint16_t toPort, const Bytes& bytes);
    // Non-blocking: one waiting datagram, if any.
    bool TryReceive(Bytes& bytes, std::uint16_t* fromPort = nullptr);
    // Runs the event loop until a datagram is here or the deadline passes.
    bool Receive(Bytes& bytes, std::uint16_t* fromPort = nullptr, int timeoutMs = 5000);
    void Close();

private:
    int fd = -1;
    std::uint16_t port = 0;
};

// A TCP listener of the test's own on 127.0.0.1 and the connections it takes.
class TcpServer {
public:
    // A `receiveBuffer` other than 0 sets SO_RCVBUF of the connections it
    // takes: a peer that reads nothing then stalls a writer within a few KB.
    explicit TcpServer(std::uint16_t port = 0, int backlog = 8, int receiveBuffer = 0);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    bool ok() const { return listenFd >= 0; }
    std::uint16_t Port() const { return port; }
    // Runs the event loop until a connection comes or the deadline passes;
    // returns its descriptor (owned by the server) or -1.
    int Accept(int timeoutMs = 5000, std::uint16_t* clientPort = nullptr);
    // Non-blocking accept of one pending connection.
    int TryAccept(std::uint16_t* clientPort = nullptr);
    void CloseListener();

    static bool Write(int fd, const Bytes& bytes);
    // Runs the event loop until `count` bytes are read, the peer closes, or
    // the deadline passes; returns what was read.
    static Bytes Read(int fd, std::size_t count, int timeoutMs = 5000);
    // Whether the peer has closed (end of stream) within the deadline.
    static bool WaitEof(int fd, int timeoutMs = 5000);
    // Whether any byte arrives within `ms` (the loop keeps running).
    static bool AnythingWithin(int fd, int ms);
    // Closes one accepted connection, with a reset when asked.
    void CloseConnection(int fd, bool reset);

private:
    int listenFd = -1;
    std::uint16_t port = 0;
    std::vector<int> connections;
};

}  // namespace nettest
