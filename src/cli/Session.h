#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/Printer.h"
#include "cli/Request.h"
#include "exchange/Exchange.h"
#include "platform/gui/TerminationSignals.h"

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

// What every run of the command line works within, from its start to its
// end: the serial console's lines silenced (they would mix into the output),
// SIGINT and SIGTERM handed to `interrupt`, and the log file opened before
// anything else, its failures said in the window's words.
class SessionFrame {
public:
    SessionFrame(Printer::Sink error, std::function<void()> interrupt);
    ~SessionFrame();

    // Starts the log of `logger` (an exchange or a responder) when `path` is
    // not empty; false, after the line saying why, when it cannot be opened.
    template <typename Logger>
    bool StartLog(Logger& logger, const std::string& path) const {
        const int err = path.empty() ? 0 : logger.StartLog(path);
        if (err != 0) LogNotOpened(path, err);
        return err == 0;
    }
    // Stops the log, saying so when its last lines could not be written.
    template <typename Logger>
    void StopLog(Logger& logger) const {
        const std::string path = logger.LogPath();
        if (const int err = logger.StopLog(); err != 0) LogFailed(path, err);
    }
    void LogFailed(const std::string& path, int err) const;

private:
    void LogNotOpened(const std::string& path, int err) const;

    Printer::Sink error;
    platform::TerminationSignals termination;
};

// Makes the channel `endpoint` names into `channel` and opens it; `listen`
// has `exchange` hear everything on it (a TCP channel connects).
exchange::OpenFailure OpenSessionChannel(exchange::Exchange& exchange, const exchange::Endpoint& endpoint, bool listen,
                                         std::unique_ptr<Comm::IComm>& channel);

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
    SessionFrame frame;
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
