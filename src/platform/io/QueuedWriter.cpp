#include "platform/io/QueuedWriter.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/time/Clock.h"

namespace platform {

namespace {

// How often a writer waiting for its descriptor looks for a stop request.
constexpr int kStopCheckMs = 100;
// How long a writer woken by a text lets more gather before writing: a
// stream of lines goes out in a few writes a millisecond apart, instead of
// a wake-up and a write for every line.
constexpr auto kGatherTime = std::chrono::milliseconds(1);

}  // namespace

struct QueuedWriter::State {
    State(int out, const Options& chosen) : fd(out), options(chosen) { }
    const int fd;
    const Options options;
    std::mutex mutex;
    std::condition_variable work;     // a text came, or stop
    std::condition_variable drained;  // the queue became empty, or the writer ended
    std::deque<std::string> texts;    // the front one is being written
    std::size_t bytes = 0;            // of all texts, the one being written included
    std::size_t dropped = 0;          // texts dropped since the last note
    DropNote note;
    int failure = 0;
    bool started = false;
    bool ended = false;
    bool writerIdle = false;  // the writer waits for a text
    std::atomic<bool> stopping{false};
    std::thread thread;
};

namespace {

// One write of at most PIPE_BUF bytes once `fd` can take some: a pipe that
// reports room takes that much without blocking. Returns the bytes written,
// 0 when a stop came first, or minus the errno of a write that failed.
ssize_t WriteWhenReady(int fd, const char* data, std::size_t size, const std::atomic<bool>& stopping,
                       std::optional<std::chrono::milliseconds> stallLimit) {
    const MonotonicTime waitingSince = MonotonicNow();
    while (true) {
        pollfd out{fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, kStopCheckMs);
        if (ready < 0 && errno != EINTR) return -errno;
        if (ready <= 0) {
            if (stopping.load()) return 0;
            if (stallLimit && MonotonicNow() - waitingSince >= *stallLimit) return -EAGAIN;
            continue;
        }
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
        const ssize_t n = ::write(fd, data, size < PIPE_BUF ? size : PIPE_BUF);
        if (n > 0) return n;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        const int err = n < 0 ? errno : EIO;
        if (err == EPIPE && !wasPending) {
            // SIGPIPE is blocked on this thread; take back the one just raised.
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec zero{0, 0};
            while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        return -err;
    }
}

}  // namespace

QueuedWriter::QueuedWriter(int fd, Options options) : state(std::make_shared<State>(fd, options)) { }

QueuedWriter::~QueuedWriter() { Stop(0); }

void QueuedWriter::SetDropNote(DropNote note) {
    std::lock_guard lock(state->mutex);
    state->note = std::move(note);
}

int QueuedWriter::Failure() const {
    std::lock_guard lock(state->mutex);
    return state->failure;
}

bool QueuedWriter::Empty() const {
    std::lock_guard lock(state->mutex);
    return state->bytes == 0;
}

bool QueuedWriter::Push(std::string text) {
    if (text.empty()) return true;
    State& s = *state;
    std::unique_lock lock(s.mutex);
    if (s.ended) return false;
    auto fits = [&s](std::size_t size) { return s.texts.empty() || s.bytes + size <= s.options.capacity; };
    std::string note;
    if (s.dropped > 0 && s.note) note = s.note(s.dropped);
    if (!fits(note.size() + text.size())) {
        ++s.dropped;
        return false;
    }
    if (!note.empty()) {
        s.bytes += note.size();
        s.texts.push_back(std::move(note));
    }
    s.dropped = 0;
    s.bytes += text.size();
    s.texts.push_back(std::move(text));
    if (!s.started) {
        s.started = true;
        s.thread = std::thread([shared = state] { Run(*shared); });
    }
    // Only an idle writer needs waking; a busy one comes back for the rest.
    if (s.writerIdle) s.work.notify_one();
    return true;
}

bool QueuedWriter::Flush(int timeoutMs) {
    State& s = *state;
    std::unique_lock lock(s.mutex);
    return s.drained.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s] { return s.bytes == 0 || s.ended; }) &&
        s.bytes == 0;
}

void QueuedWriter::Run(State& s) {
    // A reader that has gone away must not end the process.
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);

    std::unique_lock lock(s.mutex);
    while (true) {
        if (s.texts.empty() && !s.stopping.load()) {
            s.writerIdle = true;
            s.work.wait(lock, [&s] { return !s.texts.empty() || s.stopping.load(); });
            s.writerIdle = false;
            if (!s.stopping.load()) {
                lock.unlock();
                std::this_thread::sleep_for(kGatherTime);
                lock.lock();
            }
        }
        if (s.texts.empty()) break;
        // Texts stay queued (and counted) until they are out; only this
        // thread takes them off. Several go in one write, as far as one
        // write that cannot block takes, so a fast reader is kept up with.
        std::string batch;
        std::size_t taken = 0;
        for (const std::string& text : s.texts) {
            if (taken > 0 && batch.size() + text.size() > PIPE_BUF) break;
            batch += text;
            ++taken;
        }
        lock.unlock();
        std::size_t done = 0;
        bool stopped = false;
        int failure = 0;
        while (done < batch.size()) {
            const ssize_t n =
                WriteWhenReady(s.fd, batch.data() + done, batch.size() - done, s.stopping, s.options.stallLimit);
            if (n == 0) stopped = true;
            if (n < 0) failure = static_cast<int>(-n);
            if (n <= 0) break;  // what cannot go out is lost, as on a closed pipe
            done += static_cast<std::size_t>(n);
        }
        lock.lock();
        if (failure != 0 && s.options.endOnFailure) {
            s.failure = failure;
            break;
        }
        s.bytes -= batch.size();
        s.texts.erase(s.texts.begin(), s.texts.begin() + static_cast<std::ptrdiff_t>(taken));
        if (stopped) break;
        if (s.texts.empty() && s.dropped > 0 && s.note) {
            std::string note = s.note(s.dropped);
            s.dropped = 0;
            s.bytes += note.size();
            s.texts.push_back(std::move(note));
        }
        if (s.texts.empty()) s.drained.notify_all();
    }
    s.ended = true;
    s.drained.notify_all();
}

bool QueuedWriter::Stop(int timeoutMs) {
    State& s = *state;
    Flush(timeoutMs);
    s.stopping.store(true);
    std::unique_lock lock(s.mutex);
    if (s.started) {
        s.work.notify_one();
        const bool ended =
            s.drained.wait_for(lock, std::chrono::milliseconds(2 * kStopCheckMs), [&s] { return s.ended; });
        if (s.thread.joinable()) {
            lock.unlock();
            ended ? s.thread.join() : s.thread.detach();
            lock.lock();
        }
    }
    s.ended = true;
    return s.bytes == 0 && s.dropped == 0;
}

}  // namespace platform
