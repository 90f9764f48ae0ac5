#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ErrorOutput.h"

namespace platform {

LogFile::~LogFile() { Close(); }

int LogFile::Open(const std::string& path) {
    Close();
    // O_NONBLOCK: opening a FIFO without a reader fails at once (ENXIO), and
    // later writes that would wait fail with EAGAIN.
    const int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (opened < 0) return errno;
    fd = opened;
    struct stat status { };
    regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    return 0;
}

int LogFile::Close() {
    if (fd < 0) return 0;
    ::close(fd);
    fd = -1;
    return 0;
}

int LogFile::Append(std::string_view line) {
    if (fd < 0) return EBADF;
    if (!regular) return WriteAll(fd, line);
    // One write per line, whole or failed: the common case costs one call.
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::string ErrorText(int err) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in `buffer`.
    return ::strerror_r(err, buffer, sizeof buffer);
}

}  // namespace platform
