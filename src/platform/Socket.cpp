#include "platform/Socket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

bool ToSockAddr(const std::string& host, std::uint16_t port, sockaddr_in& out) {
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

std::uint16_t BoundPort(int fd) {
    if (fd < 0) return 0;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    return ntohs(local.sin_port);
}

// Releases a notifier. One whose activation is still on the stack is only
// disabled and handed to the loop for deletion, since deleting the sender
// of a running activation is not safe.
void ReleaseNotifier(QSocketNotifier*& notifier, bool insideActivation) {
    if (!notifier) return;
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    if (insideActivation) {
        notifier->deleteLater();
    } else {
        delete notifier;
    }
    notifier = nullptr;
}

// Waits until `fd` can take data or has failed, or until `gone` says the
// socket was closed meanwhile (a notifier on a closed descriptor never
// fires). Runs a nested loop that dispatches everything except user input;
// without an application object (no loop to run) it waits in poll.
template <typename Gone>
void WaitWritable(int fd, Gone gone) {
    if (!QCoreApplication::instance()) {
        pollfd p{fd, POLLOUT, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        return;
    }
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) > 0) return;
    QSocketNotifier notifier(static_cast<qintptr>(fd), QSocketNotifier::Write);
    QEventLoop loop;
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&notifier, &loop] {
        notifier.setEnabled(false);
        loop.quit();
    });
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (gone()) {
            notifier.setEnabled(false);
            loop.quit();
        }
    });
    check.start(100);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The parts both socket kinds share: the descriptor, its read notifier and
// the bookkeeping that lets a handler close or reopen the socket.
struct SocketCore {
    int fd = -1;
    QSocketNotifier* readNotifier = nullptr;
    int activations = 0;           // read activations on the stack
    std::uint64_t generation = 0;  // changes whenever the descriptor is closed
    int lastError = 0;

    SocketCore() = default;
    SocketCore(const SocketCore&) = delete;
    SocketCore& operator=(const SocketCore&) = delete;
    ~SocketCore() { CloseFd(); }

    void CloseFd() {
        ReleaseNotifier(readNotifier, activations > 0);
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        ++generation;
    }

    template <typename Fn>
    void WatchReads(Fn onReadable) {
        readNotifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
        QObject::connect(readNotifier, &QSocketNotifier::activated, readNotifier, onReadable);
    }

    // Holds the socket's own notifications back while a call waits, and
    // tells whether the socket is still the same one afterwards.
    bool WaitWritableHere() {
        const std::uint64_t gen = generation;
        const bool watching = readNotifier && readNotifier->isEnabled();
        if (watching) readNotifier->setEnabled(false);
        WaitWritable(fd, [this, gen] { return gen != generation || fd < 0; });
        if (gen != generation || fd < 0) return false;
        if (watching && readNotifier) readNotifier->setEnabled(true);
        return true;
    }
};

// Dotted decimal of an address in network order (inet_ntop goes through
// printf, which costs more than the rest of a receipt).
std::string DottedText(const in_addr& address) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
    char text[INET_ADDRSTRLEN];
    char* out = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) *out++ = '.';
        const unsigned v = b[i];
        if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
        if (v >= 10) *out++ = static_cast<char>('0' + v / 10 % 10);
        *out++ = static_cast<char>('0' + v % 10);
    }
    return std::string(text, out);
}

}  // namespace

// ---------------------------------------------------------------- UDP

struct UdpSocket::Impl : std::enable_shared_from_this<UdpSocket::Impl> {
    SocketCore core;
    DatagramHandler handler;

    void OnReadable() {
        // Kept alive for the whole activation, even if a handler destroys
        // the socket object.
        const std::shared_ptr<Impl> self = shared_from_this();
        const std::uint64_t gen = core.generation;
        ++core.activations;
        std::uint8_t buffer[kReceiveBufferSize];
        for (int i = 0; i < kMaxReadsPerNotification && core.fd >= 0 && core.generation == gen; ++i) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            // MSG_TRUNC makes the call report the datagram's real length.
            const ssize_t n = ::recvfrom(core.fd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;  // drained, or a read error: dropped
            }
            if (static_cast<std::size_t>(n) > sizeof buffer) continue;  // oversize: dropped
            if (handler) handler(buffer, static_cast<std::int32_t>(n), DottedText(from.sin_addr), ntohs(from.sin_port));
        }
        --core.activations;
    }
};

UdpSocket::UdpSocket() : impl(std::make_shared<Impl>()) { }

UdpSocket::~UdpSocket() {
    // A handler that destroys its own socket is still running: its target
    // goes with the shared state once that activation has returned.
    if (impl->core.activations == 0) impl->handler = nullptr;
    impl->core.CloseFd();
}

void UdpSocket::SetHandler(DatagramHandler handler) { impl->handler = std::move(handler); }

bool UdpSocket::Open(std::uint16_t port) {
    Close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        impl->core.lastError = errno;
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        impl->core.lastError = errno;
        ::close(fd);
        return false;
    }
    impl->core.fd = fd;
    std::weak_ptr<Impl> weak = impl;
    impl->core.WatchReads([weak] {
        if (auto self = weak.lock()) self->OnReadable();
    });
    return true;
}

