/*
 * Runs the peers that the network channel tests talk to: socat servers spawned in their own
 * process group, plus the test's own UDP and TCP loopback sockets. Every socket here is
 * non-blocking, and every wait goes through SpinUntil. That keeps the Qt event loop running, so
 * the channel under test can deliver while the test waits. Each socat start returns only once the
 * server is ready: the echo servers are probed with traffic, the one-shot server through the
 * kernel's socket table. A TcpServer owns the connections it accepts until CloseConnection or its
 * destructor closes them.
 */
#include "support/NetPeers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "comm/IComm.h"
#include "support/Loopback.h"
#include "support/Processes.h"
#include "support/QtApp.h"

namespace nettest {

namespace {

using testsupport::LocalPortOf;
using testsupport::Loopback;

// Sends a ping up to 100 times, waiting 100 ms for the echo each time, so it gives up after about
// ten seconds. It resends because a datagram sent before socat has bound is simply lost.
bool UdpEchoAnswers(std::uint16_t port) {
    UdpPeer probe;
    const Bytes ping = B("ping");
    for (int attempt = 0; attempt < 100; ++attempt) {
        probe.SendTo(port, ping);
        Bytes got;
        if (testsupport::SpinUntil([&] { return probe.TryReceive(got); }, 100) && got == ping) return true;
    }
    return false;
}

// Takes a fresh socket on each attempt, because a socket whose connect was refused cannot be
// reused. The connection it opens is used up, which the forking echo server tolerates.
bool TcpAccepts(std::uint16_t port) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = Loopback(port);
        const bool up = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        ::close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Whether a TCP socket listens on `port`, read from the kernel's table
// without connecting (a probe would use up a peer that serves one connection).
bool TcpListening(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    char wanted[8];
    // The port in four uppercase hex digits after a colon, as the table writes it: port 5020 gives
    // ":139C".
    std::snprintf(wanted, sizeof wanted, ":%04X", static_cast<unsigned>(port));
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // "0A" is the kernel's code for LISTEN. The local field reads like "0100007F:139C", so
        // only its last five characters are compared. Only the IPv4 table is read.
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) return true;
    }
    return false;
}

}  // namespace

WindowThread::WindowThread() { testsupport::QtApp(); }

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

void RecordingListener::OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length,
                                  std::string sourceText) {
    // The round trip and reply flag are taken from the source inside the callback, because they
    // describe the delivery that is in progress.
    receipts.push_back({source, Bytes(data, data + length), std::move(sourceText), source->ReplyRoundTrip(),
                        source->DeliveringReply()});
}

void RecordingListener::OnTimeout(Comm::IComm* source) { timeouts.push_back(source); }

// If socket or bind fails, LocalPortOf finds no port and this returns 0.
std::uint16_t FreePort(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const std::uint16_t port = LocalPortOf(fd);
    ::close(fd);
    return port;
}

int OpenFdCount() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent* entry = ::readdir(dir)) {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count - 1;  // the directory stream's own descriptor
}

// ---------------------------------------------------------------- socat

Socat::~Socat() { Stop(); }

bool Socat::Spawn(const std::vector<std::string>& args) {
    // Its own process group lets Stop signal socat and every child it forked at once.
    testsupport::Spawn(pid, args, {.nullStdout = true, .nullStderr = true, .ownProcessGroup = true});
    return pid > 0;
}

bool Socat::StartUdpEcho(std::uint16_t port) {
    // With fork, socat handles each new peer in a child, so the probe's traffic does not tie up
    // the server.
    return Spawn({"socat", "UDP4-RECVFROM:" + std::to_string(port) + ",fork", "EXEC:cat"}) && UdpEchoAnswers(port);
}

bool Socat::StartTcpEcho(std::uint16_t port) {
    return Spawn({"socat", "TCP4-LISTEN:" + std::to_string(port) + ",reuseaddr,fork", "EXEC:cat"}) && TcpAccepts(port);
}

