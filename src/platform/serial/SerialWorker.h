#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"

// The serial line's worker thread on Linux: one thread that waits on the
// line, on transmit requests and on its stop request, reads the line in
// chunks and writes what it is asked to. It knows nothing of windows or
// error boxes: it reports chunks, line events, transmissions and errors to
// its handlers, which the serial driver supplies.
namespace platform {

// The operation that failed, for the driver's error report.
enum class SerialOp {
    Wait,      // waiting on the line and the requests
    Read,      // counting or reading received bytes; the device is gone
    ReadWait,  // waiting for further bytes of a chunk; the chunk still goes out
    Write,     // writing a frame
};

// What a write does first with the line's unread input and unsent output.
enum class BeforeWrite {
    Purge,  // a request: nothing stale may pass for its reply
    Keep,   // an answer: a request that came meanwhile, and the answer before, stay
};

// How the line is read and written.
struct SerialTiming {
    // A chunk ends with readSize bytes, or readInterval after a byte without
    // a further one, or after totalConstant + totalPerByte x readSize; also
    // as soon as the handlers' chunk end says so, and the first chunk after
    // a transmission as soon as its reply end says so.
    std::size_t readSize = 640;
    std::chrono::microseconds readInterval{50000};
    // A write of n bytes (n <= writePiece) is given up after
    // totalConstant + totalPerByte x n; a longer frame goes out in pieces.
    std::size_t writePiece = 1024;
    std::chrono::milliseconds totalPerByte{100};
    std::chrono::milliseconds totalConstant{100};
};

class SerialWorker {
public:
    // Whether the bytes read so far in a chunk hold a whole frame, so that
    // the chunk need not wait for the quiet gap. The last `fresh` of them
    // came with the latest read; all of them at the chunk's first read.
    // Runs on the worker thread: it must not touch what other threads change.
    using ChunkEnd = std::function<bool(std::span<const std::uint8_t> received, std::size_t fresh)>;
    // The chunk end of the reply to the frame just written.
    using ReplyEnd = ChunkEnd;

    // All run on the worker thread. The bool handlers return false when the
    // worker's stop request ended what they waited for; the worker then ends.
    struct Handlers {
        // One chunk, valid only during the call (it may hold 0 bytes after a
        // failed wait), and when it ended: a reply's round trip ends there,
        // however long the hand-over waits.
        std::function<bool(std::span<const std::uint8_t> chunk, MonotonicTime endedAt)> chunk;
        // After the chunks of one line event.
        std::function<bool()> lineEvent;
        // After every transmission that was not cut short by the stop
        // request, with the moment its last byte was handed to the driver:
        // a reply's round trip starts there. It must not wait for the GUI
        // thread: the reply is read meanwhile.
        std::function<void(MonotonicTime handedAt)> transmitted;
        // `err` is the errno of the failing call.
        std::function<void(SerialOp op, int err)> error;
        // Last of all, whatever ended the worker; the port lock is held.
        std::function<void()> ended;
        // Optional: ends every chunk as soon as it holds a whole frame.
        ChunkEnd chunkEnd;
    };

    SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;
    // Asks a running worker to stop and joins it.
    ~SerialWorker();

    // GUI thread, with no worker running: fresh stop and transmit events;
    // an earlier transmit request is forgotten. False when the events cannot
    // be made; no worker can start then.
    bool Reset();

    // GUI thread: starts the thread on `fd`, named `name`. Every read and
    // write, and the purges before them, take `portLock`. False when no
    // thread could be started (or Reset failed).
    bool Start(int fd, std::mutex& portLock, const SerialTiming& timing, Handlers handlers, const char* name);

    // Any thread: the stop request. It ends every wait of the worker, its
    // hand-overs included (see StopFd).
    void RequestStop();
    bool StopRequested() const;
    // The descriptor that becomes readable with the stop request, for
    // waits of the handlers on other objects; -1 after a failed Reset.
    int StopFd() const { return stopFd; }

    // GUI thread: whether a thread was started and not yet joined.
    bool Started() const { return thread.joinable(); }
    // GUI thread: waits up to `bound` for the worker to end; true when it did.
    bool WaitEnded(std::chrono::milliseconds bound);
    // GUI thread: joins the thread, however long that takes.
    void Join();

    // GUI thread: the bytes are copied and the worker writes them, after
    // discarding unread input and unsent output unless `before` keeps them.
    // A request made while a frame is being written waits for that write;
    // one that replaces a request the worker has not taken yet wins. Without
    // a worker nothing is transmitted. `replyEnd`, when given, may end the
    // first chunk read after the write early.
    void RequestTransmit(std::span<const std::uint8_t> bytes, ReplyEnd replyEnd = {},
                         BeforeWrite before = BeforeWrite::Purge);

    // Any thread: the quiet gap that ends a chunk, from the next wait on.
    void SetReadInterval(std::chrono::microseconds interval);

    bool Running() const { return running.load(); }
    // Passes of the wait loop since the last Reset.
    std::uint64_t Passes() const { return passes.load(std::memory_order_relaxed); }

private:
    enum class Outcome { Continue, Stop, DeviceGone };

    void Loop();
    Outcome ReceiveChars(bool hangUpSeen);
    Outcome ReadChunk(std::size_t& count, int& err, bool& waitFailed);
    Outcome WriteChars();
    void CloseEvents();

    // Set by Start for the thread's lifetime.
    int portFd = -1;
    std::mutex* portLock = nullptr;
    SerialTiming timing;
    Handlers handlers;
    std::vector<std::uint8_t> readBuffer;

    int stopFd = -1;
    int writeFd = -1;
    std::thread thread;

    std::mutex txLock;
    std::vector<std::uint8_t> txPending;
    ReplyEnd txReplyEnd;
    BeforeWrite txBefore = BeforeWrite::Purge;
    bool txRequested = false;
    // The worker's own: the reply end of the frame last written, until the
    // first chunk after it has been read.
    ReplyEnd replyEnd;
    std::atomic<std::int64_t> readIntervalUs{50000};

    std::mutex endLock;
    std::condition_variable endSignal;
    bool ended = true;

    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> passes{0};
};

// Errors after which the device is gone for good (unplugged, hung up).
bool SerialDeviceGoneError(int err);

}  // namespace platform
