#include "platform/Socket.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <vector>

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

enum class WaitOutcome { Ready, TimedOut, Gone };

// Waits until `fd` can take data or has failed, until `waitMs` has passed
// (negative: no limit), or until `gone` says the socket was closed meanwhile
// (a notifier on a closed descriptor never fires). When `onReadable` is
// given it runs whenever input is waiting, so that a peer that itself waits
// for us to read cannot stall the write; it returns false to stop watching
// input. Runs a nested loop that dispatches everything except user input;
// without an application object (no loop to run) it waits in poll.
WaitOutcome WaitWritable(int fd, const std::function<bool()>& gone, int waitMs,
                         const std::function<bool()>& onReadable) {
    const std::int64_t deadline = waitMs < 0 ? -1 : MonotonicMilliseconds() + waitMs;
    if (!QCoreApplication::instance()) {
        bool reading = static_cast<bool>(onReadable);
        for (;;) {
            const std::int64_t left = deadline < 0 ? -1 : std::max<std::int64_t>(0, deadline - MonotonicMilliseconds());
            pollfd p{fd, static_cast<short>(POLLOUT | (reading ? POLLIN : 0)), 0};
            const int n = ::poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0 ? WaitOutcome::TimedOut : WaitOutcome::Ready;
            if (p.revents & (POLLOUT | POLLERR | POLLHUP)) return WaitOutcome::Ready;
            if (p.revents & POLLIN) reading = onReadable();
        }
    }
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) > 0) return WaitOutcome::Ready;
    if (waitMs == 0) return WaitOutcome::TimedOut;
    WaitOutcome outcome = WaitOutcome::Ready;
    QEventLoop loop;
    QSocketNotifier writable(static_cast<qintptr>(fd), QSocketNotifier::Write);
    QObject::connect(&writable, &QSocketNotifier::activated, &loop, [&writable, &loop] {
        writable.setEnabled(false);
        loop.quit();
    });
    std::unique_ptr<QSocketNotifier> readable;
    if (onReadable) {
        readable = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
        QObject::connect(readable.get(), &QSocketNotifier::activated, &loop, [&] {
            if (gone() || !onReadable()) readable->setEnabled(false);
        });
    }
    auto end = [&](WaitOutcome why) {
        outcome = why;
        writable.setEnabled(false);
        if (readable) readable->setEnabled(false);
        loop.quit();
    };
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (gone()) end(WaitOutcome::Gone);
    });
    check.start(100);
    QTimer limit;
    if (waitMs > 0) {
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] { end(WaitOutcome::TimedOut); });
        limit.start(waitMs);
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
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

    // Holds the socket's own notifications back while a call waits (input
    // goes to `onReadable` meanwhile, when given). Gone when the socket was
    // closed or replaced during the wait.
    WaitOutcome WaitWritableHere(int waitMs = -1, const std::function<bool()>& onReadable = {}) {
        const std::uint64_t gen = generation;
        const bool watching = readNotifier && readNotifier->isEnabled();
        if (watching) readNotifier->setEnabled(false);
        const auto gone = [this, gen] { return gen != generation || fd < 0; };
        const WaitOutcome outcome = WaitWritable(fd, gone, waitMs, onReadable);
        if (gone()) return WaitOutcome::Gone;
        if (watching && readNotifier) readNotifier->setEnabled(true);
        return outcome;
    }
};

}  // namespace

// ---------------------------------------------------------------- UDP

// Made by hand: inet_ntop goes through printf, which costs more than the
// rest of a receipt.
std::string Ipv4Endpoint::AddressText() const {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&address);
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

std::optional<Ipv4Endpoint> DottedEndpoint(const std::string& host, std::uint16_t port) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) != 1) return std::nullopt;
    return Ipv4Endpoint{address.s_addr, port};
}

struct UdpSocket::Impl : std::enable_shared_from_this<UdpSocket::Impl> {
    SocketCore core;
    DatagramHandler handler;
    // Room for a whole datagram, kept between notifications. A notification
    // served inside a handler's nested loop gets room of its own: the outer
    // handler's bytes are still in use.
    std::vector<std::uint8_t> spareBuffer;

