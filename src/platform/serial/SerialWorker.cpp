#include "platform/serial/SerialWorker.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/serial/SerialDevice.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

void SignalEvent(int fd) {
    if (fd < 0) return;
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void DrainEvent(int fd) {
    std::uint64_t value = 0;
    while (::read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool EventSet(int fd) {
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

timespec ToTimespec(Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

enum class Wake { Ready, Stop, TimedOut, Failed };

// Waits until `fd` shows `events` (or a hang-up), the stop request comes or
// `deadline` passes. A signal restarts the wait with the time that is left.
Wake WaitReady(int fd, short events, int stop, Clock::time_point deadline, short& revents, int& err) {
    for (;;) {
        const Clock::duration remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return Wake::TimedOut;
        pollfd fds[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
        const timespec wait = ToTimespec(remaining);
        if (::ppoll(fds, 2, &wait, nullptr) < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return Wake::Failed;
        }
        if (fds[1].revents != 0) return Wake::Stop;
        if (fds[0].revents != 0) {
            revents = fds[0].revents;
            return Wake::Ready;
        }
    }
}

constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

SerialWorker::SerialWorker() = default;

SerialWorker::~SerialWorker() {
    RequestStop();
    Join();
    CloseEvents();
}

bool SerialWorker::Reset() {
    CloseEvents();
    writeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        std::lock_guard lock(txLock);
        txPending.clear();
        txReplyEnd = nullptr;
        txBefore = BeforeWrite::Purge;
        txRequested = false;
    }
    passes.store(0, std::memory_order_relaxed);
    return writeFd >= 0 && stopFd >= 0;
}

bool SerialWorker::Start(int fd, std::mutex& lock, const SerialTiming& lineTiming, Handlers workerHandlers,
                         const char* name) {
    if (thread.joinable()) {
        RequestStop();
        Join();
    }
    if (fd < 0 || stopFd < 0 || writeFd < 0) {
        return false;
    }
    DrainEvent(stopFd);  // a stop request for an earlier worker
    portFd = fd;
    portLock = &lock;
    timing = lineTiming;
    handlers = std::move(workerHandlers);
    readBuffer.assign(timing.readSize, 0);
    readIntervalUs.store(timing.readInterval.count(), std::memory_order_relaxed);
    replyEnd = nullptr;
    {
        std::lock_guard endGuard(endLock);
        ended = false;
    }
    running.store(true);
    try {
        thread = std::thread([this] { Loop(); });
        // Named here, not by the worker, so the name is there when Start returns.
        ::pthread_setname_np(thread.native_handle(), name);
    } catch (const std::system_error&) {
        running.store(false);
        std::lock_guard endGuard(endLock);
        ended = true;
        return false;
    }
    return true;
}

void SerialWorker::RequestStop() { SignalEvent(stopFd); }

bool SerialWorker::StopRequested() const { return EventSet(stopFd); }

bool SerialWorker::WaitEnded(std::chrono::milliseconds bound) {
    std::unique_lock lock(endLock);
    return endSignal.wait_for(lock, bound, [this] { return ended; });
}

void SerialWorker::Join() {
    if (thread.joinable()) thread.join();
}

void SerialWorker::RequestTransmit(std::span<const std::uint8_t> bytes, ReplyEnd end, BeforeWrite before) {
    if (writeFd < 0) {
        return;  // never reset: there is nobody to transmit
    }
    {
        std::lock_guard lock(txLock);
        txPending.assign(bytes.begin(), bytes.end());
        txReplyEnd = std::move(end);
        txBefore = before;
        txRequested = true;
    }
    SignalEvent(writeFd);
}

void SerialWorker::SetReadInterval(std::chrono::microseconds interval) {
    readIntervalUs.store(interval.count(), std::memory_order_relaxed);
}

void SerialWorker::Loop() {
    // No purge here: the open discarded what came before it, and what came
    // since (a request right after the open) is the peer's and is read.
    for (;;) {
        passes.fetch_add(1, std::memory_order_relaxed);
        // The order of the set is the priority: stop, line, transmit.
        pollfd fds[3] = {{stopFd, POLLIN, 0}, {portFd, POLLIN, 0}, {writeFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            // poll fails only for want of memory or on a broken set; going
            // round again would spin, so report once and end.
            handlers.error(SerialOp::Wait, errno);
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        Outcome outcome = Outcome::Continue;
        if (fds[1].revents != 0) {
            outcome = ReceiveChars((fds[1].revents & kHangUp) != 0);
            if (outcome == Outcome::Continue && !handlers.lineEvent()) outcome = Outcome::Stop;
        } else if (fds[2].revents != 0) {
            outcome = WriteChars();
        }
        if (outcome != Outcome::Continue) {
            break;
        }
    }
    {
        std::lock_guard lock(*portLock);
        handlers.ended();
    }
    running.store(false);
    {
        std::lock_guard lock(endLock);
        ended = true;
    }
    endSignal.notify_all();
}

SerialWorker::Outcome SerialWorker::ReceiveChars(bool hangUpSeen) {
    for (;;) {
        int err = 0;
        int waiting = 0;
        {
            std::lock_guard lock(*portLock);
            waiting = SerialBytesWaiting(portFd, err);
        }
        if (waiting < 0) {
            // Only a terminal that has gone fails to count its input; asking
            // again would fail again.
            handlers.error(SerialOp::Read, err);
            return Outcome::DeviceGone;
        }
        // After a hang-up the read below tells whether anything is left.
        if (waiting == 0 && !hangUpSeen) {
            return Outcome::Continue;
        }
        hangUpSeen = false;

        std::size_t count = 0;
        bool waitFailed = false;
        Outcome outcome;
        {
            std::lock_guard lock(*portLock);
            outcome = ReadChunk(count, err, waitFailed);
        }
        // The first chunk after a frame is its reply, however it ended.
        if (count > 0) replyEnd = nullptr;
        const MonotonicTime endedAt = MonotonicNow();
        const std::span<const std::uint8_t> chunk(readBuffer.data(), count);
        if (outcome == Outcome::Stop) {
            return outcome;
        }
        if (outcome == Outcome::DeviceGone) {
            // What arrived before the device went is still delivered; then
            // one report, and the worker ends instead of reading a dead line.
            if (count > 0 && !handlers.chunk(chunk, endedAt)) return Outcome::Stop;
            handlers.error(SerialOp::Read, err);
            return Outcome::DeviceGone;
        }
        if (waitFailed) {
            handlers.error(SerialOp::ReadWait, err);
        }
        if (!handlers.chunk(chunk, endedAt)) {
            return Outcome::Stop;
        }
    }
}

SerialWorker::Outcome SerialWorker::ReadChunk(std::size_t& count, int& err, bool& waitFailed) {
    const std::size_t size = readBuffer.size();
    const Clock::time_point overall = Clock::now() + timing.totalConstant + timing.totalPerByte * size;
    Clock::time_point lastByte{};
    bool hungUp = false;
    count = 0;
    while (count < size) {
        const ssize_t n = ::read(portFd, readBuffer.data() + count, size - count);
        if (n > 0) {
            count += static_cast<std::size_t>(n);
            lastByte = Clock::now();
            const std::span<const std::uint8_t> received(readBuffer.data(), count);
            const auto fresh = static_cast<std::size_t>(n);
            // Both hear every read: a chunk end may keep count of the frame.
            const bool replyWhole = replyEnd && replyEnd(received, fresh);
            const bool frameWhole = handlers.chunkEnd && handlers.chunkEnd(received, fresh);
            if (replyWhole || frameWhole) return Outcome::Continue;
            continue;
        }
        if (n == 0) {  // a terminal reads 0 bytes only once it has hung up
            err = EIO;
            return Outcome::DeviceGone;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            err = errno;
            return Outcome::DeviceGone;
        }
        if (hungUp) {
            err = EIO;
            return Outcome::DeviceGone;
        }
        const std::chrono::microseconds gap(readIntervalUs.load(std::memory_order_relaxed));
        const Clock::time_point deadline = count > 0 ? std::min(lastByte + gap, overall) : overall;
        short revents = 0;
        switch (WaitReady(portFd, POLLIN, stopFd, deadline, revents, err)) {
            case Wake::Ready: hungUp = (revents & kHangUp) != 0; break;
            case Wake::Stop: return Outcome::Stop;
            case Wake::TimedOut: return Outcome::Continue;
            case Wake::Failed: waitFailed = true; return Outcome::Continue;
        }
    }
    return Outcome::Continue;
}

SerialWorker::Outcome SerialWorker::WriteChars() {
    DrainEvent(writeFd);
    std::vector<std::uint8_t> frame;
    BeforeWrite before = BeforeWrite::Purge;
    {
        std::lock_guard lock(txLock);
        if (!txRequested) return Outcome::Continue;
        frame.swap(txPending);
        before = txBefore;
        replyEnd = std::move(txReplyEnd);
        txReplyEnd = nullptr;
        txRequested = false;
    }

    Outcome outcome = Outcome::Continue;
    int failedErr = 0;
    MonotonicTime handedAt{};
    {
        std::lock_guard lock(*portLock);
        if (before == BeforeWrite::Purge) PurgeSerialDevice(portFd);
        std::size_t offset = 0;
        bool givenUp = false;
        while (offset < frame.size() && !givenUp && failedErr == 0 && outcome == Outcome::Continue) {
            const std::size_t piece = std::min(timing.writePiece, frame.size() - offset);
            const Clock::time_point deadline = Clock::now() + timing.totalConstant + timing.totalPerByte * piece;
            std::size_t done = 0;
            while (done < piece) {
                const ssize_t n = ::write(portFd, frame.data() + offset + done, piece - done);
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno != EAGAIN) {
                    failedErr = errno;
                    break;
                }
                // The output is full: wait for room, the stop request or the time-out.
                short revents = 0;
                const Wake wake = WaitReady(portFd, POLLOUT, stopFd, deadline, revents, failedErr);
                if (wake == Wake::TimedOut) {
                    givenUp = true;  // as a timed-out write: the rest is not sent
                    break;
                }
                if (wake == Wake::Stop) {
                    outcome = Outcome::Stop;
                    break;
                }
                if (wake == Wake::Failed) break;
            }
            offset += piece;
        }
        // write() returns once the driver holds the bytes; nothing drains the
        // output, so this is when the last byte was handed over.
        handedAt = MonotonicNow();
    }
    if (outcome == Outcome::Stop) {
        return outcome;
    }
    if (failedErr != 0) {
        handlers.error(SerialOp::Write, failedErr);
        if (SerialDeviceGoneError(failedErr)) return Outcome::DeviceGone;
    }
    handlers.transmitted(handedAt);
    return Outcome::Continue;
}

void SerialWorker::CloseEvents() {
    for (int* fd : {&writeFd, &stopFd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

bool SerialDeviceGoneError(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

}  // namespace platform
