/*
 * Links the dialog to a responder that answers incoming frames according to a table of rules. The
 * table, its file path, its stamp and the modified flag live here. Each edit builds an order
 * vector that maps new positions to old ones, so Changed can carry each rule's counts over to a
 * running responder. Start stops any running responder, reads the dialog's fields, works out where
 * to listen from the channel, and creates a new Responder each time. That responder reports back
 * through OnRequest and OnReplied, which write into the dialog's received view. The optional
 * activity and stateChanged callbacks run after table edits and after changes to the running
 * state.
 */
#include "app/WindowResponder.h"

#include <algorithm>

#include "app/OvelinDlg.h"
#include "comm/IComm.h"
#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"
#include "sequence/Runner.h"

namespace app {

namespace {

// A rules file is text a person writes: far below this.
constexpr std::size_t kLargestRulesFile = 4 * 1024 * 1024;

// The source part of an entry: the peer (none on a serial line), then what
// the entry is.
std::string EntrySource(std::string_view peer, const std::string& what) {
    // With an empty peer, as on a serial line, the entry is `what` alone; otherwise two spaces
    // separate them, so peer "A" gives "A  what".
    return peer.empty() ? what : std::string(peer) + "  " + what;
}

}  // namespace

WindowResponder::WindowResponder(COvelinDlg& dialog) : window(dialog) { }

WindowResponder::~WindowResponder() = default;

// Returns the running responder's counts for a rule index. With no responder, or an index past its
// list, a default RuleCounts is returned.
sequence::RuleCounts WindowResponder::CountsOf(std::size_t rule) const {
    if (!responder || rule >= responder->Counts().counts.size()) return {};
    return responder->Counts().counts[rule];
}

std::uint64_t WindowResponder::Unanswered() const { return responder ? responder->Counts().unanswered : 0; }

const std::deque<responder::UnmatchedFrame>& WindowResponder::Unmatched() const {
    static const std::deque<responder::UnmatchedFrame> none;
    // The function-local static empty deque lets this return a reference even when there is no
    // responder. A reference taken here belongs to the current responder, which Start replaces.
    return responder ? responder->Unmatched() : none;
}

// Reads at most kLargestRulesFile bytes. A read error returns its code with no parse errors; a
// parse failure returns code 0 with the errors. In both cases the table, path and stamp are left
// untouched.
std::optional<RulesFileTrouble> WindowResponder::Open(const std::string& file) {
    const platform::FileText text = platform::ReadWholeFile(file, kLargestRulesFile);
    if (text.error != 0) return RulesFileTrouble{text.error, {}};
    sequence::ParsedRules parsed = sequence::ParseRules(text.text);
    if (!parsed.errors.empty()) return RulesFileTrouble{0, std::move(parsed.errors)};
    rules = std::move(parsed.rules);
    path = file;
    stamp = text.stamp;
    modified = false;
    // Another table: its counts start afresh.
    if (responder) responder->SetRules(rules, {});
    if (activity) activity();
    return std::nullopt;
}

platform::ReplaceResult WindowResponder::Save() {
    // Writes to the path from the last open or save, passing the stamp kept then. The stamp and
    // modified flag change only when the outcome is Replaced.
    platform::ReplaceResult result = platform::ReplaceFile(path, sequence::RulesFileText(rules), stamp);
    if (result.outcome == platform::ReplaceOutcome::Replaced) {
        stamp = result.stamp;
        modified = false;
    }
    return result;
}

platform::ReplaceResult WindowResponder::SaveAs(const std::string& file) {
    // The user chose the file, and a file there with it.
    platform::ReplaceResult result = platform::ReplaceFile(file, sequence::RulesFileText(rules), std::nullopt);
    if (result.outcome == platform::ReplaceOutcome::Replaced) {
        path = file;
        stamp = result.stamp;
        modified = false;
    }
    return result;
}

// Identity mapping, where entry i is old index i: three rules give {0, 1, 2}.
std::vector<std::optional<std::size_t>> WindowResponder::SameOrder() const {
    std::vector<std::optional<std::size_t>> order;
    for (std::size_t i = 0; i < rules.rules.size(); ++i) order.emplace_back(i);
    return order;
}

// `order` has one entry per rule in its new position, holding that rule's old index, or nothing
// for a new rule. Counts are gathered from the old positions before SetRules, so each rule keeps
// its tally. With no responder, only the flag and the activity callback change.
void WindowResponder::Changed(const std::vector<std::optional<std::size_t>>& order) {
    modified = true;
    if (responder) {
        std::vector<sequence::RuleCounts> counts;
        for (const std::optional<std::size_t>& old : order)
            counts.push_back(old ? CountsOf(*old) : sequence::RuleCounts{});
        responder->SetRules(rules, std::move(counts));
    }
    if (activity) activity();
}

void WindowResponder::Add(sequence::Rule rule) {
    std::vector<std::optional<std::size_t>> order = SameOrder();
    rules.rules.push_back(std::move(rule));
    // The empty slot gives the new rule zero counts.
    order.emplace_back();
    Changed(order);
}

void WindowResponder::Replace(std::size_t index, sequence::Rule rule) {
    if (index >= rules.rules.size()) return;
    rules.rules[index] = std::move(rule);
    // The edited rule keeps its position, and with it its counts.
    Changed(SameOrder());
}

void WindowResponder::Remove(std::size_t index) {
    if (index >= rules.rules.size()) return;
    std::vector<std::optional<std::size_t>> order = SameOrder();
    rules.rules.erase(rules.rules.begin() + static_cast<std::ptrdiff_t>(index));
    // The same index leaves `order`, so later rules keep their own counts: removing 1 from {0, 1,
    // 2} leaves {0, 2}.
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(index));
    Changed(order);
}

