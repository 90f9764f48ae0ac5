#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/Endpoint.h"
#include "platform/io/FileStore.h"
#include "responder/Responder.h"
#include "sequence/Rules.h"

namespace app {

class COvelinDlg;

// Where the window answers besides its channel choice: the UDP or TCP port,
// and for TCP whether every address listens (127.0.0.1 alone otherwise).
struct AnswerPort {
    std::uint16_t port = 0;
    bool allAddresses = false;
    bool operator==(const AnswerPort&) const = default;
};
inline constexpr std::uint16_t kDefaultAnswerPort = 1502;

// Why answering did not start.
struct AnswerRefusal {
    enum class Kind { None, Fields, Console, Open } kind = Kind::None;
    exchange::OpenFailure failure;  // Open
    std::string text;               // what the window shows, in the language in use

    explicit operator bool() const { return kind != Kind::None; }
};

// A rules file that could not be taken: the errno of its read, or what is
// wrong in it.
struct RulesFileTrouble {
    int err = 0;
    std::vector<sequence::FileError> errors;
};

// The window's responder: its rule table, kept in a rules file, and the one
// responder the command line runs too, started on the channel the window
// has chosen. Requests and replies become entries of the reply view, count
// in the statistics row and go to the window's log. While it holds a serial
// port, the window does not open that port for itself.
class WindowResponder final : public responder::ResponderListener {
public:
    explicit WindowResponder(COvelinDlg& window);
    ~WindowResponder() override;
    WindowResponder(const WindowResponder&) = delete;
    WindowResponder& operator=(const WindowResponder&) = delete;

    // The table, and each rule's counts since answering last started.
    const sequence::RuleSet& Rules() const { return rules; }
    sequence::RuleCounts CountsOf(std::size_t rule) const;
    std::uint64_t Unanswered() const;
    // The newest frames no rule answered, oldest first.
    const std::deque<responder::UnmatchedFrame>& Unmatched() const;

    // Reads a rules file into the table; the table stays as it was when the
    // file cannot be taken.
    std::optional<RulesFileTrouble> Open(const std::string& path);
    // Writes the table to its file (to `path`, which becomes its file), by
    // a new file renamed over the old. A file someone else changed since it
    // was read is not written over: the outcome says so.
    platform::ReplaceResult Save();
    platform::ReplaceResult SaveAs(const std::string& path);
    const std::string& Path() const { return path; }
    bool Modified() const { return modified; }

    // Changes to the table; a running responder answers by it at once, and
    // each rule keeps its counts.
    void Add(sequence::Rule rule);
    void Replace(std::size_t index, sequence::Rule rule);
    void Remove(std::size_t index);
    void Move(std::size_t from, std::size_t to);
    void SetEnabled(std::size_t index, bool enabled);
    // How frames are cut from the serial line and the TCP stream: taken at
    // the next start, as the responder cuts by the framing it started with.
    void SetFraming(const sequence::SerialFraming& serial, const sequence::TcpFraming& tcp);
    // A draft of a rule that matches the unmatched frame: its bytes as they
    // came, less a checksum of the table's that holds over them.
    sequence::RuleDraft DraftFromUnmatched(std::size_t index) const;

    // The port and address the rule table offers for UDP and TCP, kept here
    // so that the window remembers them with its other settings; a choice
    // made tells OnStateChanged, so that the table shows it.
    const AnswerPort& ChosenPort() const { return chosenPort; }
    void ChoosePort(const AnswerPort& port);

    // Answers on the window's channel: the serial port its boxes name (the
    // window's own hold on it is let go first), or `port`.
    AnswerRefusal Start(const AnswerPort& port);
    void Stop();
    bool Running() const { return responder && responder->Running(); }
    // "UDP 12000", "TCP 0.0.0.0:1502", "/dev/ttyUSB0 9600 8N1".
    std::string Description() const;
    // Whether answering holds this serial device.
    bool HoldsSerial(const std::string& device) const;

    // Told after each request and reply (the counts have changed), and
    // when answering starts or stops.
    void OnActivity(std::function<void()> call) { activity = std::move(call); }
    void OnStateChanged(std::function<void()> call) { stateChanged = std::move(call); }

    // responder::ResponderListener
    void OnRequest(const responder::RequestEvent& event) override;
    void OnReplied(const responder::ReplyEvent& event) override;
    void OnChannelNote(const std::string& text) override;
    void OnLogFailed(const std::string& path, int err) override;

private:
    // The responder takes the table with the counts carried along by `order`
    // (the old index of each rule now, none for a new one).
    void Changed(const std::vector<std::optional<std::size_t>>& order);
    std::vector<std::optional<std::size_t>> SameOrder() const;
    std::string RuleLabel(std::size_t rule) const;

    COvelinDlg& window;
    sequence::RuleSet rules;
    std::string path;
    std::optional<platform::FileStamp> stamp;
    bool modified = false;
    std::unique_ptr<responder::Responder> responder;
    responder::Place place;
    AnswerPort chosenPort{kDefaultAnswerPort, false};
    std::function<void()> activity;
    std::function<void()> stateChanged;
};

}  // namespace app
