#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

#include "cli/Printer.h"
#include "cli/Request.h"
#include "exchange/Exchange.h"

namespace Comm {
class IComm;
}

namespace cli {

// Exit statuses of the command line.
inline constexpr int kExitAnswered = 0;    // every frame answered (and as expected); listening ended
inline constexpr int kExitUnanswered = 1;  // a time-out, a reply with a wrong CRC, or an unexpected reply
inline constexpr int kExitUsage = 2;       // bad arguments, or a channel or log file that cannot be opened

// Why the channel did not open, as one line; `channel` names the option
// it came from.
std::string OpenFailureText(const exchange::OpenFailure& failure, ChannelKind channel);

// One run of `send` or `listen` on the window thread's event loop: the
// exchange core opens the channel the request names, sends its frames as
// the window's loop does, counts and logs; the session prints every event
// and ends with the summary. It plays the channels' "main window": they make
// their hidden objects once it exists.
class Session : public QObject, public exchange::ExchangeListener {
    Q_OBJECT
public:
    // `error` receives one line per failure to open or to log (without the
    // newline).
    Session(const Request& request, Printer::Sink out, Printer::Sink error);
    ~Session() override;

    // Needs a QCoreApplication. Returns the exit status.
    int Run();

    void OnReply(const exchange::ReplyEvent& event) override;
    void OnChunk(const exchange::ChunkEvent& event) override;
    void OnTimeout(const exchange::TimeoutEvent& event) override;
    void OnNotSent(Comm::IComm* channel) override;
    void OnLoopEnded() override;
    void OnLogFailed(const std::string& path, int err) override;

private:
    bool OpenChannel();
    void Interrupt();
    void Finish();
    void Fail(const std::string& line);
    Report NextReport(Report::Kind kind);

    Request request;
    Printer printer;
    Printer::Sink error;
    // Declared before the exchange, which leaves it when it goes.
    std::unique_ptr<Comm::IComm> channel;
    exchange::Exchange exchange;
    std::uint64_t entries = 0;
    std::uint64_t received = 0;
    std::uint64_t mismatches = 0;
    bool unsent = false;  // a frame the channel could not take
    bool interrupted = false;
    bool finished = false;
    int exitStatus = kExitAnswered;
};

}  // namespace cli
