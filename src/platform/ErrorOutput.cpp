/*
 * Writes text to standard error in full, holding SIGPIPE back so that a vanished reader makes the
 * write fail instead of ending the process.
 */
#include "platform/ErrorOutput.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace platform {

bool WriteStderr(std::string_view text) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // A SIGPIPE pending before the write belongs to someone else; leave it.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // Checked before blocking, so that only a SIGPIPE raised by this write is consumed below.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);

    bool complete = true;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, since retrying it could loop forever.
        if (n <= 0) {
            complete = false;
            if (n < 0 && errno == EPIPE && !wasPending) {
                const timespec zero{0, 0};
                // Accepts the pending SIGPIPE without waiting, so restoring the mask does not
                // deliver it.
                while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The earlier mask is restored on every path, including failure.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return complete;
}

}  // namespace platform
