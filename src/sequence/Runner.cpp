/*
 * Runs a Sequence of steps over one channel as an event-driven state machine, reporting each step
 * and a final summary to a RunListener. Start pushes the top-level step list onto a stack of
 * levels; Advance walks that stack, entering Repeat blocks as new levels and starting each other
 * step with BeginStep. A step then waits on the Exchange's reply, chunk and time-out events or on
 * the runner's timer, and Conclude reports it and schedules a retry or the next step through a
 * zero-length timer. values holds the sequence's starting bindings plus what passing Expects
 * capture, and later frames and patterns are built from it.
 */
#include "sequence/Runner.h"

#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"

namespace sequence {

// TidyText output with trailing spaces removed.
std::string HexText(std::span<const std::uint8_t> bytes) {
    std::string text = msgtext::TidyText(bytes.data(), bytes.size());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string ExpectedText(const Expect& expect, const msgtext::Bindings& values) {
    std::string text;
    const auto add = [&text](std::string_view piece) {
        if (piece.empty()) return;
        if (!text.empty()) text += ' ';
        text += piece;
    };
    using Kind = msgtext::BytePattern::Piece::Kind;
    for (const msgtext::BytePattern::Piece& piece : expect.pattern.Pieces()) {
        switch (piece.kind) {
            case Kind::Literal: add(HexText(piece.bytes)); break;
            case Kind::AnyByte: add("??"); break;
            case Kind::AnyRun: add("*"); break;
            case Kind::Capture: add("{" + piece.name + ":" + std::to_string(piece.width) + "}"); break;
            case Kind::Reference:
                if (const auto found = values.find(piece.name); found != values.end()) {
                    add(HexText(found->second));
                } else {
                    add("{" + piece.name + "}");
                }
                break;
        }
    }
    if (expect.checksum) add("+ " + expect.checksum->checksum->Name());
    return text;
}

// The timer calls OnTimer, so each expiry drives the state machine.
Runner::Runner(const Sequence& seq, exchange::Exchange& core, Comm::IComm& line, RunListener& runListener,
               std::uint32_t timeoutMs)
    : sequence(seq), exchange(core), channel(line), listener(runListener), defaultTimeoutMs(timeoutMs),
      timer([this] { OnTimer(); }) { }

// The timer is stopped before the runner's members go.
Runner::~Runner() { timer.Stop(); }

// Only from Idle, so an ended runner does not run again. values starts as a copy of the sequence's
// bindings, so captures leave the sequence unchanged.
void Runner::Start() {
    if (state != State::Idle) return;
    values = sequence.values;
    levels.push_back({&sequence.steps, 0, nullptr, 0});
    state = State::Between;
    Advance();
}

void Runner::Stop() {
    if (!Running()) return;
    stopRequested = true;
    switch (state) {
        case State::Starting:            // the step sees the request once its report returns
        case State::AwaitFrame: return;  // it ends by its reply or its time-out
        // Between with no retry pending, the previous step is already reported and the next not
        // yet begun, so nothing is reported for it.
        case State::Between:
            timer.Stop();
            // Between two tries of a step: its last try failed.
            if (retryPending) {
                StepReport report = Report(Verdict::Fail);
                report.failure = lastFailure;
                ++summary.failed;
                listener.OnStep(report);
            }
            break;
        // A step waiting only on the timer is cut short and reported as skipped.
        case State::Delaying:
        case State::AwaitChunk:
        case State::AwaitQuiet:
            timer.Stop();
            ++summary.skipped;
            listener.OnStep(Report(Verdict::Skipped));
            break;
        case State::Idle:
        case State::Ended: return;
    }
    // level.next is already past the current step, so SkipRest lists only the steps after it.
    SkipRest();
    End(true);
}

// A step awaiting its reply is ended at once as Interrupted, counted as skipped, instead of
// waiting for the reply or time-out as Stop does; in every other state this is Stop.
void Runner::Interrupt() {
    if (state != State::AwaitFrame) {
        Stop();
        return;
    }
    stopRequested = true;
    timer.Stop();
    ++summary.skipped;
    listener.OnStep(Report(Verdict::Interrupted));
    SkipRest();
    End(true);
}

void Runner::Advance() {
    if (stopRequested) {
        SkipRest();
        End(true);
        return;
    }
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.steps->size()) {
            // A repeat level restarts until its iteration count is used; e.g. count 3 runs
            // iterations 0, 1 and 2, rewriting the counter each time.
            if (level.repeat != nullptr && level.iteration + 1 < level.repeat->count) {
                ++level.iteration;
                level.next = 0;
                SetCounter(level);
            } else {
                levels.pop_back();
            }
            continue;
        }
        // next is advanced before the step runs, so it then holds the step's 1-based position,
        // which MakeLabel and SkipRest rely on.
        const Step& step = (*level.steps)[level.next++];
        if (const auto* repeat = std::get_if<Repeat>(&step.action)) {
            // An empty repeat is passed over without setting its counter.
            if (repeat->steps.empty()) continue;
            levels.push_back({&repeat->steps, 0, repeat, 0});
            SetCounter(levels.back());
            continue;
        }
        current = &step;
        attempt = 1;
        BeginStep();
        return;
    }
    // All levels finished: the run ends normally.
    End(false);
}

