/*
 * Writes text to standard output or standard error whole, retrying short and interrupted writes.
 * SIGPIPE is blocked for the calling thread, so a reader that has gone gives false instead of
 * ending the process. The two public writers share WriteAll.
 */
#include "platform/StdoutWriter.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace platform {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

namespace {

bool WriteAll(int fd, std::string_view text) {
    if (text.empty()) return true;

    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // A SIGPIPE pending before we started belongs to someone else; leave it.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);

    bool complete = true;
    bool brokenPipe = false;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            brokenPipe = errno == EPIPE;
            complete = false;
            break;
        }
        // A write of 0 for a non-empty request makes no progress, so the text is reported
        // incomplete.
        if (n == 0) {
            complete = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }

    // This write's EPIPE left a SIGPIPE pending, and the zero-timeout wait takes it before the
    // mask is restored.
    if (brokenPipe && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return complete;
}

}  // namespace

bool WriteStdout(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

bool WriteStderr(std::string_view text) { return WriteAll(STDERR_FILENO, text); }

}  // namespace platform
