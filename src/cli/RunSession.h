#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/Printer.h"
#include "cli/RunRequest.h"
#include "cli/Session.h"
#include "exchange/Exchange.h"
#include "platform/time/Clock.h"
#include "sequence/Runner.h"
#include "sequence/Sequence.h"

namespace Comm {
class IComm;
}

namespace cli {

// One `ovelin-cli run`: the file read and checked whole (every error listed,
// nothing opened), the channel opened, the sequence run by the runner over
// the exchange core, each step's verdict printed as it ends, and the JUnit
// report written at the end, also after Ctrl+C.
class RunSession final : public exchange::ExchangeListener, public sequence::RunListener {
public:
    RunSession(const RunRequest& request, Printer::Sink out, Printer::Sink error);
    ~RunSession() override;

    // Needs a QCoreApplication. Returns the exit status: 0 every step
    // passed, 1 a step failed or the run was stopped, 2 the file, the
    // channel or a report that cannot be used.
    int Run();

    void OnReply(const exchange::ReplyEvent& event) override;
    void OnChunk(const exchange::ChunkEvent& event) override;
    void OnTimeout(const exchange::TimeoutEvent& event) override;
    void OnLogFailed(const std::string& path, int err) override;

    void OnStep(const sequence::StepReport& report) override;
    void OnRunEnded(const sequence::RunSummary& summary) override;

private:
    bool Load();
    bool OpenChannel();
    void Interrupt();
    void Finish(int status);
    void AddTestCase(const sequence::StepReport& report, const std::string& title);
    bool WriteJUnit();

    RunRequest request;
    Printer::Sink out;
    Printer::Sink error;
    SessionFrame frame;
    sequence::Sequence sequence;
    ChannelKind channelKind = ChannelKind::Udp;
    exchange::Endpoint endpoint;
    // Declared before the exchange, which leaves it when it goes; the
    // runner goes first.
    std::unique_ptr<Comm::IComm> channel;
    exchange::Exchange exchange;
    std::unique_ptr<sequence::Runner> runner;

    platform::MonotonicTime stepStarted{};
    platform::MonotonicTime runStarted{};
    sequence::RunSummary counts;
    std::string testCases;  // the JUnit report's <testcase> elements so far
    bool interrupted = false;
    bool finished = false;
    int exitStatus = 0;
};

}  // namespace cli
