#include "platform/gui/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The pipe's writing end, read by the signal handler: only this atomic and
// write(2), both safe in a handler.
std::atomic<int> signalPipeWrite{-1};

void OnTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const int fd = signalPipeWrite.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // A full pipe drops the byte: enough signals are waiting already.
        [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

constexpr int kSignals[] = {SIGINT, SIGTERM};

}  // namespace

struct TerminationSignals::Impl {
    Handler handler;
    int fds[2] = {-1, -1};
    struct sigaction previous[2] = {};
    bool installed = false;
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals(Handler onSignal) : impl(std::make_unique<Impl>()) {
    impl->handler = std::move(onSignal);
    if (signalPipeWrite.load() >= 0 || ::pipe2(impl->fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        impl->fds[0] = impl->fds[1] = -1;
        return;
    }
    signalPipeWrite.store(impl->fds[1]);
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the loop learns of the signal from the pipe.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &action, &impl->previous[i]);
    impl->installed = true;

    impl->notifier = std::make_unique<QSocketNotifier>(impl->fds[0], QSocketNotifier::Read);
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char numbers[16];
        for (;;) {
            const ssize_t n = ::read(impl->fds[0], numbers, sizeof numbers);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) impl->handler(numbers[i]);
        }
    });
}

TerminationSignals::~TerminationSignals() {
    if (impl->installed) {
        for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &impl->previous[i], nullptr);
        signalPipeWrite.store(-1);
    }
    impl->notifier.reset();
    for (int fd : impl->fds) {
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace platform