// Writes counterStart + iteration big-endian into counterWidth bytes; e.g. width 2, start 1,
// iteration 3 gives 00 04. Bytes past the eighth from the end are zero.
void Runner::SetCounter(const Level& level) {
    const Repeat& repeat = *level.repeat;
    if (repeat.counter.empty()) return;
    auto found = values.find(repeat.counter);
    if (found == values.end()) found = values.emplace(repeat.counter, std::vector<std::uint8_t>()).first;
    // In place: a repeat of a million iterations allocates nothing for its counter.
    std::vector<std::uint8_t>& bytes = found->second;
    const std::uint64_t value = repeat.counterStart + level.iteration;
    bytes.resize(repeat.counterWidth);
    for (std::size_t i = 0; i < repeat.counterWidth; ++i) {
        const std::size_t shift = repeat.counterWidth - 1 - i;
        bytes[i] = shift < 8 ? static_cast<std::uint8_t>(value >> (8 * shift)) : 0;
    }
}

// Joins each enclosing level's position with dots, so step 2 inside the repeat at top-level step 3
// is "3.2". iterations gets the 1-based iteration of each enclosing repeat, plus that of the level
// at depth when it is a repeat.
void Runner::MakeLabel(std::size_t depth, std::size_t number) {
    label.clear();
    iterations.clear();
    for (std::size_t d = 0; d < depth; ++d) {
        label += std::to_string(levels[d].next);
        label += '.';
        if (levels[d].repeat != nullptr) iterations.push_back(levels[d].iteration + 1);
    }
    if (depth < levels.size() && levels[depth].repeat != nullptr) iterations.push_back(levels[depth].iteration + 1);
    label += std::to_string(number);
}

// report.values points at the runner's live bindings rather than a copy.
StepReport Runner::Report(Verdict verdict) {
    StepReport report;
    report.step = current;
    report.label = label;
    report.iterations = iterations;
    report.verdict = verdict;
    report.attempt = attempt;
    report.sent = frame;
    report.values = &values;
    return report;
}

