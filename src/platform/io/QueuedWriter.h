#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Texts written to a descriptor by a thread of its own, so that no caller
// waits for a reader that is slow or gone. Texts are kept whole, in order,
// up to a bounded number of bytes; a text that finds no room is dropped
// whole and counted, and once the queue has room again `dropNote(count)`
// goes out in its place. Each write takes at most PIPE_BUF bytes once the
// descriptor reports room, so a pipe never holds the thread in a write.
// Safe to call from any thread.
class QueuedWriter {
public:
    using DropNote = std::function<std::string(std::size_t dropped)>;

    struct Options {
        std::size_t capacity = 256 * 1024;
        // A failed write ends the writer and is kept for Failure(); without
        // it, the texts of the failed write are lost and the writer goes on.
        bool endOnFailure = false;
        // With texts waiting, a descriptor that takes nothing for this long
        // is a failed write (EAGAIN); without it, the writer waits for it.
        std::optional<std::chrono::milliseconds> stallLimit;
    };

    // Writes to `fd`, which stays the caller's; the thread starts with the
    // first text.
    QueuedWriter(int fd, Options options);
    // Stops the writer at once (a flush is the caller's to ask for).
    ~QueuedWriter();
    QueuedWriter(const QueuedWriter&) = delete;
    QueuedWriter& operator=(const QueuedWriter&) = delete;

    // False when `text` was dropped, or the writer has ended. A text longer
    // than the capacity is taken only into an empty queue.
    bool Push(std::string text);

    // True when nothing is queued or being written: a caller that is the
    // only one to push may then write to the descriptor itself, in order.
    bool Empty() const;

    // Waits until everything queued has been written, or `timeoutMs` has
    // passed; true when the queue is empty.
    bool Flush(int timeoutMs);

    void SetDropNote(DropNote note);

    // The errno of the write that ended the writer; 0 while none has.
    int Failure() const;

    // Flushes for at most `timeoutMs`, then ends the writer; what is left
    // is not written. A writer held in a write that its poll promised would
    // not block is left to the end of the process. True when everything
    // queued, and every drop's note, went out.
    bool Stop(int timeoutMs);

private:
    struct State;
    static void Run(State& s);
    // Shared with the thread, which may outlive this object when left.
    std::shared_ptr<State> state;
};

}  // namespace platform
