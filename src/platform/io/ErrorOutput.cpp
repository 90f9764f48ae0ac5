/*
 * Writes whole texts to descriptors with SIGPIPE held back, and gives errno text in the C locale.
 * WriteStderr reduces WriteAll's errno to success or failure.
 */
#include "platform/io/ErrorOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <pthread.h>
#include <unistd.h>

namespace platform {

int WriteAll(int fd, std::string_view text, std::size_t* written) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // A SIGPIPE pending before the write belongs to someone else; leave it.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);

    int failure = 0;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 sets no errno, so it is reported as EIO.
            failure = n < 0 ? errno : EIO;
            // Only a SIGPIPE this write raised is taken, and the zero timeout means sigtimedwait
            // never waits.
            if (failure == EPIPE && !wasPending) {
                const timespec zero{0, 0};
                while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Also set on failure: with 10 bytes of which 4 went out before EPIPE, written is 4.
    if (written != nullptr) *written = text.size() - left;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return failure;
}

std::string ErrorText(int err) {
    // Made once for the process; if newlocale fails, strerror_r in the current locale is used.
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", nullptr);
    if (english != nullptr) return ::strerror_l(err, english);
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in `buffer`.
    return ::strerror_r(err, buffer, sizeof buffer);
}

bool WriteStderr(std::string_view text) { return WriteAll(STDERR_FILENO, text) == 0; }

}  // namespace platform
