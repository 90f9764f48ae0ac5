#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Printer.h"
#include "cli/Request.h"
#include "comm/ExchangeRecorder.h"
#include "comm/ICommListener.h"
#include "msgtext/ExchangeLog.h"
#include "msgtext/ExchangeStats.h"

class QTimer;

namespace Comm {
class FrameChannel;
}

namespace cli {

// Exit statuses of the command line.
inline constexpr int kExitAnswered = 0;    // every frame answered (and as expected); listening ended
inline constexpr int kExitUnanswered = 1;  // a time-out, a reply with a wrong CRC, or an unexpected reply
inline constexpr int kExitUsage = 2;       // bad arguments, or a channel or log file that cannot be opened

// One run of `send` or `listen` on the window thread's event loop: it opens
// the channel the request names, hands it frames as the window's loop does
// (one at a time: the next waits for the period and for the frame before it
// to end), prints every report (and logs it with --log), and ends with
// the summary. It is the channels' "main window": they make their hidden
// objects once it exists.
class Session : public QObject, public Comm::ICommListener {
    Q_OBJECT
public:
    // `error` receives one line per failure to open or to log (without the
    // newline).
    Session(const Request& request, Printer::Sink out, Printer::Sink error);
    ~Session() override;

    // Needs a QCoreApplication. Returns the exit status.
    int Run();

    void OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) override;
    void OnTimeout(Comm::IComm* source) override;
    void OnFrameSent(Comm::IComm* source, const std::uint8_t* data, std::int32_t length) override;

private:
    bool OpenChannel();
    void SendNext();
    void FrameEnded();
    void Interrupt();
    void Finish();
    void Fail(const std::string& line);
    bool StartLog();
    void StopLog();
    void Log(msgtext::LogDirection direction, std::optional<std::chrono::nanoseconds> roundTrip,
             std::span<const std::uint8_t> bytes, std::string_view sourceText = {});
    void LogFailed(int err);

    Request request;
    Printer printer;
    Printer::Sink error;
    msgtext::ExchangeStats stats;
    Comm::ExchangeRecorder recorder;

    Comm::IComm* channel = nullptr;             // owned through ownedComms
    Comm::FrameChannel* sendChannel = nullptr;  // the same channel when it sends
    QTimer* pace = nullptr;
    std::uint64_t entries = 0;
    std::uint32_t framesSent = 0;
    std::uint64_t received = 0;
    std::uint64_t mismatches = 0;
    bool awaitingReply = false;
    bool unsent = false;  // a frame the channel could not take
    bool periodDue = false;
    bool interrupted = false;
    bool finished = false;
    int exitStatus = kExitAnswered;
};

}  // namespace cli