void Runner::BeginStep() {
    MakeLabel(levels.size() - 1, levels.back().next);
    retryPending = false;
    // The frame is made before the step is told as waiting, so that the
    // report shows what is about to go.
    std::optional<Failure> cannotBegin;
    frame.clear();
    const Exchange* step = std::get_if<Exchange>(&current->action);
    if (step != nullptr && step->send) {
        const Send& send = *step->send;
        switch (send.kind) {
            case Send::Kind::Hex: {
                auto made = MakeFrame(send.hex, send.checksum, values);
                if (const auto* error = std::get_if<msgtext::PatternError>(&made)) {
                    badFrameDetail = error->message;
                    cannotBegin = Failure::BadFrame;
                } else {
                    frame = std::move(std::get<std::vector<std::uint8_t>>(made));
                }
                break;
            }
            case Send::Kind::Text:
                frame = send.text;
                // Text is sent as written, with the checksum appended when one is set.
                if (send.checksum) msgtext::AppendChecksum(frame, *send.checksum->checksum, send.checksum->order);
                break;
            case Send::Kind::LibraryEntry:
                // A front end with a library puts the entry's bytes in before the run.
                if (send.entryBytes) {
                    frame = *send.entryBytes;
                } else {
                    // With no bytes supplied, the entry name becomes the failure detail.
                    badFrameDetail = send.entry;
                    cannotBegin = Failure::BadFrame;
                }
                break;
        }
    }
    state = State::Starting;
    listener.OnStep(Report(Verdict::Waiting));
    if (stopRequested) {
        // Stopped from the report itself: nothing has left for this step.
        ++summary.skipped;
        listener.OnStep(Report(Verdict::Skipped));
        SkipRest();
        End(true);
        return;
    }
    // A bad frame concludes without sending, and Conclude never retries it.
    if (cannotBegin) {
        Conclude(*cannotBegin, {}, std::nullopt);
        return;
    }
    // A non-Exchange step reaching here is a Delay; Repeat steps are unpacked by Advance.
    if (step == nullptr) {
        state = State::Delaying;
        timer.StartOnce(static_cast<int>(std::get<Delay>(current->action).ms));
        return;
    }
    const auto* expect = std::get_if<Expect>(&step->answer);
    const auto* quiet = std::get_if<ExpectNone>(&step->answer);
    if (step->send) {
        // An expect-none after a send waits its quiet time as the exchange time-out, and OnTimeout
        // then passes it.
        std::uint32_t timeoutMs = defaultTimeoutMs;
        if (expect != nullptr && expect->timeoutMs) timeoutMs = *expect->timeoutMs;
        if (quiet != nullptr) timeoutMs = quiet->ms;
        state = State::AwaitFrame;
        // NotSent concludes at once and ends the run whatever onFail says.
        if (!exchange.SendOnce(channel, frame, timeoutMs)) Conclude(Failure::NotSent, {}, std::nullopt);
        return;
    }
    // Without a send the step listens for a chunk or for quiet on the timer; with neither send nor
    // answer it passes at once.
    if (expect != nullptr) {
        state = State::AwaitChunk;
        timer.StartOnce(static_cast<int>(expect->timeoutMs.value_or(defaultTimeoutMs)));
    } else if (quiet != nullptr) {
        state = State::AwaitQuiet;
        timer.StartOnce(static_cast<int>(quiet->ms));
    } else {
        Conclude(Failure::None, {}, std::nullopt);
    }
}

// In Between it starts a pending retry or moves on; in the timed waiting states it settles the
// step.
void Runner::OnTimer() {
    switch (state) {
        case State::Between:
            if (retryPending && !stopRequested) {
                BeginStep();
            } else {
                Advance();
            }
            break;
        case State::Delaying:
        case State::AwaitQuiet: Conclude(Failure::None, {}, std::nullopt); break;
        case State::AwaitChunk: Conclude(Failure::Timeout, {}, std::nullopt); break;
        case State::Idle:
        case State::Starting:
        case State::AwaitFrame:
        case State::Ended: break;
    }
}

void Runner::OnReply(const exchange::ReplyEvent& event) {
    // Events from other channels, or arriving when no reply is awaited, are ignored.
    if (state != State::AwaitFrame || event.channel != &channel) return;
    Judge(event.bytes, event.roundTrip);
}

void Runner::OnChunk(const exchange::ChunkEvent& event) {
    if (event.channel != &channel) return;
    // Only the first chunk is judged: Conclude moves the state out of AwaitChunk and AwaitQuiet.
    if (state == State::AwaitChunk) {
        timer.Stop();
        Judge(event.bytes, std::nullopt);
    } else if (state == State::AwaitQuiet) {
        timer.Stop();
        Conclude(Failure::Arrived, event.bytes, std::nullopt);
    }
}

void Runner::OnTimeout(const exchange::TimeoutEvent& event) {
    if (state != State::AwaitFrame || event.channel != &channel) return;
    const Exchange& step = std::get<Exchange>(current->action);
    // Silence is what an expect-none wants, and all a bare send needs.
    const Failure failure = std::holds_alternative<Expect>(step.answer) ? Failure::Timeout : Failure::None;
    Conclude(failure, {}, event.waited);
}

// Nothing to do here; BeginStep acts on SendOnce's own result.
void Runner::OnNotSent(Comm::IComm*) { }