void UdpSocket::Close() { impl->core.CloseFd(); }

bool UdpSocket::IsOpen() const { return impl->core.fd >= 0; }

std::uint16_t UdpSocket::LocalPort() const { return BoundPort(impl->core.fd); }

int UdpSocket::LastError() const { return impl->core.lastError; }

bool UdpSocket::SendTo(const std::uint8_t* data, std::size_t length, const std::string& host, std::uint16_t port) {
    const std::shared_ptr<Impl> self = impl;
    sockaddr_in to{};
    if (!ToSockAddr(host, port, to)) {
        self->core.lastError = EINVAL;
        return false;
    }
    for (;;) {
        if (self->core.fd < 0) {
            self->core.lastError = EBADF;
            return false;
        }
        const ssize_t n = ::sendto(self->core.fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n >= 0) return true;
        if (errno == EINTR) continue;
        // ENOBUFS is not waited on: the socket may well poll writable
        // meanwhile, and the loop would never end.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!self->core.WaitWritableHere()) return false;
            continue;
        }
        self->core.lastError = errno;
        return false;
    }
}

// ---------------------------------------------------------------- TCP

struct TcpSocket::Impl : std::enable_shared_from_this<TcpSocket::Impl> {
    SocketCore core;
    DataHandler onData;
    CloseHandler onClose;
    bool attempted = false;
    bool connected = false;

    void Reset() {
        core.CloseFd();
        attempted = false;
        connected = false;
    }

    void OnReadable() {
        const std::shared_ptr<Impl> self = shared_from_this();
        if (core.fd < 0) return;
        std::uint8_t buffer[kReceiveBufferSize];
        const ssize_t n = ::recv(core.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            ++core.activations;
            if (onData) onData(buffer, static_cast<std::int32_t>(n));
            --core.activations;
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        // End of stream or a failed connection (reset): the close
        // notification. The descriptor goes first, or it would stay readable
        // and report again and again.
        ++core.activations;
        core.CloseFd();
        connected = false;
        if (onClose) onClose();
        --core.activations;
    }
};

TcpSocket::TcpSocket() : impl(std::make_shared<Impl>()) { }

TcpSocket::~TcpSocket() {
    if (impl->core.activations == 0) {
        impl->onData = nullptr;
        impl->onClose = nullptr;
    }
    impl->Reset();
}

void TcpSocket::SetHandlers(DataHandler onData, CloseHandler onClose) {
    impl->onData = std::move(onData);
    impl->onClose = std::move(onClose);
}

bool TcpSocket::Open() {
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        impl->core.lastError = errno;
        return false;
    }
    // Linux retries an unanswered SYN for about two minutes; three retries
    // (about 15 s) keep an unreachable peer's failure as prompt as users expect.
    const int synRetries = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_SYNCNT, &synRetries, sizeof synRetries);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        impl->core.lastError = errno;
        ::close(fd);
        return false;
    }
    impl->core.fd = fd;
    return true;
}

void TcpSocket::Close() { impl->Reset(); }

bool TcpSocket::IsOpen() const { return impl->core.fd >= 0; }

bool TcpSocket::Attempted() const { return impl->attempted; }

bool TcpSocket::IsConnected() const { return impl->connected; }

std::uint16_t TcpSocket::LocalPort() const { return BoundPort(impl->core.fd); }

int TcpSocket::LastError() const { return impl->core.lastError; }

bool TcpSocket::Connect(const std::string& host, std::uint16_t port) {
    const std::shared_ptr<Impl> self = impl;
    SocketCore& core = self->core;
    if (core.fd < 0) {
        core.lastError = EBADF;
        return false;
    }
    if (self->attempted) {
        core.lastError = EISCONN;
        return false;
    }
    self->attempted = true;
    sockaddr_in to{};
    if (!ToSockAddr(host, port, to)) {
        core.lastError = EINVAL;
        return false;
    }
    int error = 0;
    if (::connect(core.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            if (!core.WaitWritableHere()) {
                core.lastError = ECANCELED;
                return false;
            }
            socklen_t len = sizeof error;
            if (::getsockopt(core.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        }
    }
    if (error != 0) {
        core.lastError = error;
        return false;
    }
    self->connected = true;
    std::weak_ptr<Impl> weak = self;
    core.WatchReads([weak] {
        if (auto alive = weak.lock()) alive->OnReadable();
    });
    return true;
}

bool TcpSocket::SendAll(const std::uint8_t* data, std::size_t length) {
    const std::shared_ptr<Impl> self = impl;
    SocketCore& core = self->core;
    std::size_t sent = 0;
    while (sent < length) {
        if (core.fd < 0 || !self->connected) {
            core.lastError = ENOTCONN;
            return false;
        }
        const ssize_t n = ::send(core.fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!core.WaitWritableHere()) {
                core.lastError = ECANCELED;
                return false;
            }
            continue;
        }
        core.lastError = errno;
        return false;
    }
    return true;
}

bool SocketLayerWorks() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

}  // namespace platform
