#include "comm/serial/SerialPort.h"
#include "comm/serial/SerialOpenReason.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "comm/IComm.h"
#include "platform/HiddenWindow.h"
#include "platform/MessageBox.h"
#include "platform/SerialDevice.h"

namespace Comm {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStopBound{500};

std::string SystemText(int err) {
    char buffer[256];
    // GNU strerror_r: returns a pointer to the text, not always into `buffer`.
    return ::strerror_r(err, buffer, sizeof buffer);
}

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

// Write errors after which the device is gone for good (unplugged, hung up).
bool DeviceGoneError(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
    StopWorker();
    {
        std::lock_guard lock(portLock);
        ClosePort();
    }
    CloseEvents();
}

bool CSerialPort::OpenPort(platform::HiddenWindow* ownerWindow, int number, int baudRate, char parityLetter,
                           int dataBits, int stopBits) {
    const bool opened =
        OpenPort(ownerWindow, platform::ComPortDevicePath(number), baudRate, parityLetter, dataBits, stopBits);
    portNumber = number;
    return opened;
}

bool CSerialPort::OpenPort(platform::HiddenWindow* ownerWindow, const std::string& device, int baudRate,
                           char parityLetter, int dataBits, int stopBits) {
    StopWorker();

    // Fresh events and a fresh transmit request on every call.
    CloseEvents();
    writeEventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopEventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        std::lock_guard lock(txLock);
        txPending.clear();
        txRequested = false;
    }
    owner = ownerWindow;
    portNumber = 0;
    devicePath = device;
    workerPasses.store(0, std::memory_order_relaxed);
    settingsText =
        platform::FormatLineSettings(platform::SerialLineSettings{baudRate, parityLetter, dataBits, stopBits});

    std::string failedWhat;
    int failedErr = 0;
    {
        std::lock_guard lock(portLock);
        ClosePort();
        if (writeEventFd < 0 || stopEventFd < 0) {
            return false;  // no worker could run without its events
        }
        platform::SerialOpenFailure failure;
        portFd = platform::OpenSerialDevice(devicePath, failure);
        if (portFd < 0) {
            openFailureText = SerialOpenFailureText(devicePath, failure);
            return false;
        }
        openFailureText.clear();
        portOpen.store(true);

        platform::SerialConfigStep step = platform::SerialConfigStep::None;
        failedErr = platform::ConfigureSerialDevice(portFd, settingsText, step);
        switch (step) {
            case platform::SerialConfigStep::GetState: failedWhat = "GetCommState()"; break;
            case platform::SerialConfigStep::BuildSettings: failedWhat = "BuildCommDCB()"; break;
            case platform::SerialConfigStep::SetState: failedWhat = "SetCommState()"; break;
            case platform::SerialConfigStep::None: break;
        }
        platform::PurgeSerialDevice(portFd);
    }
    // Shown after the lock is released: the box's event loop may run
    // anything, this driver's operations included.
    if (!failedWhat.empty()) {
        ReportError(failedWhat, failedErr, false);
    }
    return true;
}

bool CSerialPort::StartWorker() {
    if (workerThread.joinable()) {
        StopWorker();
    }
    if (portFd < 0 || stopEventFd < 0 || writeEventFd < 0) {
        return false;
    }
    DrainEvent(stopEventFd);  // a stop request for an earlier worker
    {
        std::lock_guard lock(endLock);
        workerEnded = false;
    }
    workerHook = notifyHook;
    workerRunning.store(true);
    try {
        workerThread = std::thread([this] { WorkerLoop(); });
        // Named here, not by the worker, so the name is there when StartWorker returns.
        ::pthread_setname_np(workerThread.native_handle(), kWorkerThreadName);
    } catch (const std::system_error&) {
        workerRunning.store(false);
        std::lock_guard lock(endLock);
        workerEnded = true;
        return false;
    }
    return true;
}

bool CSerialPort::StopWorker() {
    SignalEvent(stopEventFd);
    if (!workerThread.joinable()) {
        return true;
    }
    bool inTime = false;
    {
        std::unique_lock lock(endLock);
        inTime = endSignal.wait_for(lock, kStopBound, [this] { return workerEnded; });
    }
    if (!inTime) {
        std::fprintf(stderr, "serial worker on %s did not end within %lld ms; waiting for it\n", devicePath.c_str(),
                     static_cast<long long>(kStopBound.count()));
    }
    workerThread.join();
    return inTime;
}