bool Socat::StartTcpOnce(std::uint16_t port, const std::string& command) {
    // Without fork, socat serves one connection and exits. The port is therefore checked in the
    // table, because a test connection would use the server up.
    if (!Spawn({"socat", "TCP4-LISTEN:" + std::to_string(port) + ",reuseaddr", "SYSTEM:" + command})) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (TcpListening(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void Socat::Stop() {
    testsupport::StopProcess(pid, true);  // socat and the children it forked
    pid = -1;
}

// ---------------------------------------------------------------- UDP

UdpPeer::UdpPeer(std::uint16_t wanted, const char* address) {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(wanted);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        // With fd at -1, ok() reports false and Port() stays 0.
        Close();
        return;
    }
    port = LocalPortOf(fd);
}

UdpPeer::~UdpPeer() { Close(); }

void UdpPeer::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool UdpPeer::SendTo(std::uint16_t toPort, const Bytes& bytes) {
    const sockaddr_in to = Loopback(toPort);
    return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(bytes.size());
}

bool UdpPeer::TryReceive(Bytes& bytes, std::uint16_t* fromPort) {
    std::uint8_t buffer[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // A 65536-byte buffer holds any UDP datagram whole, so nothing is truncated.
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return false;
    bytes.assign(buffer, buffer + n);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    return true;
}

bool UdpPeer::Receive(Bytes& bytes, std::uint16_t* fromPort, int timeoutMs) {
    return testsupport::SpinUntil([&] { return TryReceive(bytes, fromPort); }, timeoutMs);
}

// ---------------------------------------------------------------- TCP

TcpServer::TcpServer(std::uint16_t wanted, int backlog, int receiveBuffer) {
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set on the listener, before listen: the window it offers is fixed then.
    if (receiveBuffer > 0) ::setsockopt(listenFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in a = Loopback(wanted);
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, backlog) != 0) {
        CloseListener();
        return;
    }
    port = LocalPortOf(listenFd);
}

TcpServer::~TcpServer() {
    // Closes each connection that was accepted and not yet closed through CloseConnection.
    for (int fd : connections) ::close(fd);
    CloseListener();
}

void TcpServer::CloseListener() {
    if (listenFd >= 0) ::close(listenFd);
    listenFd = -1;
}

int TcpServer::TryAccept(std::uint16_t* clientPort) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // Accepted sockets are non-blocking, so Read, WaitEof and AnythingWithin can poll them between
    // event-loop passes.
    const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -1;
    connections.push_back(fd);
    if (clientPort) *clientPort = ntohs(from.sin_port);
    return fd;
}

int TcpServer::Accept(int timeoutMs, std::uint16_t* clientPort) {
    int fd = -1;
    // The result of SpinUntil is not needed: on timeout fd is still -1.
    testsupport::SpinUntil([&] { return (fd = TryAccept(clientPort)) >= 0; }, timeoutMs);
    return fd;
}

bool TcpServer::Write(int fd, const Bytes& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

Bytes TcpServer::Read(int fd, std::size_t count, int timeoutMs) {
    Bytes got;
    testsupport::SpinUntil(
        [&] {
            std::uint8_t buffer[65536];
            // Asks for no more than the bytes still missing, so data beyond `count` stays in the
            // socket for the next call. A would-block error leaves `got` unchanged and the loop
            // goes on.
            const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - got.size()), MSG_DONTWAIT);
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
            // n == 0 means the peer closed, so the bytes gathered so far are returned even if
            // there are fewer than `count`.
            return got.size() >= count || n == 0;
        },
        timeoutMs);
    return got;
}

bool TcpServer::WaitEof(int fd, int timeoutMs) {
    return testsupport::SpinUntil(
        [&] {
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // Any error other than would-block, such as a reset, also counts as the end. Data that
            // arrives meanwhile is read and thrown away.
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        },
        timeoutMs);
}

bool TcpServer::AnythingWithin(int fd, int ms) {
    return testsupport::SpinUntil(
        [&] {
            std::uint8_t byte = 0;
            // MSG_PEEK leaves the byte in the socket for a later Read.
            return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
        },
        ms);
}

void TcpServer::CloseConnection(int fd, bool reset) {
    if (reset) {
        const linger hard{1, 0};  // close sends a reset instead of a FIN
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(fd);
    // Removes the descriptor so the destructor does not close it a second time.
    std::erase(connections, fd);
}

}  // namespace nettest
