#include "platform/net/Socket.h"

#include "platform/net/SocketCommon.h"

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

using socketcommon::BoundPort;
using socketcommon::ReleaseNotifier;
using socketcommon::ToSockAddr;

enum class WaitOutcome { Ready, TimedOut, Gone };

// Waits until `fd` can take data or has failed, until `waitMs` has passed
// (negative: no limit), or until `gone` says the socket was closed meanwhile
// (a notifier on a closed descriptor never fires). Runs a nested loop that
// dispatches everything except user input; without an application object
// (no loop to run) it waits in poll.
WaitOutcome WaitWritable(int fd, const std::function<bool()>& gone, int waitMs) {
    if (!QCoreApplication::instance()) {
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            const int n = ::poll(&p, 1, waitMs);
            if (n < 0 && errno == EINTR) continue;
            return n == 0 ? WaitOutcome::TimedOut : WaitOutcome::Ready;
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
    auto end = [&](WaitOutcome why) {
        outcome = why;
        writable.setEnabled(false);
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

// The parts both socket kinds share: the descriptor, its notifiers and the
// bookkeeping that lets a handler close or reopen the socket.
struct SocketCore {
    int fd = -1;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    int activations = 0;           // notifier activations on the stack
    std::uint64_t generation = 0;  // changes whenever the descriptor is closed
    int lastError = 0;

    SocketCore() = default;
    SocketCore(const SocketCore&) = delete;
    SocketCore& operator=(const SocketCore&) = delete;
    ~SocketCore() { CloseFd(); }

    void CloseFd() {
        ReleaseNotifier(readNotifier, activations > 0);
        ReleaseNotifier(writeNotifier, activations > 0);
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

    // Made once per descriptor, enabled only while there is something to write.
    template <typename Fn>
    void WatchWrites(Fn onWritable) {
        if (!writeNotifier) {
            writeNotifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Write);
            QObject::connect(writeNotifier, &QSocketNotifier::activated, writeNotifier, onWritable);
        }
        writeNotifier->setEnabled(true);
    }

    // Holds the socket's own notifications back while a call waits. Gone
    // when the socket was closed or replaced during the wait.
    WaitOutcome WaitWritableHere(int waitMs = -1) {
        const std::uint64_t gen = generation;
        const bool watching = readNotifier && readNotifier->isEnabled();
        if (watching) readNotifier->setEnabled(false);
        const auto gone = [this, gen] { return gen != generation || fd < 0; };
        const WaitOutcome outcome = WaitWritable(fd, gone, waitMs);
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
    WrittenHandler onWritten;
    // The outcome of a connect that did not wait (StartConnect).
    std::function<void(bool)> onConnectOutcome;
    bool attempted = false;
    bool connecting = false;
    bool connected = false;
    // Bytes a write kept, from `pendingFrom` on, until the stack takes them.
    std::vector<std::uint8_t> pending;
    std::size_t pendingFrom = 0;
    // Input read while a write was under way, one read per entry, handed
    // over in order once it is complete; then the peer's close, if it came.
    std::deque<std::vector<std::uint8_t>> stashed;
    std::size_t stashedBytes = 0;
    bool stashedClose = false;
    bool handOverPosted = false;

    bool Writing() const { return pendingFrom < pending.size(); }

    void Reset() {
        core.CloseFd();
        DropPending();
        DropStash();
        attempted = false;
        connecting = false;
        connected = false;
        onConnectOutcome = nullptr;
    }

    // Writability means a connect has its outcome or the stack takes more.
    void WatchWrites() {
        std::weak_ptr<Impl> weak = weak_from_this();
        core.WatchWrites([weak] {
            if (auto alive = weak.lock()) alive->OnWritable();
        });
    }

    // A connect that had to wait has its outcome: the socket's error says
    // which.
    bool ConnectOutcome(int& error) {
        socklen_t len = sizeof error;
        if (::getsockopt(core.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        return Established(error);
    }

    bool Established(int error) {
        if (error != 0) {
            core.lastError = error;
            return false;
        }
        connected = true;
        std::weak_ptr<Impl> weak = weak_from_this();
        core.WatchReads([weak] {
            if (auto alive = weak.lock()) alive->OnReadable();
        });
        return true;
    }

    void FinishConnect() {
        connecting = false;
        core.writeNotifier->setEnabled(false);
        int error = 0;
        const bool up = ConnectOutcome(error);
        const std::function<void(bool)> outcome = std::move(onConnectOutcome);
        onConnectOutcome = nullptr;
        ++core.activations;
        if (outcome) outcome(up);
        --core.activations;
    }

    void DropPending() {
        pending.clear();
        pending.shrink_to_fit();
        pendingFrom = 0;
    }

    void DropStash() {
        stashed.clear();
        stashedBytes = 0;
        stashedClose = false;
    }

    // One read while a write is under way; false once there is nothing more
    // to watch for (the stream ended, or the stash is full).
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

    // A write found the connection broken: what was kept goes, and the
    // close follows what was read before it.
    void WriteFailed(int error) {
        core.lastError = error;
        DropPending();
        if (core.writeNotifier) core.writeNotifier->setEnabled(false);
        stashedClose = true;
        PostHandOver();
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
        auto same = [&] { return !Writing() && core.generation == gen && core.fd >= 0; };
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
        DropPending();
        DropStash();
        connected = false;
        if (onClose) onClose();
        --core.activations;
    }

    void OnReadable() {
        const std::shared_ptr<Impl> self = shared_from_this();
        if (core.fd < 0) return;
        if (Writing()) {
            // Read on, so that a peer that waits for us to read does not
            // stall the write; until the stash takes no more.
            if (!Stash() && core.readNotifier) core.readNotifier->setEnabled(false);
            return;
        }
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

    // Hands the stack what it takes of `length` bytes at `data`: how many it
    // took, or -1 when the connection broke.
    std::ptrdiff_t SendNow(const std::uint8_t* data, std::size_t length) {
        std::size_t sent = 0;
        while (sent < length) {
            const ssize_t n = ::send(core.fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            WriteFailed(errno);
            return -1;
        }
        return static_cast<std::ptrdiff_t>(sent);
    }

    // The kept bytes, as far as the stack takes them. False when the
    // connection broke.
    bool Drain() {
        const std::ptrdiff_t taken = SendNow(pending.data() + pendingFrom, pending.size() - pendingFrom);
        if (taken < 0) return false;
        pendingFrom += static_cast<std::size_t>(taken);
        return true;
    }

    void OnWritable() {
        const std::shared_ptr<Impl> self = shared_from_this();
        if (core.fd < 0) return;
        if (connecting) {
            FinishConnect();
            return;
        }
        if (!Drain() || Writing()) return;
        DropPending();
        core.writeNotifier->setEnabled(false);
        const std::uint64_t gen = core.generation;
        ++core.activations;
        if (onWritten) onWritten();
        --core.activations;
        if (core.generation != gen || core.fd < 0) return;
        // Input that came meanwhile follows now, before anything newer.
        if (core.readNotifier && !Writing()) core.readNotifier->setEnabled(true);
        PostHandOver();
    }
};

TcpSocket::TcpSocket() : impl(std::make_shared<Impl>()) { }

TcpSocket::~TcpSocket() {
    if (impl->core.activations == 0) {
        impl->onData = nullptr;
        impl->onClose = nullptr;
        impl->onWritten = nullptr;
    }
    impl->Reset();
}

void TcpSocket::SetHandlers(DataHandler onData, CloseHandler onClose, WrittenHandler onWritten) {
    impl->onData = std::move(onData);
    impl->onClose = std::move(onClose);
    impl->onWritten = std::move(onWritten);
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

namespace {

enum class ConnectBegin { Connected, InProgress, Failed };

// The connect call itself; `error` holds why it failed.
ConnectBegin BeginConnect(int fd, bool& attempted, const std::string& host, std::uint16_t port, int& error) {
    if (fd < 0) {
        error = EBADF;
        return ConnectBegin::Failed;
    }
    if (attempted) {
        error = EISCONN;
        return ConnectBegin::Failed;
    }
    attempted = true;
    sockaddr_in to{};
    if (!ToSockAddr(host, port, to)) {
        error = EINVAL;
        return ConnectBegin::Failed;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return ConnectBegin::Connected;
    error = errno;
    return error == EINPROGRESS || error == EINTR ? ConnectBegin::InProgress : ConnectBegin::Failed;
}

}  // namespace

bool TcpSocket::Connect(const std::string& host, std::uint16_t port) {
    const std::shared_ptr<Impl> self = impl;
    SocketCore& core = self->core;
    int error = 0;
    switch (BeginConnect(core.fd, self->attempted, host, port, error)) {
        case ConnectBegin::Connected: return self->Established(0);
        case ConnectBegin::Failed: core.lastError = error; return false;
        case ConnectBegin::InProgress: break;
    }
    if (core.WaitWritableHere() == WaitOutcome::Gone) {
        core.lastError = ECANCELED;
        return false;
    }
    return self->ConnectOutcome(error);
}

TcpSocket::ConnectStart TcpSocket::StartConnect(const std::string& host, std::uint16_t port,
                                                std::function<void(bool)> onOutcome) {
    const std::shared_ptr<Impl> self = impl;
    SocketCore& core = self->core;
    int error = 0;
    switch (BeginConnect(core.fd, self->attempted, host, port, error)) {
        case ConnectBegin::Connected: return self->Established(0) ? ConnectStart::Connected : ConnectStart::Failed;
        case ConnectBegin::Failed: core.lastError = error; return ConnectStart::Failed;
        case ConnectBegin::InProgress: break;
    }
    self->connecting = true;
    self->onConnectOutcome = std::move(onOutcome);
    self->WatchWrites();
    return ConnectStart::Pending;
}

TcpSocket::WriteResult TcpSocket::Write(const std::uint8_t* data, std::size_t length) {
    const std::shared_ptr<Impl> self = impl;
    SocketCore& core = self->core;
    if (core.fd < 0 || !self->connected || self->stashedClose) {
        core.lastError = ENOTCONN;
        return WriteResult::Failed;
    }
    if (!self->Writing()) {
        // Straight to the stack; only what it does not take now is kept.
        const std::ptrdiff_t taken = self->SendNow(data, length);
        if (taken < 0) return WriteResult::Failed;
        if (static_cast<std::size_t>(taken) == length) return WriteResult::Written;
        self->pending.assign(data + taken, data + length);
        self->pendingFrom = 0;
    } else {
        self->pending.insert(self->pending.end(), data, data + length);  // behind bytes kept before
    }
    self->WatchWrites();
    return WriteResult::Pending;
}

std::size_t TcpSocket::PendingBytes() const { return impl->pending.size() - impl->pendingFrom; }

}  // namespace platform
