#include "app/OvelinDlg.h"
#include "app/RadioGroups.h"
#include "app/WindowResponder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "comm/IComm.h"
#include "comm/serial/SerialLine.h"
#include "library/Wording.h"
#include "msgtext/Console.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/ReplyEntry.h"
#include "msgtext/SerialPortList.h"
#include "msgtext/TextPieces.h"
#include "msgtext/TimeStamp.h"
#include "msgtext/Version.h"
#include "msgtext/Wording.h"
#include "platform/time/Clock.h"

namespace app {

namespace {

constexpr char kWarningCaption[] = "提示";
constexpr char kNumberCaption[] = "Ovelin";
constexpr char kAskInteger[] = "请输入一个整数。";
constexpr char kAskPositiveInteger[] = "请输入一个正整数。";
constexpr char kAboutMenuText[] = "关于 Ovelin(&A)...";
constexpr char kSendText[] = "发送";
constexpr char kStopText[] = "停止";
constexpr char kNotSent[] = "未连接，未发送";
constexpr char kLogMenuText[] = "记录到文件...";
constexpr char kLogCaption[] = "Ovelin";
constexpr char kNothingToLoop[] = "次数为 0，没有发送：请在“次数”中填入循环发送的次数";
constexpr char kSequenceRunning[] = "序列正在运行，没有发送：请先停止序列";

constexpr std::array<int, 4> kRepeatControls = {ctl::RepeatCount, ctl::RepeatCaption, ctl::RepeatDelay,
                                                ctl::RepeatUnit};

// The digits of a number, with blanks allowed around it; the sign, when
// allowed, directly in front of the digits.
bool ParseDecimal(const std::string& text, bool allowSign, long long& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && msgtext::IsBlank(text[i])) ++i;
    bool negative = false;
    if (allowSign && i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    long long magnitude = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 0x1'0000'0000LL) return false;  // beyond every 32-bit range
        ++i;
    }
    if (i == firstDigit) return false;
    while (i < n && msgtext::IsBlank(text[i])) ++i;
    if (i != n) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool ParseUnsigned(const std::string& text, std::uint32_t& out) {
    long long value = 0;
    if (!ParseDecimal(text, false, value) || value > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool ParseSigned(const std::string& text, std::int32_t& out) {
    long long value = 0;
    if (!ParseDecimal(text, true, value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

void ComboRef::Bind(IDialogHost* dialogHost, int controlId) {
    host = dialogHost;
    id = controlId;
}

void ComboRef::AddString(const std::string& item) {
    if (host) host->ComboAppend(id, item);
}

void ComboRef::SetCurSel(int index) {
    if (host) host->ComboSelect(id, index);
}

std::string ComboRef::GetWindowText() const { return host ? host->GetControlText(id) : std::string(); }

COvelinDlg::COvelinDlg(IDialogHost& dialogHost, const ChannelFactory& channels, platform::SerialPortRoots roots)
    : host(dialogHost), ports(dialogHost, std::move(roots)) {
    MakeChannels(channels);
    core.SetPacer(&pacer);
    answering = std::make_unique<WindowResponder>(*this);
}

COvelinDlg::~COvelinDlg() {
    // Its entries and notes go to the host, which still exists now.
    answering.reset();
    for (Comm::IComm* comm : {activeComm, udpWatchComm, tcpComm}) {
        if (comm != nullptr) core.StopListening(*comm);
    }
    // The host's timer may be gone before the core is.
    core.SetPacer(nullptr);
}

bool COvelinDlg::UpdateData(bool save, int writeThrough, Exchange scope) {
    const bool texts = scope == Exchange::All;
    // A malformed number: the platform's message, the focus to that control,
    // and the rest of the read is skipped. Reports keep arriving while the
    // box is open and each reads the same malformed control; they get no box
    // of their own, or the boxes would nest without end.
    auto refuse = [this](int id, bool isSigned) {
        if (!numberBoxOpen) {
            numberBoxOpen = true;
            host.MessageBox(isSigned ? kAskInteger : kAskPositiveInteger, kNumberCaption, BoxIcon::Warning);
            numberBoxOpen = false;
        }
        host.FocusControl(id);
        readStoppedAt = id;
        return false;
    };

    if (save) {
        if (!ParseUnsigned(host.GetControlText(ctl::ReplyTimeout), replyTimeoutMs)) {
            // The field still owes the box a report's read of its text.
            if (texts && messageInBox) {
                messageText = host.GetControlText(ctl::Message);
                messageInBox = false;
            }
            return refuse(ctl::ReplyTimeout, false);
        }
        if (texts) {
            messageText = host.GetControlText(ctl::Message);
            replyText = host.GetControlText(ctl::ReplyView);
        }
        messageInBox = !texts;
    } else {
        host.SetControlText(ctl::ReplyTimeout, std::to_string(replyTimeoutMs));
        if (writeThrough == ctl::ReplyTimeout) {
            if (texts) host.SetControlText(ctl::ReplyView, replyText);
            return true;
        }
        if (texts) {
            // After a report's read the box holds what the field would have
            // taken; writing the older field would undo what was typed since.
            if (!messageInBox) host.SetControlText(ctl::Message, messageText);
            host.SetControlText(ctl::ReplyView, replyText);
        }
    }

    portBox.Bind(&host, ctl::PortBox);
    baudBox.Bind(&host, ctl::BaudBox);
    parityBox.Bind(&host, ctl::ParityBox);
    dataBitsBox.Bind(&host, ctl::DataBitsBox);
    stopBitsBox.Bind(&host, ctl::StopBitsBox);

    if (save) {
        viewMode = ReadRadioGroup(host, kViewGroup);
        sendMode = ReadRadioGroup(host, kModeGroup);
        listenEnabled = host.IsChecked(ctl::Listen) ? 1 : 0;
        modbusTcp = host.IsChecked(ctl::ModbusTcp) ? 1 : 0;
        if (!ParseUnsigned(host.GetControlText(ctl::RepeatCount), repeatCount)) return refuse(ctl::RepeatCount, false);
        if (!ParseUnsigned(host.GetControlText(ctl::RepeatDelay), repeatDelayMs))
            return refuse(ctl::RepeatDelay, false);
        if (!ParseSigned(host.GetControlText(ctl::DestPort), destPort)) return refuse(ctl::DestPort, true);
        if (!ParseSigned(host.GetControlText(ctl::WatchPort), watchPort)) return refuse(ctl::WatchPort, true);
        destIp = host.GetIpAddress(ctl::DestIp);
        channelType = ReadRadioGroup(host, kChannelGroup);
    } else {
        WriteRadioGroup(host, kViewGroup, viewMode);
        WriteRadioGroup(host, kModeGroup, sendMode);
        host.SetChecked(ctl::Listen, listenEnabled != 0);
        host.SetChecked(ctl::ModbusTcp, modbusTcp != 0);
        for (const auto& [id, value] : {std::pair{ctl::RepeatCount, std::to_string(repeatCount)},
                                        std::pair{ctl::RepeatDelay, std::to_string(repeatDelayMs)},
                                        std::pair{ctl::DestPort, std::to_string(destPort)},
                                        std::pair{ctl::WatchPort, std::to_string(watchPort)}}) {
            host.SetControlText(id, value);
            if (writeThrough == id) return true;
        }
        host.SetIpAddress(ctl::DestIp, destIp);
        WriteRadioGroup(host, kChannelGroup, channelType);
    }
    return true;
}

void COvelinDlg::OnInitDialog() {
    UpdateData(false);

    msgtext::ConsoleStart();

    host.AppendMenuItem(kAboutCommand, kAboutMenuText);
    host.AppendMenuItem(kLogCommand, kLogMenuText);
    host.SetAppIcon();
    ShowStats();

    ports.Start();

    namespace line = Comm::serialline;
    for (const char* rate : line::kListedBaudRateNames) baudBox.AddString(rate);
    baudBox.SetCurSel(static_cast<int>(line::kDefaultBaudIndex));
    for (const char* parity : line::kParityNames) parityBox.AddString(parity);
    parityBox.SetCurSel(0);
    for (const char* dataBits : line::kDataBitsNames) dataBitsBox.AddString(dataBits);
    dataBitsBox.SetCurSel(0);
    for (const char* stopBits : line::kStopBitsNames) stopBitsBox.AddString(stopBits);
    stopBitsBox.SetCurSel(0);

    host.SetTitle(msgtext::ProductTitle());

    ApplyChannelType();
    UpdateData(false);
    ShowStatus();
    host.FocusControl(ctl::Message);
}

void COvelinDlg::ClampReplyTimeout() { replyTimeoutMs = Comm::ClampReplyTimeoutMs(replyTimeoutMs); }

bool COvelinDlg::SendFrame() {
    const std::span<const std::uint8_t> frame(sendBuffer, static_cast<std::size_t>(sendLength));
    if (core.SendOnce(*activeComm, frame, replyTimeoutMs, {replyCheck, replyCheckOrder})) return true;
    // A TCP channel that is not connected takes nothing: nothing waits to
    // leave with a later press.
    ShowNote(msgtext::Tr(kNotSent));
    return false;
}

void COvelinDlg::ClearReplies() {
    replyCount = 0;
    replyText.clear();
    UpdateData(false);
}

void COvelinDlg::OnSendClicked() { SendOrLoop(nullptr); }

void COvelinDlg::SendBytes(std::span<const std::uint8_t> bytes, const msgtext::Checksum& check,
                           msgtext::ByteOrder order) {
    const GivenFrame given{bytes, &check, order};
    SendOrLoop(&given);
}

bool COvelinDlg::SendEntry(const library::Entry& entry) {
    const library::EntryBytes entryBytes = library::BytesOf(entry);
    if (entryBytes.error != library::BytesError::None) {
        host.MessageBox(msgtext::Tr("“%1”没有发送：%2", {entry.name, library::BytesErrorText(entryBytes)}),
                        kWarningCaption, BoxIcon::Warning);
        return false;
    }
    const msgtext::Checksum* check = entry.checksum.empty() ? nullptr : msgtext::FindChecksum(entry.checksum);
    if (check == nullptr) check = chosenChecksum;
    SendBytes(entryBytes.bytes, *check, entry.order.value_or(check->UsualOrder()));
    return true;
}

bool COvelinDlg::TakeFrame(const GivenFrame* given) {
    if (given == nullptr) {
        if (!ParseMessage()) return false;
        replyCheck = chosenChecksum;
        replyCheckOrder = chosenChecksum->UsualOrder();
    } else {
        if (given->bytes.empty() || given->bytes.size() > sizeof sendBuffer) return false;
        std::copy(given->bytes.begin(), given->bytes.end(), sendBuffer);
        sendLength = static_cast<std::int32_t>(given->bytes.size());
        replyCheck = given->check;
        replyCheckOrder = given->order;
    }
    // The MBAP header takes only a unit and a PDU that fit in it.
    if (channelType == kChannelTcp && modbusTcp != 0) {
        const std::string refusal =
            exchange::ModbusTcpRefusal(std::span<const std::uint8_t>(sendBuffer, static_cast<std::size_t>(sendLength)));
        if (!refusal.empty()) {
            host.MessageBox(refusal, kWarningCaption, BoxIcon::Warning);
            return false;
        }
    }
    return true;
}

void COvelinDlg::SendOrLoop(const GivenFrame* given) {
    // A malformed number has had its box and the focus; going on would send
    // what the fields held before and write it over what the user typed.
    if (!UpdateData(true)) return;
    if (runFollower != nullptr) {
        // Its replies would be taken for the run's.
        ShowNote(msgtext::Tr(kSequenceRunning));
        return;
    }
    if (sendMode == 0) {
        if (!TakeFrame(given)) return;
        if (!BindChannel()) return;
        ResetStats();
        ClampReplyTimeout();
        ClearReplies();
        SendFrame();
        return;
    }
    if (loopRunning != 0) {
        // The loop's frames end with it: those queued behind a slow reply
        // go no further, and the one in flight is given up.
        core.Stop();
        EndLoop();
        return;
    }
    if (repeatCount == 0) {
        // A loop of no frames: said in one line, and the view keeps what it holds.
        ShowNote(msgtext::Tr(kNothingToLoop));
        host.FocusControl(ctl::RepeatCount);
        return;
    }
    if (!TakeFrame(given)) return;
    if (!BindChannel()) return;
    ResetStats();
    ClearReplies();
    host.SetControlText(ctl::Send, kStopText);
    loopRunning = 1;
    loopSentCount = 1;
    ClampReplyTimeout();
    UpdateData(false);
    const std::span<const std::uint8_t> frame(sendBuffer, static_cast<std::size_t>(sendLength));
    core.StartLoop(*activeComm, frame, repeatCount, repeatDelayMs, replyTimeoutMs, {replyCheck, replyCheckOrder});
    if (core.LoopRunning()) loopSentCount = core.LoopSteps();
}

bool COvelinDlg::BeginRun() {
    if (!UpdateData(true) || loopRunning != 0 || !BindChannel()) return false;
    ResetStats();
    ClampReplyTimeout();
    ClearReplies();
    return true;
}

void COvelinDlg::OnModeClicked() {
    const std::int32_t previous = sendMode;
    UpdateData(true);
    if (sendMode == previous) return;
    for (int id : kRepeatControls) host.ShowControl(id, sendMode != 0);
}

void COvelinDlg::OnRepeatTimer(int timerId) {
    if (timerId == 1 && loopRunning == 1 && core.LoopRunning() && !core.LoopDraining()) RepeatStep();
}

// One period of the loop: the core sends its next frame, or, its count
// sent, holds "停止" until those still under way have ended.
void COvelinDlg::RepeatStep() {
    if (core.NextStepSends()) {
        ClampReplyTimeout();
        UpdateData(false);
    }
    core.Step();
    if (core.LoopRunning()) loopSentCount = core.LoopSteps();
}

void COvelinDlg::OnLoopEnded() { EndLoop(); }

void COvelinDlg::OnNotSent(Comm::IComm* channel) {
    ShowNote(msgtext::Tr(kNotSent));
    if (runFollower != nullptr) runFollower->OnNotSent(channel);
}

void COvelinDlg::EndLoop() {
    host.SetControlText(ctl::Send, kSendText);
    loopRunning = 0;
    loopSentCount = 0;
}

void COvelinDlg::OnClearClicked() {
    messageText.clear();
    messageInBox = false;
    replyText.clear();
    UpdateData(false);
}

void COvelinDlg::RefreshPortList() { ports.Refresh(); }

std::string COvelinDlg::PortBoxDevice() const { return ports.Device(); }

void COvelinDlg::OnAboutClicked() { host.RunAboutBox(); }

void COvelinDlg::OnExitClicked() { host.EndDialog(kResultCancel); }

bool COvelinDlg::OnSysCommand(unsigned command) {
    const unsigned item = (command & 0xFFFFu) & 0xFFF0u;
    if (item == kAboutCommand) {
        OnAboutClicked();
        return true;
    }
    if (item == kLogCommand) {
        ToggleLog();
        return true;
    }
    return false;
}

bool COvelinDlg::ParseMessage() {
    if (!UpdateData(true)) return false;
    const msgtext::ParseResult result = msgtext::ParseHexText(messageText, sendBuffer, sizeof sendBuffer);
    if (result.error != msgtext::ParseError::None) {
        host.MessageBox(msgtext::WarningText(result), kWarningCaption, BoxIcon::Warning);
        host.FocusControl(ctl::Message);
        return false;
    }
    sendLength = static_cast<std::int32_t>(result.length);
    return true;
}

void COvelinDlg::TidyMessage() {
    if (!UpdateData(true)) return;
    if (!ParseMessage()) return;
    messageText = msgtext::TidyText(sendBuffer, static_cast<std::size_t>(sendLength));
    UpdateData(false);
}

void COvelinDlg::AppendCrc16() {
    if (!UpdateData(true)) return;
    if (!ParseMessage()) return;
    messageText += msgtext::ChecksumText(*chosenChecksum, sendBuffer, static_cast<std::size_t>(sendLength),
                                         chosenChecksum->UsualOrder());
    UpdateData(false);
}

void COvelinDlg::AppendBcc() {
    if (!UpdateData(true)) return;
    if (!ParseMessage()) return;
    messageText += msgtext::BccText(msgtext::Bcc(sendBuffer, static_cast<std::size_t>(sendLength)));
    UpdateData(false);
}

void COvelinDlg::SetTimeStampSource(TimeStampSource source) { timeStamp = std::move(source); }

std::string COvelinDlg::TimeStamp() const { return timeStamp ? timeStamp() : msgtext::TimeStampText(); }

// A report that meets a malformed number has read only the controls up to
// it. It writes back those (the malformed one gets its field's value again,
// so the next report reads cleanly) and its entry; the later controls keep
// what the user has typed into them since, which writing every field back
// would replace. The reply view takes just the entry and the limit's cut, as
// replyText does: every kind of entry keeps the view within the limit, or a
// loop against a silent peer would grow it without end.
void COvelinDlg::ShowReport(bool readAll, std::string entry, EntryMark mark) {
    entry.append(msgtext::kEntrySeparator);
    replyText.insert(0, entry);
    TrimReplyText();
    UpdateData(false, readAll ? 0 : readStoppedAt, Exchange::Settings);
    host.PrependControlText(ctl::ReplyView, entry, kReplyTextLimit, mark);
}

void COvelinDlg::OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) {
    core.OnReceive(source, data, length, std::move(sourceText));
}

void COvelinDlg::OnTimeout(Comm::IComm* source) { core.OnTimeout(source); }

// Told by the channel when the frame has really left, not when it was
// queued: a frame that waits behind a slow reply is not yet sent.
void COvelinDlg::OnFrameSent(Comm::IComm* source, const std::uint8_t* data, std::int32_t length) {
    core.OnFrameSent(source, data, length);
}

void COvelinDlg::OnReply(const exchange::ReplyEvent& event) {
    ShowReceived(event.bytes, event.source, event.crc, {event.requestWords, event.words});
    if (runFollower != nullptr) runFollower->OnReply(event);
}

// A listen chunk, or a datagram from another sender: no reply, no round trip.
void COvelinDlg::OnChunk(const exchange::ChunkEvent& event) {
    ShowReceived(event.bytes, event.source, msgtext::ReplyCrc::NotChecked);
    if (runFollower != nullptr) runFollower->OnChunk(event);
}

void COvelinDlg::ShowReceived(std::span<const std::uint8_t> bytes, std::string_view sourceText, msgtext::ReplyCrc crc,
                              std::initializer_list<std::string_view> words) {
    const bool readAll = UpdateData(true, 0, Exchange::Settings);
    ShowStats();
    NextReplyNumber();
    ShowReport(readAll,
               msgtext::EntryWithLines(
                   msgtext::ReceivedEntryText(replyCount, TimeStamp(), bytes, std::string(sourceText),
                                              viewMode == 0 ? msgtext::ReplyView::Hex : msgtext::ReplyView::Text),
                   words),
               crc == msgtext::ReplyCrc::Bad ? EntryMark::Alert : EntryMark::None);
}

void COvelinDlg::OnTimeout(const exchange::TimeoutEvent& event) {
    const bool readAll = UpdateData(true, 0, Exchange::Settings);
    ShowStats();
    NextReplyNumber();
    ShowReport(readAll,
               msgtext::EntryWithLines(msgtext::TimeoutEntryText(replyCount, TimeStamp()), {event.requestWords}));
    if (runFollower != nullptr) runFollower->OnTimeout(event);
}

void COvelinDlg::OnModbusWordsClicked() { core.DecodeModbus(host.IsChecked(ctl::ModbusWords)); }

void COvelinDlg::OnFrameSent(const exchange::SentEvent&) { ShowStats(); }

void COvelinDlg::ResetStats() {
    core.ResetStats();
    ShowStats();
}

void COvelinDlg::ShowStats() { host.SetControlText(ctl::Stats, core.Stats().Text()); }

void COvelinDlg::ToggleLog() {
    if (core.Logging()) {
        StopLog();
        return;
    }
    const std::string path = host.AskLogFilePath();
    if (!path.empty()) StartLog(path);
}

bool COvelinDlg::StartLog(const std::string& path) {
    const int err = core.StartLog(path);
    if (err != 0) {
        host.SetMenuItemChecked(kLogCommand, false);
        host.MessageBox(msgtext::Tr("无法打开记录文件 %1：%2", {path, msgtext::ErrnoText(err)}), kLogCaption,
                        BoxIcon::Error);
        return false;
    }
    host.SetMenuItemChecked(kLogCommand, true);
    ShowStatus();
    return true;
}

void COvelinDlg::StopLog() {
    const std::string path = core.LogPath();
    const int err = core.StopLog();
    host.SetMenuItemChecked(kLogCommand, false);
    ShowStatus();
    if (err != 0) OnLogFailed(path, err);
}

// Logging has stopped before the box: reports that arrive while it is open
// log nothing and raise no second box.
void COvelinDlg::OnLogFailed(const std::string& path, int err) {
    host.SetMenuItemChecked(kLogCommand, false);
    ShowStatus();
    host.MessageBox(msgtext::Tr("写入记录文件 %1 失败，记录已停止：%2", {path, msgtext::ErrnoText(err)}), kLogCaption,
                    BoxIcon::Error);
}

void COvelinDlg::ShowNote(const std::string& text) {
    const bool readAll = UpdateData(true, 0, Exchange::Settings);
    ShowReport(readAll, TimeStamp() + "    " + text + "\r\n");
}

void COvelinDlg::OnLanguageChanged() {
    ShowStats();
    ShowStatus();
}

// Wraps like the 32-bit counter it is rather than overflowing.
void COvelinDlg::NextReplyNumber() {
    replyCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(replyCount) + 1u);
}

void COvelinDlg::TrimReplyText() {
    if (replyText.size() > kReplyTextLimit) replyText.resize(kReplyTextLimit);
}

}  // namespace app