void WindowResponder::Move(std::size_t from, std::size_t to) {
    if (from >= rules.rules.size() || to >= rules.rules.size() || from == to) return;
    std::vector<std::optional<std::size_t>> order = SameOrder();
    // The same move is applied to the rules and to `order`: moving 0 to 2 turns {0, 1, 2} into {1,
    // 2, 0}, so the counts follow their rule.
    const auto shift = [from, to](auto& items) {
        auto item = std::move(items[from]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
    };
    shift(rules.rules);
    shift(order);
    Changed(order);
}

void WindowResponder::SetEnabled(std::size_t index, bool enabled) {
    // Setting a flag to the value it already has returns early and leaves the table unmodified.
    if (index >= rules.rules.size() || rules.rules[index].enabled == enabled) return;
    rules.rules[index].enabled = enabled;
    Changed(SameOrder());
}

void WindowResponder::SetFraming(const sequence::SerialFraming& serial, const sequence::TcpFraming& tcp) {
    // Framing bypasses Changed, so no counts are copied and no callback runs; only the modified
    // flag is set.
    if (rules.serial == serial && rules.tcp == tcp) return;
    rules.serial = serial;
    rules.tcp = tcp;
    modified = true;
}

sequence::RuleDraft WindowResponder::DraftFromUnmatched(std::size_t index) const {
    sequence::RuleDraft draft;
    const auto& frames = Unmatched();
    // An index past the stored frames gives an empty draft.
    if (index >= frames.size()) return draft;
    const responder::UnmatchedFrame& frame = frames[index];
    std::size_t length = frame.bytes.size();
    // `whole` is false when only the first bytes of the frame were kept, since `length` holds the
    // full size.
    const bool whole = frame.bytes.size() == frame.length;
    // A trailing checksum is cut only from a whole frame that ends in the table's checksum. If the
    // table has a checksum but the frame is cut short or does not end in it, the draft's checksum
    // is set to "none".
    if (whole && rules.checksum &&
        msgtext::EndsInChecksum(frame.bytes.data(), length, *rules.checksum->checksum, rules.checksum->order)) {
        // The table's checksum holds over it: the pattern leaves it out.
        length -= rules.checksum->checksum->Size();
    } else if (rules.checksum) {
        draft.checksum = "none";
    }
    draft.match = sequence::HexText(std::span(frame.bytes.data(), length));
    // Only the first bytes of a long frame were kept.
    if (!whole) draft.match += " *";
    return draft;
}

void WindowResponder::ChoosePort(const AnswerPort& port) {
    // Only a different port triggers stateChanged; choosing the same one does nothing.
    if (port == chosenPort) return;
    chosenPort = port;
    if (stateChanged) stateChanged();
}

AnswerRefusal WindowResponder::Start(const AnswerPort& answerPort) {
    // Any running responder is stopped first, so a refused or failed start leaves nothing
    // answering.
    Stop();
    // A malformed number has had its box and the focus.
    if (!window.UpdateData(true)) return {AnswerRefusal::Kind::Fields, {}, {}};
    responder::Place where;
    if (window.channelType == kChannelSerial) {
        // The five serial boxes are joined with colons into one spec, for example
        // "<port>:9600:<parity>:8:1".
        const std::string spec = window.portBox.GetWindowText() + ":" + window.baudBox.GetWindowText() + ":" +
            window.parityBox.GetWindowText() + ":" + window.dataBitsBox.GetWindowText() + ":" +
            window.stopBitsBox.GetWindowText();
        const exchange::SerialSpec line = exchange::ParseSerialSpec(spec);
        if (line.error != exchange::SerialSpecError::None) {
            return {AnswerRefusal::Kind::Fields, {}, msgtext::Tr("串口设置有误：%1", {line.piece})};
        }
        // PortPicker asks once per device before the console is used.
        if (!window.ports.ConfirmConsole(line.endpoint.device)) {
            return {AnswerRefusal::Kind::Console, {}, msgtext::Tr("%1: 系统控制台，未打开", {line.endpoint.device})};
        }
        where.where = responder::Where::Serial;
        where.device = line.endpoint.device;
        where.line = line.endpoint.line;
        // Reached only after the spec and console checks pass, so a refusal leaves the dialog's
        // port as it was.
        window.ReleaseSerialPort();
    } else {
        where.where = window.channelType == kChannelTcp ? responder::Where::TcpServer : responder::Where::Udp;
        where.port = answerPort.port;
        where.address = answerPort.allAddresses ? "0.0.0.0" : "127.0.0.1";
    }
    // Each start counts afresh, as each send does.
    responder = std::make_unique<responder::Responder>(rules, *this);
    responder->ShareRecords(window.core.SharedStats(), window.core.SharedRecorder());
    const exchange::OpenFailure failure = responder->Start(where);
    // The message depends on the place. The serial and TCP cases name failure.target, while UDP
    // names the requested port number. `place` is not updated on failure.
    if (failure) {
        std::string text;
        switch (where.where) {
            case responder::Where::Serial:
                text = msgtext::Tr("绑定串口失败！") + " " + failure.target + ": " + exchange::ReasonText(failure);
                break;
            case responder::Where::Udp:
                text = msgtext::Tr("无法监听 UDP 端口 %1：%2",
                                   {std::to_string(where.port), exchange::ReasonText(failure)});
                break;
            case responder::Where::TcpServer:
                text = msgtext::Tr("无法监听 TCP 端口 %1：%2", {failure.target, exchange::ReasonText(failure)});
                break;
        }
        return {AnswerRefusal::Kind::Open, failure, text};
    }
    // `place` is set only after a successful start. Description and HoldsSerial read it together
    // with Running().
    place = where;
    window.ResetStats();
    window.ShowStatus();
    if (stateChanged) stateChanged();
    return {};
}

void WindowResponder::Stop() {
    if (!Running()) return;
    responder->Stop();
    window.ShowStatus();
    if (stateChanged) stateChanged();
}

// Returns empty text when nothing is running. UDP shows the responder's local port; serial and TCP
// use the responder's own description, with TCP prefixed.
std::string WindowResponder::Description() const {
    if (!Running()) return {};
    switch (place.where) {
        case responder::Where::Serial: return responder->Description();
        case responder::Where::Udp: return "UDP " + std::to_string(responder->LocalPort());
        case responder::Where::TcpServer: return "TCP " + responder->Description();
    }
    return {};
}

bool WindowResponder::HoldsSerial(const std::string& device) const {
    // An empty device never matches, so an empty port box never counts as held.
    return Running() && place.where == responder::Where::Serial && !device.empty() && place.device == device;
}

std::string WindowResponder::RuleLabel(std::size_t rule) const {
    // Labels are 1-based for the user: rule 0 shows as 1, followed by its name if it has one. An
    // index past the table gets the number alone.
    std::string label = msgtext::Tr("规则 %1", {std::to_string(rule + 1)});
    if (rule < rules.rules.size() && !rules.rules[rule].name.empty()) label += " " + rules.rules[rule].name;
    return label;
}

void WindowResponder::OnRequest(const responder::RequestEvent& event) {
    // A request with no matching rule is still shown, with fixed wording in place of a rule label.
    const std::string what = event.rule ? RuleLabel(*event.rule) : msgtext::Tr("没有规则应答");
    window.ShowReceived(event.bytes, EntrySource(event.peer, msgtext::Tr("请求（%1）", {what})),
                        msgtext::ReplyCrc::NotChecked);
    if (activity) activity();
}

void WindowResponder::OnReplied(const responder::ReplyEvent& event) {
    window.ShowReceived(event.bytes, EntrySource(event.peer, msgtext::Tr("应答（%1）", {RuleLabel(event.rule)})),
                        msgtext::ReplyCrc::NotChecked);
    if (activity) activity();
}

void WindowResponder::OnChannelNote(const std::string& text) {
    // Each note also refreshes the status line.
    window.ShowNote(text);
    window.ShowStatus();
}

void WindowResponder::OnLogFailed(const std::string& file, int err) { window.OnLogFailed(file, err); }

}  // namespace app
