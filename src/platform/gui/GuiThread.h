#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/time/Clock.h"

namespace platform {

// Where a worker thread hands calls to the GUI thread: lives on the GUI
// thread and runs each call there while the worker waits for it.
class GuiHandOff : public QObject {
    Q_OBJECT
public:
    // Handles a chunk a worker hands over, with the moment the worker ended
    // it; the bytes are valid only during the call.
    using ChunkHandler = std::function<void(std::span<const std::uint8_t> chunk, MonotonicTime endedAt)>;

    explicit GuiHandOff(ChunkHandler onChunk);
    ~GuiHandOff() override;

    // Worker thread: runs `call` on the GUI thread and waits until it has
    // returned. The wait also ends when `stopFd` (an eventfd or pipe) becomes
    // readable; the result is then false. A call that had not started by
    // then is never run. A call already running when the stop comes goes on
    // after the worker has left, so whatever it reads must stay alive on its
    // own (capture shared ownership in `call`); the worker must not wait for
    // it, since the running call may itself be the one stopping the worker.
    // stopFd < 0 waits without a stop request.
    bool RunAndWait(std::function<void()> call, int stopFd);

    // Worker thread: runs `call` on the GUI thread in its turn, after the
    // calls handed over before it, and returns at once. A call still waiting
    // when this object goes is dropped; whatever else it uses must stay
    // alive on its own or be checked by the call itself.
    void Post(std::function<void()> call);

    // GUI thread: gives a chunk to the handler; a worker gets here through
    // RunAndWait.
    void DeliverChunk(std::span<const std::uint8_t> chunk, MonotonicTime endedAt);

protected:
    bool event(QEvent* event) override;

private:
    ChunkHandler onChunk;
};

// The timer service's 50 ms tick on the GUI thread (a precise timer).
class TickTimer : public QObject {
    Q_OBJECT
public:
    explicit TickTimer(std::function<void()> onTick);
    ~TickTimer() override;

    // Starts, or restarts the period of, the tick.
    void Start(int periodMs);
    // One tick after `delayMs`, replacing a period or a tick to come; 0: at
    // the next turn of the event loop, after what is being handled now.
    void StartOnce(int delayMs);
    void Stop();
    bool IsActive() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
