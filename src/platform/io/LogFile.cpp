#include "platform/io/LogFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/io/ErrorOutput.h"

namespace platform {

using namespace std::chrono_literals;

namespace {

// Lines that wait for a slow reader: a few seconds of a busy channel.
constexpr std::size_t kQueueBytes = 1024 * 1024;
// A reader that takes nothing for this long, with lines waiting, ends the log.
constexpr auto kStalledReader = 2000ms;
// How long closing waits for the reader to take what is queued.
constexpr int kCloseFlushMs = 1000;

// A log that outgrows the file size limit (ulimit -f) fails with EFBIG, as
// on a full disk, instead of ending the program with SIGXFSZ. Left alone
// when the program has a use of its own for the signal.
void KeepSizeLimitFromEndingTheProgram() {
    struct sigaction current { };
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

LogFile::~LogFile() { Close(); }

int LogFile::Open(const std::string& path, QueuedWriter::DropNote dropNote) {
    Close();
    // O_NONBLOCK: opening a FIFO without a reader fails at once (ENXIO), and
    // the queue's writes never wait in the kernel.
    const int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (opened < 0) return errno;
    fd = opened;
    failureReturned = false;
    struct stat status { };
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        KeepSizeLimitFromEndingTheProgram();
        return 0;
    }
    queue = std::make_unique<QueuedWriter>(
        fd, QueuedWriter::Options{.capacity = kQueueBytes, .endOnFailure = true, .stallLimit = kStalledReader});
    queue->SetDropNote(std::move(dropNote));
    return 0;
}

int LogFile::Close() {
    if (fd < 0) return 0;
    int err = 0;
    if (queue) {
        const bool complete = queue->Stop(kCloseFlushMs);
        err = queue->Failure();
        if (err == 0 && !complete) err = EAGAIN;
        if (failureReturned) err = 0;
        queue.reset();
    }
    ::close(fd);
    fd = -1;
    return err;
}

int LogFile::Append(std::string_view line) {
    if (fd < 0) return EBADF;
    if (!queue) return WriteLine(line);
    if (queue->Empty()) {
        // Nothing waits for the reader: the line goes out at once, as far
        // as the reader has room, and a failure is this line's.
        std::size_t written = 0;
        const int err = WriteAll(fd, line, &written);
        if (err != EAGAIN) return err;
        line.remove_prefix(written);
    }
    if (queue->Push(std::string(line))) return 0;
    // Not taken: dropped and counted (its note follows when there is room),
    // or the writer has ended on a failure.
    const int failure = queue->Failure();
    if (failure != 0) failureReturned = true;
    return failure;
}

// One call in the common case. A regular file raises no SIGPIPE, and a
// write to it is not cut short by a signal that the program survives.
int LogFile::WriteLine(std::string_view line) {
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace platform
