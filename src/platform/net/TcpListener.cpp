/*
 * A non-blocking IPv4 TCP server driven by Qt socket notifiers. A shared Impl owns the listening
 * descriptor and a map from ConnectionId to Connection. Accept activations add entries, each with
 * a read and a write notifier. Read activations pass received bytes to the data handler, and write
 * activations drain output that Write had to queue. Notifier lambdas hold a weak_ptr, and each
 * activation pins a shared_ptr. The activations counter decides whether a notifier is deleted now
 * or through deleteLater, and the generation counter voids timers set before a close.
 */
#include "platform/net/TcpListener.h"

#include "platform/net/Socket.h"
#include "platform/net/SocketCommon.h"

#include <QSocketNotifier>
#include <QTimer>

#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using socketcommon::ReleaseNotifier;

// How long accepting rests when the process is out of descriptors: the
// pending connection keeps the listener readable, so trying again at once
// would spin.
constexpr int kAcceptPauseMs = 100;

// One accepted client. Output is consumed from the front by advancing outputFront, so a partial
// send does not shift the vector.
struct Connection {
    int fd = -1;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    // Output the client has not taken: output[outputFront..].
    std::vector<std::uint8_t> output;
    std::size_t outputFront = 0;

    // Bytes queued but not yet sent; for example, 100 queued bytes with outputFront at 40 leave
    // 60.
    std::size_t Pending() const { return output.size() - outputFront; }
};

}  // namespace

// enable_shared_from_this lets each activation pin the state while a handler may destroy the
// TcpListener itself.
struct TcpListener::Impl : std::enable_shared_from_this<TcpListener::Impl> {
    int listenFd = -1;
    QSocketNotifier* acceptNotifier = nullptr;
    std::uint64_t generation = 0;  // changes whenever the listener closes
    std::unordered_map<ConnectionId, Connection> connections;
    // Ids start at 1 and are never reused within one Impl, not even across Close and Listen.
    ConnectionId nextId = 1;
    ConnectHandler onConnect;
    DataHandler onData;
    CloseHandler onClose;
    int activations = 0;  // notifications and handler calls on the stack
    int lastError = 0;
    // Accepted connections closed at once because kMaxConnections was reached; no handler hears of
    // them.
    std::uint64_t refused = 0;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { CloseAll(); }

    // Notifiers go before the descriptor is closed, and they are only deferred while some
    // activation is on the stack.
    void Release(Connection& connection) {
        ReleaseNotifier(connection.readNotifier, activations > 0);
        ReleaseNotifier(connection.writeNotifier, activations > 0);
        if (connection.fd >= 0) ::close(connection.fd);
        connection.fd = -1;
    }

    // An unknown id is ignored, so closing twice is harmless; nothing is reported here.
    void Remove(ConnectionId id) {
        const auto found = connections.find(id);
        if (found == connections.end()) return;
        Release(found->second);
        connections.erase(found);
    }

    // Connections closed here are never reported to onClose. Bumping generation cancels pending
    // deferred reports and accept pauses.
    void CloseAll() {
        ReleaseNotifier(acceptNotifier, activations > 0);
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
        for (auto& [id, connection] : connections) Release(connection);
        connections.clear();
        ++generation;
    }

    void Report(ConnectionId id, CloseReason reason, int error) {
        if (!onClose) return;
        // Pinning keeps the state alive even if the handler destroys the listener; the counter
        // makes releases inside the handler deferred.
        const std::shared_ptr<Impl> self = shared_from_this();
        ++activations;
        onClose(id, reason, error);
        --activations;
    }

    // Closes the connection and reports it; from inside a caller's write the
    // report waits for the loop, so that no handler runs within the call.
    void Drop(ConnectionId id, CloseReason reason, int error, bool deferReport) {
        // The entry is gone before the handler runs, so the handler sees the id already closed.
        Remove(id);
        if (!deferReport) {
            Report(id, reason, error);
            return;
        }
        std::weak_ptr<Impl> weak = weak_from_this();
        const std::uint64_t gen = generation;
        // If the listener is destroyed or closed before the loop runs this, the report is dropped.
        // For example, a Write fails and Close follows in the same call, so the generation
        // differs.
        QTimer::singleShot(0, [weak, gen, id, reason, error] {
            if (auto self = weak.lock(); self && self->generation == gen) self->Report(id, reason, error);
        });
    }

