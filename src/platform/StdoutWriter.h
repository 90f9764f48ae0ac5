#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// True when standard output is a terminal.
bool StdoutIsTerminal();

// Standard output written by a thread of its own, so that no caller waits
// for a reader that is slow or gone. Texts are kept whole, in order, up to
// a bounded number of bytes; a text that finds no room is dropped whole and
// counted, and once the queue has room again `dropNote(count)` goes out in
// its place. Safe to call from any thread.
class StdoutQueue {
public:
    using DropNote = std::function<std::string(std::size_t dropped)>;
    static constexpr std::size_t kDefaultCapacity = 256 * 1024;

    // The queue of the process; its thread starts with the first text.
    static StdoutQueue& Instance();

    // False when `text` was dropped. A text longer than the capacity is
    // taken only into an empty queue.
    bool Push(std::string text);

    // Waits until everything queued has been written, or `timeoutMs` has
    // passed; true when the queue is empty.
    bool Flush(int timeoutMs);

    void SetDropNote(DropNote note);

    StdoutQueue(const StdoutQueue&) = delete;
    StdoutQueue& operator=(const StdoutQueue&) = delete;

private:
    StdoutQueue() = default;
    ~StdoutQueue() = default;
    void Run();
    // At exit: a bounded flush, then the writer ends.
    void Shutdown(int timeoutMs);
    struct State;
    State* state = nullptr;
};

}  // namespace platform
