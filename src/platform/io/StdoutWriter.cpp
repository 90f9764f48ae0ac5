#include "platform/io/StdoutWriter.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

namespace {

// What is still queued at exit gets this long to go out.
constexpr int kExitFlushMs = 1000;

}  // namespace

// A terminal or a reader that stalls only holds the console's lines back;
// they are never a failure of the program.
StdoutQueue::StdoutQueue()
    : writer(STDOUT_FILENO, {.capacity = kDefaultCapacity, .endOnFailure = false, .stallLimit = std::nullopt}) { }

StdoutQueue& StdoutQueue::Instance() {
    // Never destroyed: at exit the writer may still be held in a write that
    // it cannot be taken out of.
    static StdoutQueue* queue = new StdoutQueue;
    return *queue;
}

bool StdoutQueue::Push(std::string text) {
    const bool taken = writer.Push(std::move(text));
    if (taken) std::call_once(exitFlush, [] { std::atexit([] { Instance().writer.Stop(kExitFlushMs); }); });
    return taken;
}

}  // namespace platform