void CSerialPort::RequestTransmit(const std::uint8_t* data, std::size_t length) {
    if (writeEventFd < 0) {
        return;  // never opened: there is nobody to transmit
    }
    {
        std::lock_guard lock(txLock);
        if (length > 0 && data != nullptr) {
            txPending.assign(data, data + length);
        } else {
            txPending.clear();
        }
        txRequested = true;
    }
    SignalEvent(writeEventFd);
}

void CSerialPort::WorkerLoop() {
    {
        std::lock_guard lock(portLock);
        if (portFd >= 0) platform::PurgeSerialDevice(portFd);
    }
    for (;;) {
        workerPasses.fetch_add(1, std::memory_order_relaxed);
        // The order of the set is the priority: stop, line, transmit.
        pollfd fds[3] = {{stopEventFd, POLLIN, 0}, {portFd, POLLIN, 0}, {writeEventFd, POLLIN, 0}};
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            // poll fails only for want of memory or on a broken set; going
            // round again would spin, so report once and end.
            ReportError("WaitCommEvent()", errno, true);
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        Outcome outcome = Outcome::Continue;
        if (fds[1].revents != 0) {
            outcome = ReceiveChars((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
            if (outcome == Outcome::Continue && !Notify(WM_SERIAL_LINE_EVENT)) outcome = Outcome::Stop;
        } else if (fds[2].revents != 0) {
            outcome = WriteChars();
        }
        if (outcome != Outcome::Continue) {
            break;
        }
    }
    {
        std::lock_guard lock(portLock);
        ClosePort();
    }
    workerRunning.store(false);
    {
        std::lock_guard lock(endLock);
        workerEnded = true;
    }
    endSignal.notify_all();
}

CSerialPort::Outcome CSerialPort::ReceiveChars(bool hangUpSeen) {
    for (;;) {
        int err = 0;
        int waiting = 0;
        {
            std::lock_guard lock(portLock);
            waiting = platform::SerialBytesWaiting(portFd, err);
        }
        if (waiting < 0) {
            // Only a terminal that has gone fails to count its input; asking
            // again would fail again.
            ReportError("ReadFile()", err, true);
            return Outcome::DeviceGone;
        }
        // After a hang-up the read below tells whether anything is left.
        if (waiting == 0 && !hangUpSeen) {
            return Outcome::Continue;
        }
        hangUpSeen = false;

        // A fresh buffer per chunk: a hand-over abandoned by a stop request
        // may still be reading the previous one on the window thread.
        auto chunk = std::make_shared<std::vector<std::uint8_t>>(kReadBufferSize);
        std::size_t count = 0;
        bool pollFailed = false;
        Outcome outcome;
        {
            std::lock_guard lock(portLock);
            outcome = ReadChunk(chunk->data(), count, err, pollFailed);
        }
        if (outcome == Outcome::Stop) {
            return outcome;
        }
        if (outcome == Outcome::DeviceGone) {
            // What arrived before the device went is still delivered; then
            // one report, and the worker ends instead of reading a dead line.
            if (count > 0 && !HandOverChunk(chunk, count)) return Outcome::Stop;
            ReportError("ReadFile()", err, true);
            return Outcome::DeviceGone;
        }
        if (pollFailed) {
            ReportError("GetOverlappedResults() in ReadFile()", err, true);
        }
        if (!HandOverChunk(chunk, count)) {
            return Outcome::Stop;
        }
    }
}

// Reads one chunk: it ends with readSize bytes, or readIntervalMs after a
// byte without a further one, or 100 + 100 x readSize ms after it began.
CSerialPort::Outcome CSerialPort::ReadChunk(std::uint8_t* buffer, std::size_t& count, int& err, bool& pollFailed) {
    const std::size_t size = std::min<std::size_t>(readSize, kReadBufferSize);
    const milliseconds interval{readIntervalMs};
    const Clock::time_point overall = Clock::now() + milliseconds(100 + 100 * static_cast<long long>(size));
    Clock::time_point lastByte{};
    bool hungUp = false;
    count = 0;
    while (count < size) {
        const ssize_t n = ::read(portFd, buffer + count, size - count);
        if (n > 0) {
            count += static_cast<std::size_t>(n);
            lastByte = Clock::now();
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
        const Clock::time_point deadline = count > 0 ? std::min(lastByte + interval, overall) : overall;
        for (;;) {
            const Clock::duration remaining = deadline - Clock::now();
            if (remaining <= Clock::duration::zero()) {
                return Outcome::Continue;
            }
            pollfd fds[2] = {{portFd, POLLIN, 0}, {stopEventFd, POLLIN, 0}};
            const timespec wait = ToTimespec(remaining);
            const int ready = ::ppoll(fds, 2, &wait, nullptr);
            if (ready < 0) {
                if (errno == EINTR) continue;
                err = errno;
                pollFailed = true;
                return Outcome::Continue;
            }
            if (fds[1].revents != 0) {
                return Outcome::Stop;
            }
            if (fds[0].revents != 0) {
                hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
                break;
            }
        }
    }
    return Outcome::Continue;
}

CSerialPort::Outcome CSerialPort::WriteChars() {
    DrainEvent(writeEventFd);
    std::vector<std::uint8_t> frame;
    {
        std::lock_guard lock(txLock);
        if (!txRequested) return Outcome::Continue;
        frame.swap(txPending);
        txRequested = false;
    }

    Outcome outcome = Outcome::Continue;
    int failedErr = 0;
    {
        std::lock_guard lock(portLock);
        platform::PurgeSerialDevice(portFd);
        std::size_t offset = 0;
        bool givenUp = false;
        while (offset < frame.size() && !givenUp && failedErr == 0 && outcome == Outcome::Continue) {
            const std::size_t piece = std::min(kTxBufferSize, frame.size() - offset);
            const Clock::time_point deadline = Clock::now() + milliseconds(100 + 100 * static_cast<long long>(piece));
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
                const Clock::duration remaining = deadline - Clock::now();
                if (remaining <= Clock::duration::zero()) {
                    givenUp = true;  // as a timed-out write: the rest is not sent
                    break;
                }
                pollfd fds[2] = {{portFd, POLLOUT, 0}, {stopEventFd, POLLIN, 0}};
                const timespec wait = ToTimespec(remaining);
                if (::ppoll(fds, 2, &wait, nullptr) < 0 && errno != EINTR) {
                    failedErr = errno;
                    break;
                }
                if (fds[1].revents != 0) {
                    outcome = Outcome::Stop;
                    break;
                }
            }
            offset += piece;
        }
    }
    if (outcome == Outcome::Stop) {
        return outcome;
    }
    if (failedErr != 0) {
        ReportError("WriteFile()", failedErr, true);
        if (DeviceGoneError(failedErr)) return Outcome::DeviceGone;
    }
    return Notify(WM_SERIAL_TX_DONE) ? Outcome::Continue : Outcome::Stop;
}

bool CSerialPort::HandOverChunk(const std::shared_ptr<std::vector<std::uint8_t>>& chunk, std::size_t count) {
    if (owner == nullptr) {
        return true;  // no window to deliver to: the chunk is dropped
    }
    platform::HiddenWindow* window = owner;
    // The call owns the chunk: a hand-over already running when a stop comes
    // finishes after the worker has gone.
    const bool delivered = window->SendSync(
        [window, chunk, count] {
            window->DeliverCommNotify(reinterpret_cast<std::uintptr_t>(chunk->data()),
                                      static_cast<std::intptr_t>(count));
        },
        stopEventFd);
    return delivered || !EventSet(stopEventFd);
}

bool CSerialPort::Notify(unsigned message) {
    if (!workerHook || owner == nullptr) {
        return true;
    }
    const bool delivered = owner->SendSync(
        [hook = workerHook, message, port = portNumber] { hook(message, 0, static_cast<std::intptr_t>(port)); },
        stopEventFd);
    return delivered || !EventSet(stopEventFd);
}

void CSerialPort::ReportError(const std::string& what, int err, bool onWorker) {
    std::string text =
        "WARNING:  " + what + " Failed with the following error: \n" + SystemText(err) + "\nPort: " + devicePath + "\n";
    if (!onWorker) {
        platform::ShowMessageBox(text, kErrorCaption, platform::BoxIcon::Error);
        return;
    }
    if (owner == nullptr) {
        std::fprintf(stderr, "[%s] %s", kErrorCaption, text.c_str());
        return;
    }
    // The box is the window thread's; the worker waits for it to close, or
    // for its stop request.
    owner->SendSync(
        [text = std::move(text)] { platform::ShowMessageBox(text, kErrorCaption, platform::BoxIcon::Error); },
        stopEventFd);
}

void CSerialPort::ClosePort() {
    if (portFd >= 0) {
        platform::CloseSerialDevice(portFd);
        portFd = -1;
    }
    portOpen.store(false);
}

void CSerialPort::CloseEvents() {
    for (int* fd : {&writeEventFd, &stopEventFd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace Comm