    // Re-enabling happens only if no close came in between; after Close and a new Listen, the new
    // notifier is left alone.
    void PauseAccepting() {
        acceptNotifier->setEnabled(false);
        std::weak_ptr<Impl> weak = weak_from_this();
        const std::uint64_t gen = generation;
        QTimer::singleShot(kAcceptPauseMs, [weak, gen] {
            if (auto self = weak.lock(); self && self->generation == gen && self->acceptNotifier) {
                self->acceptNotifier->setEnabled(true);
            }
        });
    }

    void OnAcceptable() {
        const std::shared_ptr<Impl> self = shared_from_this();
        const std::uint64_t gen = generation;
        ++activations;
        // Stops early when a handler closed the listener, since the generation then differs from
        // the one taken at entry.
        for (int i = 0; i < kMaxAcceptsPerNotification && generation == gen; ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const int fd =
                ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // An interrupted call or a client that gave up before accept just moves on, still
                // counting toward the limit.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // EAGAIN means the backlog is drained; other errors pause accepting.
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    lastError = errno;
                    PauseAccepting();  // out of descriptors or memory
                }
                break;
            }
            if (connections.size() >= kMaxConnections) {
                ::close(fd);
                ++refused;
                continue;
            }
            // A reply goes out at once, not after the client's acknowledgement
            // of the one before.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const ConnectionId id = nextId++;
            Connection& connection = connections[id];
            connection.fd = fd;
            std::weak_ptr<Impl> weak = self;
            connection.readNotifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
            // The notifier is its own context, so deleting it drops the lambda. The weak_ptr makes
            // a notifier that outlives Impl through deleteLater do nothing.
            QObject::connect(connection.readNotifier, &QSocketNotifier::activated, connection.readNotifier, [weak, id] {
                if (auto alive = weak.lock()) alive->OnReadable(id);
            });
            connection.writeNotifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Write);
            // Starts disabled, since a writable socket would report constantly; Write enables it
            // only while output is queued.
            connection.writeNotifier->setEnabled(false);
            QObject::connect(connection.writeNotifier, &QSocketNotifier::activated, connection.writeNotifier,
                             [weak, id] {
                                 if (auto alive = weak.lock()) alive->OnWritable(id);
                             });
            // Runs inside the activation count, so the handler may close connections or the
            // listener. The port is converted to host order.
            if (onConnect) {
                char text[INET_ADDRSTRLEN] = "";
                ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
                onConnect(id, text, ntohs(from.sin_port));
            }
        }
        --activations;
    }

    // One recv of at most kReceiveBufferSize per activation; the rest waits for later activations.
    void OnReadable(ConnectionId id) {
        const std::shared_ptr<Impl> self = shared_from_this();
        const auto found = connections.find(id);
        // A late activation for a removed connection does nothing.
        if (found == connections.end()) return;
        std::uint8_t buffer[kReceiveBufferSize];
        const ssize_t n = ::recv(found->second.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            ++activations;
            if (onData) onData(id, buffer, static_cast<std::int32_t>(n));
            --activations;
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        // An orderly close carries error 0; a failed recv carries its errno.
        const int error = n == 0 ? 0 : errno;
        // What the client has not taken yet goes with the connection; one
        // last try, for a client that closed only its sending half.
        if (n == 0) Flush(found->second);
        ++activations;
        // The report is made at once, since this runs from the loop and not inside a caller's
        // call.
        Drop(id, n == 0 ? CloseReason::PeerClosed : CloseReason::Failed, error, false);
        --activations;
    }

    // Writes queued output while the client takes it; errno of a failed
    // send, 0 otherwise.
    static int Flush(Connection& connection) {
        // Stops at EAGAIN and keeps the rest; only a full drain clears the vector and resets the
        // front.
        while (connection.Pending() > 0) {
            const ssize_t n = ::send(connection.fd, connection.output.data() + connection.outputFront,
                                     connection.Pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                connection.outputFront += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Any error other than EINTR, EAGAIN or EWOULDBLOCK goes back to the caller, which
            // drops the connection.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
            return 0;
        }
        connection.output.clear();
        connection.outputFront = 0;
        return 0;
    }

    void OnWritable(ConnectionId id) {
        const std::shared_ptr<Impl> self = shared_from_this();
        const auto found = connections.find(id);
        if (found == connections.end()) return;
        Connection& connection = found->second;
        // A failed flush drops the connection and reports Failed right away.
        if (const int error = Flush(connection); error != 0) {
            ++activations;
            Drop(id, CloseReason::Failed, error, false);
            --activations;
            return;
        }
        // The notifier stays enabled while bytes remain, so later activations keep draining.
        if (connection.Pending() == 0) connection.writeNotifier->setEnabled(false);
    }
};

TcpListener::TcpListener() : impl(std::make_shared<Impl>()) { }

TcpListener::~TcpListener() {
    // A handler that destroys its own listener is still running: its target
    // goes with the shared state once that call has returned.
    if (impl->activations == 0) {
        impl->onConnect = nullptr;
        impl->onData = nullptr;
        impl->onClose = nullptr;
    }
    impl->CloseAll();
}

// Empty handlers are allowed, because every call site checks before calling.
void TcpListener::SetHandlers(ConnectHandler onConnect, DataHandler onData, CloseHandler onClose) {
    impl->onConnect = std::move(onConnect);
    impl->onData = std::move(onData);
    impl->onClose = std::move(onClose);
}

// Any previous listener and its connections are closed first, without reports. Text that is not
// dotted decimal fails with EINVAL before any socket is made.
bool TcpListener::Listen(std::uint16_t port, const std::string& address) {
    Close();
    sockaddr_in local{};
    if (!socketcommon::ToSockAddr(address, port, local)) {
        impl->lastError = EINVAL;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        impl->lastError = errno;
        return false;
    }
    // A port closed a moment ago (its connections in TIME_WAIT) can be
    // listened on again; a port another socket listens on still cannot.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // On a bind or listen failure the descriptor is closed and the listener stays closed, with
    // errno kept in lastError.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        impl->lastError = errno;
        ::close(fd);
        return false;
    }
    impl->listenFd = fd;
    // The notifier is created only once listening succeeded, so a failed Listen leaves no notifier
    // behind.
    impl->acceptNotifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
    std::weak_ptr<Impl> weak = impl;
    QObject::connect(impl->acceptNotifier, &QSocketNotifier::activated, impl->acceptNotifier, [weak] {
        if (auto self = weak.lock()) self->OnAcceptable();
    });
    return true;
}

