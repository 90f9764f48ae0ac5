#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/Exchange.h"
#include "platform/gui/GuiThread.h"
#include "sequence/Sequence.h"

namespace Comm {
class IComm;
}

// Runs a checked sequence on one channel through the exchange core: every
// frame goes out as the window's "发送" sends it, and the run moves on from
// the core's events (a reply, a time-out, a chunk) and its own timer, never
// by polling. No toolkit types in its interface.
namespace sequence {

enum class Verdict {
    Waiting,  // the step has begun
    Pass,
    Fail,
    Retrying,  // this try failed; the step runs again
    Skipped,   // not run: an earlier step stopped the run, or it was stopped
    // The run ended while the step's frame was in flight, without waiting
    // for its reply: the channel went, or a second stop would not wait.
    Interrupted,
};

enum class Failure {
    None,
    Timeout,   // expect: nothing came within the time-out
    Mismatch,  // expect: the reply is not as the pattern says
    Checksum,  // expect: the pattern held, the checksum did not
    Arrived,   // expect-none: something came
    NotSent,   // the channel could not take the frame: the run ends
    BadFrame,  // the send's template could not be made (a value too wide for a fill, say)
};

// One step's state as the run reaches it. Spans and views are valid only
// during the call.
struct StepReport {
    const Step* step = nullptr;
    // Where the step stands: "3", "2.1" for the first step in a repeat that
    // is the second step of the file.
    std::string_view label;
    // The iteration of each repeat around the step, outermost first, from 1.
    std::span<const std::uint64_t> iterations;
    Verdict verdict = Verdict::Waiting;
    Failure failure = Failure::None;
    std::uint32_t attempt = 1;  // 1, then 2 for the first retry, ...
    std::span<const std::uint8_t> sent;
    std::span<const std::uint8_t> received;
    std::optional<std::chrono::nanoseconds> roundTrip;
    // Mismatch, Checksum: the first byte of `received` that is not as
    // wanted, and what was wanted there in words.
    std::size_t firstDifference = 0;
    std::string_view wanted;
    // BadFrame: what the template reader says.
    std::string_view detail;
    // Pass: the names the step's expect captured, with their bytes.
    const msgtext::Bindings* captures = nullptr;
    // The named values as the step found them.
    const msgtext::Bindings* values = nullptr;
};

// Bytes as hex pairs with one blank between them ("01 03 02").
std::string HexText(std::span<const std::uint8_t> bytes);

// The frame an expect wants, for a report: its bytes in hex with the values
// it refers to put in, "??" and "*" as written, a capture as "{name:N}", and
// the checksum's name after a "+".
std::string ExpectedText(const Expect& expect, const msgtext::Bindings& values);

struct RunSummary {
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;  // interrupted steps among them: none was judged
    bool stopped = false;       // by Stop, before the sequence's end
};

class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void OnStep(const StepReport& report) = 0;
    // The run has ended; the runner may be destroyed from here.
    virtual void OnRunEnded(const RunSummary& summary) = 0;
};

// The front end owns the exchange and the open channel, and hands the
// exchange's events on to the runner (it is their listener, or forwards to
// it). One run per runner.
class Runner final : public exchange::ExchangeListener {
public:
    // `sequence` with its overrides applied; it must outlive the runner.
    // `defaultTimeoutMs`: the front end's time-out, for expects without
    // one of their own and for a send that expects nothing.
    Runner(const Sequence& sequence, exchange::Exchange& exchange, Comm::IComm& channel, RunListener& listener,
           std::uint32_t defaultTimeoutMs);
    ~Runner() override;
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    void Start();
    // Ends the run after the frame in flight; a delay or a wait without a
    // frame ends at once. The steps not run are reported skipped.
    void Stop();
    // Ends the run now: a frame in flight is not waited for, and its step is
    // reported interrupted (otherwise as Stop). The front end cancels the
    // frame, or its channel has gone with it.
    void Interrupt();
    bool Running() const { return state != State::Idle && state != State::Ended; }

    void OnReply(const exchange::ReplyEvent& event) override;
    void OnChunk(const exchange::ChunkEvent& event) override;
    void OnTimeout(const exchange::TimeoutEvent& event) override;
    void OnNotSent(Comm::IComm* channel) override;
    void OnLogFailed(const std::string&, int) override { }

private:
    enum class State {
        Idle,
        Between,     // the next step comes at the next turn of the event loop
        Starting,    // the step is being told as waiting
        Delaying,    // a delay step
        AwaitFrame,  // a frame in flight: its reply or its time-out
        AwaitChunk,  // an expect without a send: data within the time-out
        AwaitQuiet,  // an expect-none without a send: nothing within the time
        Ended,
    };

    // A list of steps being walked: the file's, or a repeat's in one of its
    // iterations.
    struct Level {
        const std::vector<Step>* steps = nullptr;
        std::size_t next = 0;  // the step after the current one
        const Repeat* repeat = nullptr;
        std::uint64_t iteration = 0;  // from 0
    };

    void Advance();
    void BeginStep();
    void OnTimer();
    void Judge(std::span<const std::uint8_t> received, std::optional<std::chrono::nanoseconds> roundTrip);
    void Conclude(Failure failure, std::span<const std::uint8_t> received,
                  std::optional<std::chrono::nanoseconds> roundTrip, const msgtext::Bindings* captures = nullptr,
                  std::size_t firstDifference = 0, std::string_view wanted = {});
    void End(bool stoppedByUser);
    void SkipRest();
    void SetCounter(const Level& level);
    // The label and iterations of step `number` (from 1) of the level at `depth`.
    void MakeLabel(std::size_t depth, std::size_t number);
    StepReport Report(Verdict verdict);

    const Sequence& sequence;
    exchange::Exchange& exchange;
    Comm::IComm& channel;
    RunListener& listener;
    std::uint32_t defaultTimeoutMs;
    platform::TickTimer timer;

    State state = State::Idle;
    bool stopRequested = false;
    std::vector<Level> levels;
    const Step* current = nullptr;
    std::uint32_t attempt = 1;
    bool retryPending = false;  // Between: the current step runs again
    Failure lastFailure = Failure::None;
    std::string badFrameDetail;
    msgtext::Bindings values;
    RunSummary summary;
    // Kept from step to step so that a run of many steps reuses their room.
    std::string label;
    std::vector<std::uint64_t> iterations;
    std::vector<std::uint8_t> frame;
};

}  // namespace sequence