void Runner::Judge(std::span<const std::uint8_t> received, std::optional<std::chrono::nanoseconds> roundTrip) {
    const Exchange& step = std::get<Exchange>(current->action);
    if (const auto* expect = std::get_if<Expect>(&step.answer)) {
        // Matched with the current bindings, so references can use what earlier steps captured.
        FrameVerdict verdict = CheckFrame(expect->pattern, expect->checksum, received, values);
        if (!verdict.matched) {
            Conclude(verdict.checksumFailed ? Failure::Checksum : Failure::Mismatch, received, roundTrip, nullptr,
                     verdict.firstDifference, verdict.wanted);
            return;
        }
        // Captures overwrite same-named bindings and are seen by every later step.
        for (const auto& [name, bytes] : verdict.captures) values.insert_or_assign(name, bytes);
        Conclude(Failure::None, received, roundTrip, &verdict.captures);
        return;
    }
    // ExpectNone fails on any reply; a bare send passes with whatever came.
    Conclude(std::holds_alternative<ExpectNone>(step.answer) ? Failure::Arrived : Failure::None, received, roundTrip);
}

void Runner::Conclude(Failure failure, std::span<const std::uint8_t> received,
                      std::optional<std::chrono::nanoseconds> roundTrip, const msgtext::Bindings* captures,
                      std::size_t firstDifference, std::string_view wanted) {
    const bool failed = failure != Failure::None;
    const OnFail& onFail = current->onFail;
    // Only failures a retry can change are retried; e.g. with retries 2, attempts 1 and 2 report
    // Retrying and attempt 3's failure is final, three tries in all.
    const bool retry = failed && failure != Failure::NotSent && failure != Failure::BadFrame &&
        onFail.kind == OnFail::Kind::Retry && attempt <= onFail.retries && !stopRequested;
    StepReport report = Report(failed ? (retry ? Verdict::Retrying : Verdict::Fail) : Verdict::Pass);
    report.failure = failure;
    report.received = received;
    report.roundTrip = roundTrip;
    report.firstDifference = firstDifference;
    report.wanted = wanted;
    report.captures = captures;
    if (failure == Failure::BadFrame) report.detail = badFrameDetail;
    // A retrying attempt is reported but not counted in the summary; OnTimer begins the step
    // again.
    if (retry) {
        listener.OnStep(report);
        ++attempt;
        lastFailure = failure;
        retryPending = true;
        state = State::Between;
        timer.StartOnce(0);
        return;
    }
    if (failed) {
        ++summary.failed;
    } else {
        ++summary.passed;
    }
    listener.OnStep(report);
    // NotSent always ends the run; other failures end it unless onFail is Continue, so a Retry
    // whose tries are used up ends it too.
    if (failed && (failure == Failure::NotSent || onFail.kind != OnFail::Kind::Continue)) {
        SkipRest();
        End(false);
        return;
    }
    if (stopRequested) {
        SkipRest();
        End(true);
        return;
    }
    // The next step at the next turn of the event loop: the channel that
    // told this one's end has finished with it by then.
    retryPending = false;
    state = State::Between;
    timer.StartOnce(0);
}

// Reports each step not yet run as Skipped, innermost level first. A Repeat step left in an outer
// level is reported as one step, and further iterations of the repeat in progress are not listed.
void Runner::SkipRest() {
    const Step* const stoppedAt = current;
    for (std::size_t depth = levels.size(); depth-- > 0;) {
        const Level& level = levels[depth];
        for (std::size_t i = level.next; i < level.steps->size(); ++i) {
            current = &(*level.steps)[i];
            MakeLabel(depth, i + 1);
            frame.clear();
            attempt = 1;
            ++summary.skipped;
            listener.OnStep(Report(Verdict::Skipped));
        }
    }
    // current is restored so it still names the step the run stopped at.
    current = stoppedAt;
    levels.clear();
}

// stoppedByUser is true after Stop, Interrupt or a stop noticed between steps, false when all
// steps ran or a failure ended the run.
void Runner::End(bool stoppedByUser) {
    timer.Stop();
    state = State::Ended;
    summary.stopped = stoppedByUser;
    listener.OnRunEnded(summary);
}

}  // namespace sequence