// Connections closed this way are not reported to onClose.
void TcpListener::Close() { impl->CloseAll(); }

bool TcpListener::IsListening() const { return impl->listenFd >= 0; }

// Useful after listening on port 0; gives 0 while not listening.
std::uint16_t TcpListener::LocalPort() const { return socketcommon::BoundPort(impl->listenFd); }

int TcpListener::LastError() const { return impl->lastError; }

bool TcpListener::Write(ConnectionId id, const std::uint8_t* data, std::size_t length) {
    // The copy pins the state for the whole call. Failures report through the loop, so onClose
    // never runs inside Write.
    const std::shared_ptr<Impl> self = impl;
    const auto found = self->connections.find(id);
    if (found == self->connections.end()) {
        self->lastError = ENOTCONN;
        return false;
    }
    Connection& connection = found->second;
    std::size_t sent = 0;
    // Behind output already queued, the bytes only queue: they keep their order.
    while (connection.Pending() == 0 && sent < length) {
        const ssize_t n = ::send(connection.fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        // The stack is full, so the unsent tail is queued below.
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        const int error = errno;
        self->lastError = error;
        // The connection is already erased when false is returned; its report comes from the loop.
        self->Drop(id, CloseReason::Failed, error, true);
        return false;
    }
    const std::size_t rest = length - sent;
    if (rest == 0) return true;
    // The limit counts queued bytes plus the new tail. Exceeding it drops the connection with
    // OutputFull and error 0, while lastError is set to ENOBUFS.
    if (connection.Pending() + rest > kMaxPendingOutput) {
        self->lastError = ENOBUFS;
        self->Drop(id, CloseReason::OutputFull, 0, true);
        return false;
    }
    // Compacting before appending keeps sent bytes from piling up: with 100 bytes and front at 60,
    // 40 remain at the start.
    if (connection.outputFront > 0) {
        connection.output.erase(connection.output.begin(),
                                connection.output.begin() + static_cast<std::ptrdiff_t>(connection.outputFront));
        connection.outputFront = 0;
    }
    connection.output.insert(connection.output.end(), data + sent, data + length);
    // Enabling the notifier lets OnWritable drain the queue as the client takes it.
    connection.writeNotifier->setEnabled(true);
    return true;
}

// Closes without a report; an unknown id is ignored.
void TcpListener::CloseConnection(ConnectionId id) { impl->Remove(id); }

std::size_t TcpListener::ConnectionCount() const { return impl->connections.size(); }

std::size_t TcpListener::PendingOutput(ConnectionId id) const {
    const auto found = impl->connections.find(id);
    // An unknown or closed id gives 0.
    return found == impl->connections.end() ? 0 : found->second.Pending();
}

std::uint64_t TcpListener::RefusedCount() const { return impl->refused; }

}  // namespace platform
