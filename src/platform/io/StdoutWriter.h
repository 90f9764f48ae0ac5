#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "platform/io/QueuedWriter.h"

namespace platform {

// True when standard output is a terminal.
bool StdoutIsTerminal();

// Standard output written by a thread of its own (a QueuedWriter), so that
// no caller waits for a reader that is slow or gone; what is still queued
// at exit gets a moment to go out. Safe to call from any thread.
class StdoutQueue {
public:
    using DropNote = QueuedWriter::DropNote;
    static constexpr std::size_t kDefaultCapacity = 256 * 1024;

    // The queue of the process; its thread starts with the first text.
    static StdoutQueue& Instance();

    // False when `text` was dropped. A text longer than the capacity is
    // taken only into an empty queue.
    bool Push(std::string text);

    // Waits until everything queued has been written, or `timeoutMs` has
    // passed; true when the queue is empty.
    bool Flush(int timeoutMs) { return writer.Flush(timeoutMs); }

    void SetDropNote(DropNote note) { writer.SetDropNote(std::move(note)); }

    StdoutQueue(const StdoutQueue&) = delete;
    StdoutQueue& operator=(const StdoutQueue&) = delete;

private:
    StdoutQueue();
    ~StdoutQueue() = default;
    QueuedWriter writer;
    std::once_flag exitFlush;
};

}  // namespace platform
