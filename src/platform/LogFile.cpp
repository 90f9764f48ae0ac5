#include "platform/LogFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/ErrorOutput.h"
#include "platform/LogRing.h"

namespace platform {

using namespace std::chrono_literals;

namespace {

using logring::Header;

// Lines closer together than this are a burst, and go through the writer.
constexpr auto kBurstGap = 2ms;
// How long a line waits for room in a full queue before the log fails.
constexpr auto kFullQueueWait = 500ms;
// How long closing waits for the writer to write what is queued.
constexpr auto kDrainWait = 3s;

}  // namespace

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
    lastAppend.reset();
    StartWriter();
    return 0;
}

// Without a writer (no shared memory, no process) every line is written at
// once: slower in a burst, never less safe.
void LogFile::StartWriter() {
    const int ringFd = ::memfd_create("ovelin-log-ring", MFD_CLOEXEC);
    if (ringFd < 0) return;
    int ends[2] = {-1, -1};
    void* mapping = MAP_FAILED;
    if (::ftruncate(ringFd, static_cast<off_t>(logring::kMappedBytes)) == 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        mapping = ::mmap(nullptr, logring::kMappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, ringFd, 0);
    }
    if (mapping != MAP_FAILED) {
        const int pid = logring::SpawnWriter(fd, ringFd, ends[1]);
        if (pid > 0) {
            ring = mapping;
            wakeFd = ends[0];
            writerPid = pid;
            queued = 0;
            ends[0] = -1;
        } else {
            ::munmap(mapping, logring::kMappedBytes);
        }
    }
    for (const int end : ends) {
        if (end >= 0) ::close(end);
    }
    ::close(ringFd);
}

int LogFile::Close() {
    if (fd < 0) return 0;
    const int err = StopWriter();
    ::close(fd);
    fd = -1;
    return err;
}

int LogFile::StopWriter() {
    if (ring == nullptr) return 0;
    // The end of the stream tells the writer to write what is left and
    // leave; its own end closing tells us it has.
    ::shutdown(wakeFd, SHUT_WR);
    const MonotonicTime deadline = MonotonicNow() + kDrainWait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - MonotonicNow());
        if (left <= 0ms) {
            // A writer stuck on a reader that takes nothing.
            ::kill(writerPid, SIGKILL);
            break;
        }
        pollfd end{wakeFd, POLLIN, 0};
        const int r = ::poll(&end, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char byte;
        const ssize_t n = ::recv(wakeFd, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    // It has closed its end, so it is on its way out: reaped within moments.
    for (int tries = 0; tries < 1000; ++tries) {
        const pid_t reaped = ::waitpid(writerPid, nullptr, WNOHANG);
        if (reaped == writerPid || (reaped < 0 && errno != EINTR)) break;
        std::this_thread::sleep_for(1ms);
    }
    const Header* header = logring::HeaderOf(ring);
    int err = header->failure.load(std::memory_order_acquire);
    if (err == 0 && header->tail.load(std::memory_order_acquire) != queued) err = EIO;
    ::munmap(ring, logring::kMappedBytes);
    ring = nullptr;
    ::close(wakeFd);
    wakeFd = -1;
    writerPid = -1;
    return err;
}

int LogFile::Append(std::string_view line) {
    if (fd < 0) return EBADF;
    const MonotonicTime now = MonotonicNow();
    const bool burst = lastAppend && now - *lastAppend < kBurstGap;
    lastAppend = now;
    if (ring != nullptr) {
        const Header* header = logring::HeaderOf(ring);
        if (const int failure = header->failure.load(std::memory_order_acquire); failure != 0) return failure;
        // Only with nothing queued may a line go straight to the file: the
        // lines before it are then all written.
        if (burst || header->tail.load(std::memory_order_acquire) != queued) return Queue(line);
    }
    std::size_t written = 0;
    const int err = regular ? WriteRegular(line, written) : WriteAll(fd, line, &written);
    // A reader that is slow for the moment: the writer waits for it.
    if (err == EAGAIN && ring != nullptr) return Queue(line.substr(written));
    return err;
}

int LogFile::Queue(std::string_view line) {
    if (line.size() > logring::kDataBytes) return EMSGSIZE;
    Header* header = logring::HeaderOf(ring);
    std::optional<MonotonicTime> deadline;
    while (logring::kDataBytes - (queued - header->tail.load(std::memory_order_acquire)) < line.size()) {
        if (const int failure = header->failure.load(std::memory_order_acquire); failure != 0) return failure;
        if (!deadline) deadline = MonotonicNow() + kFullQueueWait;
        if (MonotonicNow() > *deadline) return EAGAIN;
        WakeWriter();
        std::this_thread::sleep_for(200us);
    }
    char* data = logring::DataOf(ring);
    const std::size_t at = static_cast<std::size_t>(queued & (logring::kDataBytes - 1));
    const std::size_t first = std::min(line.size(), logring::kDataBytes - at);
    std::memcpy(data + at, line.data(), first);
    std::memcpy(data, line.data() + first, line.size() - first);
    queued += line.size();
    header->head.store(queued);
    if (header->writerAsleep.load() != 0) WakeWriter();
    return 0;
}

// A regular file raises no SIGPIPE: no signal mask to hold, one call in
// the common case.
int LogFile::WriteRegular(std::string_view line, std::size_t& written) {
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

void LogFile::WakeWriter() {
    const char byte = 'w';
    // A full stream already holds wake-ups; a writer that is gone shows as
    // a queue that does not drain.
    ::send(wakeFd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace platform
