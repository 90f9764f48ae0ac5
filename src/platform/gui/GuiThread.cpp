#include "platform/gui/GuiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Qt's event queue is not instrumented for ThreadSanitizer: tell it that an
// event's posting happens before its delivery, as Qt guarantees.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define OVELIN_TSAN_RELEASE(addr) __tsan_release(addr)
#define OVELIN_TSAN_ACQUIRE(addr) __tsan_acquire(addr)
#else
#define OVELIN_TSAN_RELEASE(addr) static_cast<void>(addr)
#define OVELIN_TSAN_ACQUIRE(addr) static_cast<void>(addr)
#endif

namespace platform {

namespace {

// One synchronous hand-over. Shared by the waiting worker and the posted
// event, so either side may be the last to let go of it.
struct SyncCall {
    enum State : int { Pending, Running, Done, Abandoned };

    explicit SyncCall(std::function<void()> fn) : call(std::move(fn)), doneFd(eventfd(0, EFD_CLOEXEC)) { }
    ~SyncCall() {
        if (doneFd >= 0) {
            ::close(doneFd);
        }
    }
    SyncCall(const SyncCall&) = delete;
    SyncCall& operator=(const SyncCall&) = delete;

    std::function<void()> call;
    std::atomic<int> state{Pending};
    int doneFd;
};

class SyncCallEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit SyncCallEvent(std::shared_ptr<SyncCall> call) : QEvent(EventType()), sync(std::move(call)) { }
    std::shared_ptr<SyncCall> sync;
};

class PostedCallEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit PostedCallEvent(std::function<void()> fn) : QEvent(EventType()), call(std::move(fn)) { }
    std::function<void()> call;
};

void SignalDone(int fd) {
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

}  // namespace

GuiHandOff::GuiHandOff(ChunkHandler handler) : onChunk(std::move(handler)) { }

GuiHandOff::~GuiHandOff() = default;

bool GuiHandOff::event(QEvent* event) {
    OVELIN_TSAN_ACQUIRE(this);
    if (event->type() == PostedCallEvent::EventType()) {
        static_cast<PostedCallEvent*>(event)->call();
        return true;
    }
    if (event->type() != SyncCallEvent::EventType()) {
        return QObject::event(event);
    }
    SyncCall& sync = *static_cast<SyncCallEvent*>(event)->sync;
    int expected = SyncCall::Pending;
    if (!sync.state.compare_exchange_strong(expected, SyncCall::Running)) {
        return true;  // abandoned by a stop request before it could start
    }
    sync.call();
    sync.state.store(SyncCall::Done);
    SignalDone(sync.doneFd);
    return true;
}

bool GuiHandOff::RunAndWait(std::function<void()> call, int stopFd) {
    if (QThread::currentThread() == thread()) {
        call();
        return true;
    }
    auto sync = std::make_shared<SyncCall>(std::move(call));
    if (sync->doneFd < 0) {
        return false;
    }
    // Posted to this object: if the window goes away first, the event is
    // dropped unrun, and the worker's stop request ends its wait. Everything
    // the GUI thread will read is made before the release.
    auto* event = new SyncCallEvent(sync);
    OVELIN_TSAN_RELEASE(this);
    QCoreApplication::postEvent(this, event);

    pollfd fds[2] = {{sync->doneFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const nfds_t count = stopFd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents & POLLIN) {
            // Pairs with the store of Done: the call's effects are visible here.
            return sync->state.load(std::memory_order_acquire) == SyncCall::Done;
        }
        if (count == 2 && fds[1].revents != 0) {
            break;
        }
    }
    // Stop requested. A call that has not started never will; one that is
    // running finishes on the GUI thread without us.
    int expected = SyncCall::Pending;
    if (sync->state.compare_exchange_strong(expected, SyncCall::Abandoned)) {
        return false;
    }
    return expected == SyncCall::Done;
}

void GuiHandOff::Post(std::function<void()> call) {
    // The same queue as RunAndWait's: the calls run in the order they came.
    auto* event = new PostedCallEvent(std::move(call));
    OVELIN_TSAN_RELEASE(this);
    QCoreApplication::postEvent(this, event);
}

void GuiHandOff::DeliverChunk(std::span<const std::uint8_t> chunk, MonotonicTime endedAt) {
    if (onChunk) {
        onChunk(chunk, endedAt);
    }
}

struct TickTimer::Impl {
    QTimer timer;
};

TickTimer::TickTimer(std::function<void()> onTick) : impl(std::make_unique<Impl>()) {
    impl->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl->timer, &QTimer::timeout, this, [tick = std::move(onTick)] { tick(); });
}

TickTimer::~TickTimer() = default;

void TickTimer::Start(int periodMs) {
    impl->timer.setSingleShot(false);
    impl->timer.start(periodMs);
}

void TickTimer::StartOnce(int delayMs) {
    impl->timer.setSingleShot(true);
    impl->timer.start(delayMs);
}

void TickTimer::Stop() { impl->timer.stop(); }

bool TickTimer::IsActive() const { return impl->timer.isActive(); }

}  // namespace platform
