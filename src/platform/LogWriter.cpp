// The log writer process: this same program started afresh by SpawnWriter,
// taken aside before main() runs. It writes the lines a program queues in
// the shared ring to the log file, and outlives a crash of that program
// long enough to write every line it had queued.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/LogRing.h"

extern char** environ;

namespace platform::logring {

namespace {

constexpr const char* kWriterName = "ovelin-log-writer";
constexpr const char* kWriterMark = "--log-writer-process";
// Where the writer finds what it was handed.
constexpr int kFileFd = 3;
constexpr int kRingFd = 4;
constexpr int kWakeFd = 5;
// A pipe or FIFO whose reader takes nothing for this long fails the log.
constexpr int kStalledReaderMs = 2000;

// Writes the ring's bytes [from, to) to the file. Returns 0 or the errno.
int WriteRange(int fd, const char* data, std::uint64_t from, std::uint64_t to, bool regular) {
    while (from != to) {
        const std::size_t at = static_cast<std::size_t>(from & (kDataBytes - 1));
        const std::size_t left = static_cast<std::size_t>(to - from);
        const std::size_t first = left < kDataBytes - at ? left : kDataBytes - at;
        iovec parts[2] = {{const_cast<char*>(data + at), first}, {const_cast<char*>(data), left - first}};
        const ssize_t n = ::writev(fd, parts, left > first ? 2 : 1);
        if (n > 0) {
            from += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && !regular) {
            pollfd ready{fd, POLLOUT, 0};
            const int r = ::poll(&ready, 1, kStalledReaderMs);
            if (r > 0 || (r < 0 && errno == EINTR)) continue;
            return EAGAIN;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

[[noreturn]] void RunWriter() {
    // The program's end, not a signal, ends the writer: a Ctrl+C or a
    // SIGTERM meant for the program would otherwise lose its last lines.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTOU, SIGXFSZ}) ::signal(sig, SIG_IGN);
    ::prctl(PR_SET_NAME, "ovelin-log", 0, 0, 0);

    struct stat ringStatus { };
    if (::fstat(kRingFd, &ringStatus) != 0 || static_cast<std::size_t>(ringStatus.st_size) != kMappedBytes) ::_exit(2);
    void* mapping = ::mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kRingFd, 0);
    if (mapping == MAP_FAILED) ::_exit(2);
    ::close(kRingFd);
    Header* header = HeaderOf(mapping);
    const char* data = DataOf(mapping);
    struct stat fileStatus { };
    const bool regular = ::fstat(kFileFd, &fileStatus) == 0 && S_ISREG(fileStatus.st_mode);

    bool programEnded = false;
    for (;;) {
        const std::uint64_t tail = header->tail.load(std::memory_order_relaxed);
        const std::uint64_t head = header->head.load(std::memory_order_acquire);
        if (head != tail) {
            const int err = WriteRange(kFileFd, data, tail, head, regular);
            if (err != 0) {
                header->failure.store(err, std::memory_order_release);
                ::_exit(1);
            }
            header->tail.store(head, std::memory_order_release);
            continue;
        }
        if (programEnded) ::_exit(0);
        // A burst's next line usually comes within this pause; waiting for
        // it here spares the program a wake-up call for every line, and
        // writes a burst in batches of a millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (header->head.load(std::memory_order_acquire) != tail) continue;
        header->writerAsleep.store(1);
        if (header->head.load() == tail) {
            pollfd wake{kWakeFd, POLLIN, 0};
            if (::poll(&wake, 1, -1) > 0) {
                char bytes[64];
                const ssize_t n = ::recv(kWakeFd, bytes, sizeof bytes, MSG_DONTWAIT);
                // End of stream: the program closed the log, or it is gone.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) programEnded = true;
            }
        }
        header->writerAsleep.store(0);
    }
}

// Runs before main() of any program that can log: the writer started by
// SpawnWriter never reaches the program's own start-up.
__attribute__((constructor)) void TakeAsideTheWriter(int argc, char** argv, char**) {
    if (argc == 2 && argv != nullptr && std::strcmp(argv[0], kWriterName) == 0 &&
        std::strcmp(argv[1], kWriterMark) == 0) {
        RunWriter();
    }
}

}  // namespace

int SpawnWriter(int fileFd, int ringFd, int wakeFd) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // Its own session: no terminal's signals, no job control. An empty
    // signal mask, whatever the calling thread holds.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    // Lifted above the three target numbers first, so that no hand-over
    // overwrites a descriptor still to be handed over.
    const int fileHigh = ::fcntl(fileFd, F_DUPFD_CLOEXEC, 10);
    const int ringHigh = ::fcntl(ringFd, F_DUPFD_CLOEXEC, 10);
    const int wakeHigh = ::fcntl(wakeFd, F_DUPFD_CLOEXEC, 10);
    int pid = -1;
    if (fileHigh >= 0 && ringHigh >= 0 && wakeHigh >= 0) {
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
        ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
        ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
        ::posix_spawn_file_actions_adddup2(&actions, fileHigh, kFileFd);
        ::posix_spawn_file_actions_adddup2(&actions, ringHigh, kRingFd);
        ::posix_spawn_file_actions_adddup2(&actions, wakeHigh, kWakeFd);
        // Nothing else of the program's: a socket or a serial port held by
        // the writer would outlive its close in the program.
        ::posix_spawn_file_actions_addclosefrom_np(&actions, kWakeFd + 1);
        char* arguments[] = {const_cast<char*>(kWriterName), const_cast<char*>(kWriterMark), nullptr};
        pid_t spawned = -1;
        if (::posix_spawn(&spawned, "/proc/self/exe", &actions, &attributes, arguments, environ) == 0) pid = spawned;
    }
    for (const int fd : {fileHigh, ringHigh, wakeHigh}) {
        if (fd >= 0) ::close(fd);
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace platform::logring