    void OnReadable() {
        // Kept alive for the whole activation, even if a handler destroys
        // the socket object.
        const std::shared_ptr<Impl> self = shared_from_this();
        const std::uint64_t gen = core.generation;
        ++core.activations;
        std::vector<std::uint8_t> buffer = std::move(spareBuffer);
        buffer.resize(kMaxDatagramSize);
        for (int i = 0; i < kMaxReadsPerNotification && core.fd >= 0 && core.generation == gen; ++i) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            // MSG_TRUNC makes the call report the datagram's real length.
            const ssize_t n = ::recvfrom(core.fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;  // drained, or a read error: dropped
            }
            // Longer than IPv4 carries: cannot come, and is not handed on cut.
            if (static_cast<std::size_t>(n) > buffer.size()) continue;
            if (handler) {
                handler(buffer.data(), static_cast<std::int32_t>(n),
                        Ipv4Endpoint{from.sin_addr.s_addr, ntohs(from.sin_port)});
            }
        }
        spareBuffer = std::move(buffer);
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

bool UdpSocket::SendTo(const std::uint8_t* data, std::size_t length, const Ipv4Endpoint& destination) {
    const std::shared_ptr<Impl> self = impl;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination.address;
    to.sin_port = htons(destination.port);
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
            if (self->core.WaitWritableHere() == WaitOutcome::Gone) return false;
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
    // Input read while a write waited, one read per entry, handed over in
    // order once the write is over; then the peer's close, if it came.
    std::deque<std::vector<std::uint8_t>> stashed;
    std::size_t stashedBytes = 0;
    bool stashedClose = false;
    int writing = 0;  // write waits on the stack
    bool handOverPosted = false;

    void Reset() {
        core.CloseFd();
        DropStash();
        attempted = false;
        connected = false;
    }

    void DropStash() {
        stashed.clear();
        stashedBytes = 0;
        stashedClose = false;
    }

    // One read during a write wait; false once there is nothing more to
    // watch for (the stream ended, or the stash is full).
    bool Stash() {
        if (core.fd < 0 || stashedClose) return false;
        if (stashedBytes >= TcpSocket::kMaxStashedBytes) return false;
        std::uint8_t buffer[kReceiveBufferSize];
        const ssize_t n = ::recv(core.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            stashed.emplace_back(buffer, buffer + n);
            stashedBytes += static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        stashedClose = true;  // end of stream or reset: reported after what came before it
        return false;
    }

    void PostHandOver() {
        if (handOverPosted || (stashed.empty() && !stashedClose)) return;
        handOverPosted = true;
        std::weak_ptr<Impl> weak = weak_from_this();
        QTimer::singleShot(0, [weak] {
            if (auto self = weak.lock()) {
                self->handOverPosted = false;
                self->HandOverStash();
            }
        });
    }

    // Hands stashed input to the handler as the receipts it would have been.
    // A handler that writes again may stash more behind it; a handler that
    // closes the socket drops the rest.
    void HandOverStash() {
        const std::shared_ptr<Impl> self = shared_from_this();
        const std::uint64_t gen = core.generation;
        auto same = [&] { return writing == 0 && core.generation == gen && core.fd >= 0; };
        while (same() && !stashed.empty()) {
            const std::vector<std::uint8_t> chunk = std::move(stashed.front());
            stashed.pop_front();
            stashedBytes -= chunk.size();
            ++core.activations;
            if (onData) onData(chunk.data(), static_cast<std::int32_t>(chunk.size()));
            --core.activations;
        }
        if (same() && stashed.empty() && stashedClose) ReportClose();
    }

    void ReportClose() {
        // The descriptor goes first, or it would stay readable and report
        // again and again.
        ++core.activations;
        core.CloseFd();
        DropStash();
        connected = false;
        if (onClose) onClose();
        --core.activations;
    }

    void OnReadable() {
        const std::shared_ptr<Impl> self = shared_from_this();
        if (core.fd < 0 || writing > 0) return;
        if (!stashed.empty() || stashedClose) {
            HandOverStash();  // older than what waits on the descriptor
            return;
        }
        std::uint8_t buffer[kReceiveBufferSize];
        const ssize_t n = ::recv(core.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            ++core.activations;
            if (onData) onData(buffer, static_cast<std::int32_t>(n));
            --core.activations;
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        // End of stream or a failed connection (reset): the close notification.
        ReportClose();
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
            if (core.WaitWritableHere() == WaitOutcome::Gone) {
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

TcpSocket::SendResult TcpSocket::SendAll(const std::uint8_t* data, std::size_t length, int timeoutMs) {
    const std::shared_ptr<Impl> self = impl;
    SocketCore& core = self->core;
    const std::int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMilliseconds() + timeoutMs;
    ++self->writing;
    SendResult result = SendResult::Sent;
    std::size_t sent = 0;
    while (sent < length) {
        if (core.fd < 0 || !self->connected) {
            core.lastError = ENOTCONN;
            result = SendResult::Failed;
            break;
        }
        const ssize_t n = ::send(core.fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            core.lastError = errno;
            result = SendResult::Failed;
            break;
        }
        const int waitMs =
            deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - MonotonicMilliseconds()));
        const WaitOutcome outcome = core.WaitWritableHere(waitMs, [&self] { return self->Stash(); });
        if (outcome == WaitOutcome::Gone) {
            core.lastError = ECANCELED;
            result = SendResult::Failed;
            break;
        }
        if (outcome == WaitOutcome::TimedOut) {
            core.lastError = ETIMEDOUT;
            result = SendResult::TimedOut;
            break;
        }
    }
    --self->writing;
    // What came in meanwhile follows once the caller is done with the write.
    if (self->writing == 0) self->PostHandOver();
    return result;
}

}  // namespace platform
