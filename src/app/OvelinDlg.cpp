#include "app/OvelinDlg.h"
#include "app/RadioGroups.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "comm/IComm.h"
#include "comm/NetTCP.h"
#include "comm/NetUDP.h"
#include "comm/NetUDPWatch.h"
#include "comm/serial/NetSerial.h"
#include "comm/serial/SerialLine.h"
#include "comm/serial/SerialOpenReason.h"
#include "exchange/Endpoint.h"
#include "library/Wording.h"
#include "msgtext/Console.h"
#include "msgtext/IpText.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/ReplyEntry.h"
#include "msgtext/SerialPortList.h"
#include "msgtext/TextPieces.h"
#include "msgtext/TimeStamp.h"
#include "msgtext/Version.h"
#include "msgtext/Wording.h"
#include "platform/serial/DeviceWatch.h"
#include "platform/serial/SerialDevice.h"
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
constexpr char kSerialBindFailed[] = "绑定串口失败！";
constexpr char kNetworkBindFailed[] = "网络初始化失败！";
constexpr char kConnected[] = "链接成功";
constexpr char kConnectFailed[] = "链接失败";
constexpr char kNotSent[] = "未连接，未发送";
constexpr char kWatchBindFailed[] = "监听端口绑定失败";
constexpr char kLogMenuText[] = "记录到文件...";
constexpr char kLogCaption[] = "Ovelin";
constexpr char kConsoleMark[] = "(系统控制台)";
constexpr char kConsoleQuestion[] = "%1 是系统控制台：内核在这条线上输出消息，也可能有登录程序在读它。仍要打开吗？";
constexpr char kConsoleDeclined[] = "%1: 系统控制台，未打开";
constexpr char kNothingToLoop[] = "次数为 0，没有发送：请在“次数”中填入循环发送的次数";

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

ChannelFactory ChannelFactory::Real() {
    return {
        [] { return static_cast<Comm::IComm*>(new Comm::CNetUDP); },
        [] { return static_cast<Comm::IComm*>(new Comm::CNetUDPWatch); },
        [] { return static_cast<Comm::IComm*>(new Comm::CNetTCP); },
        [] { return static_cast<Comm::IComm*>(new Comm::CNetSerial); },
    };
}

COvelinDlg::COvelinDlg(IDialogHost& dialogHost, const ChannelFactory& channels, platform::SerialPortRoots roots)
    : host(dialogHost), portRoots(std::move(roots)) {
    // Each goes into ownedComms as soon as it exists, so that a later
    // failure still frees it.
    ownedComms.reserve(4);
    udpComm = channels.makeUdp();
    ownedComms.push_back(udpComm);
    udpWatchComm = channels.makeUdpWatch();
    ownedComms.push_back(udpWatchComm);
    tcpComm = channels.makeTcp();
    ownedComms.push_back(tcpComm);
    serialComm = channels.makeSerial();
    ownedComms.push_back(serialComm);
    // The serial driver's faults are the window's to show.
    if (auto* serial = dynamic_cast<Comm::CNetSerial*>(serialComm)) {
        serial->Driver().SetFaultHook([this](const Comm::SerialFault& fault) {
            host.MessageBox(Comm::SerialFaultText(fault), Comm::CSerialPort::kErrorCaption, BoxIcon::Error);
        });
    }
    core.SetPacer(&pacer);
}

COvelinDlg::~COvelinDlg() {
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

std::string COvelinDlg::SetSerialControl(const platform::SerialControlSettings& settings) {
    serialControl = settings;
    // A channel factory of the tests may give another channel: it keeps no lines.
    if (auto* serial = dynamic_cast<Comm::CNetSerial*>(serialComm)) serial->Driver().SetControl(settings);
    return Rs485Refusal();
}

const platform::SerialControlSettings& COvelinDlg::SerialControl() const {
    if (const auto* serial = dynamic_cast<const Comm::CNetSerial*>(serialComm)) return serial->Driver().Control();
    return serialControl;
}

std::string COvelinDlg::Rs485Refusal() const {
    const auto* serial = dynamic_cast<const Comm::CNetSerial*>(serialComm);
    if (serial == nullptr || !serial->Driver().PortOpen()) return {};
    return Comm::Rs485RefusalText(serial->Driver().Rs485Error());
}

bool COvelinDlg::ReadModemInputs(platform::ModemInputs& inputs) {
    auto* serial = dynamic_cast<Comm::CNetSerial*>(serialComm);
    return serial != nullptr && serial->Driver().PortOpen() && serial->Driver().ReadModemInputs(inputs) == 0;
}

void COvelinDlg::OnInitDialog() {
    UpdateData(false);

    msgtext::ConsoleStart();

    host.AppendMenuItem(kAboutCommand, kAboutMenuText);
    host.AppendMenuItem(kLogCommand, kLogMenuText);
    host.SetAppIcon();
    ShowStats();

    FillPortBox(true);
    portWatch = std::make_unique<platform::DeviceWatch>(
        std::vector<std::string>{portRoots.byIdDir, portRoots.devDir, portRoots.sysClassTty},
        [this] { RefreshPortList(); });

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
        return true;
    }
    if (given->bytes.empty() || given->bytes.size() > sizeof sendBuffer) return false;
    std::copy(given->bytes.begin(), given->bytes.end(), sendBuffer);
    sendLength = static_cast<std::int32_t>(given->bytes.size());
    replyCheck = given->check;
    replyCheckOrder = given->order;
    return true;
}

void COvelinDlg::SendOrLoop(const GivenFrame* given) {
    // A malformed number has had its box and the focus; going on would send
    // what the fields held before and write it over what the user typed.
    if (!UpdateData(true)) return;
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

void COvelinDlg::OnNotSent(Comm::IComm*) { ShowNote(msgtext::Tr(kNotSent)); }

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

void COvelinDlg::OnChannelClicked() {
    const std::int32_t previous = channelType;
    UpdateData(true);
    if (channelType != previous) ApplyChannelType();
    if (activeComm == tcpComm) {
        host.SetControlText(ctl::Listen, "连接");
        host.ShowControl(ctl::WatchPort, false);
        host.ShowControl(ctl::DataBitsLabel, false);
    } else {
        host.SetControlText(ctl::Listen, "监控");
        host.ShowControl(ctl::DataBitsLabel, true);
        // With the serial channel it stays hidden: the data bits box lies under it.
        if (activeComm == udpComm) host.ShowControl(ctl::WatchPort, true);
    }
}

void COvelinDlg::OnListenClicked() {
    UpdateData(true);
    if (activeComm == nullptr) return;
    Listen();
    ShowStatus();
}

void COvelinDlg::Listen() {
    if (listenEnabled != 0) {
        if (channelType == kChannelSerial) {
            BindChannel();
            activeComm->Start();
            core.Listen(*activeComm);
        } else if (channelType == kChannelTcp) {
            BindChannel();
            const exchange::OpenFailure failure = core.Listen(*tcpComm);
            replyText = msgtext::Tr(failure ? kConnectFailed : kConnected);
            // Why, as the serial channel's reason line says it.
            if (failure && failure.err != 0)
                replyText += "\r\n" + failure.target + ": " + exchange::ReasonText(failure);
            UpdateData(false);
        } else if (channelType == kChannelUdp) {
            exchange::OpenFailure failure;
            if (!udpWatchComm->Open(std::to_string(watchPort))) {
                failure.reason = exchange::OpenFailureReason::Refused;
            } else {
                failure = core.Listen(*udpWatchComm);
            }
            if (failure) {
                replyText = msgtext::Tr(kWatchBindFailed);
                if (failure.err != 0) {
                    replyText += "\r\n" + std::to_string(watchPort) + ": " + exchange::ReasonText(failure);
                }
                UpdateData(false);
            }
        }
        return;
    }
    core.StopListening(*activeComm);
    if (channelType == kChannelSerial) {
        core.StopListening(*activeComm);
    } else if (channelType == kChannelUdp) {
        core.StopListening(*udpWatchComm);
    } else if (channelType == kChannelTcp) {
        core.StopListening(*tcpComm);
    }
}

void COvelinDlg::FillPortBox(bool initial) {
    std::vector<ComboItem> items;
    int firstPort = -1;
    for (const platform::SerialPortEntry& port : platform::DescribeSerialPorts(portRoots)) {
        std::string label = port.path;
        if (!port.description.empty()) label += "  " + port.description;
        if (!port.linkTo.empty()) label += "  → " + port.linkTo;
        if (port.console) label += "  " + msgtext::Tr(kConsoleMark);
        // The console is never the port chosen for the user.
        if (firstPort < 0 && !port.console) firstPort = static_cast<int>(items.size());
        items.push_back({port.path, std::move(label)});
    }
    const bool empty = portBox.GetWindowText().empty();
    host.ComboSetItems(ctl::PortBox, items);
    // Only a box with nothing in it takes a port; what is there stays.
    if ((initial || empty) && firstPort >= 0) portBox.SetCurSel(firstPort);
}

void COvelinDlg::RefreshPortList() { FillPortBox(false); }

std::string COvelinDlg::PortBoxDevice() const {
    const std::string port = portBox.GetWindowText();
    if (!port.empty() && port.front() == '/') return port;
    static constexpr std::string_view kCom = "COM";
    if (port.size() > kCom.size() && port.compare(0, kCom.size(), kCom) == 0) {
        int number = 0;
        for (std::size_t i = kCom.size(); i < port.size() && number < 1000; ++i) {
            if (port[i] < '0' || port[i] > '9') return {};
            number = number * 10 + (port[i] - '0');
        }
        return platform::ComPortDevicePath(number);
    }
    return {};
}

// Opening the console's line puts the program between the kernel and
// whoever logs in there: only on the user's word, asked once per device.
bool COvelinDlg::ConfirmConsole(const std::string& device) {
    if (device.empty() || device == consoleConfirmed || !platform::IsConsoleDevice(device, portRoots)) return true;
    if (!host.AskYesNo(msgtext::Tr(kConsoleQuestion, {device}), msgtext::Tr(kWarningCaption))) return false;
    consoleConfirmed = device;
    return true;
}

bool COvelinDlg::BindChannel() {
    std::string address;
    std::string error;
    if (channelType == kChannelSerial) {
        address = portBox.GetWindowText() + ":" + baudBox.GetWindowText() + ":" + parityBox.GetWindowText() + ":" +
            dataBitsBox.GetWindowText() + ":" + stopBitsBox.GetWindowText();
        error = msgtext::Tr(kSerialBindFailed);
        const std::string device = PortBoxDevice();
        if (!ConfirmConsole(device)) {
            replyText = error + "\r\n" + msgtext::Tr(kConsoleDeclined, {device});
            UpdateData(false);
            return false;
        }
    } else if (channelType == kChannelUdp || channelType == kChannelTcp) {
        const std::string port = std::to_string(static_cast<std::uint32_t>(destPort) & 0xFFFFu);
        address = msgtext::HostOrderIpText(destIp) + ":" + port;
        error = msgtext::Tr(kNetworkBindFailed);
    }
    const bool accepted = activeComm != nullptr && activeComm->Open(address);
    const exchange::OpenFailure failure = accepted
        ? exchange::StartChannel(*activeComm)
        : exchange::OpenFailure{exchange::OpenFailureReason::Refused, {}, {}, 0};
    if (!failure) {
        ShowStatus();
        return true;
    }
    replyText = error;
    // The serial channel says why its port did not open: a second line.
    if (failure.reason == exchange::OpenFailureReason::SerialPort) {
        replyText += "\r\n" + failure.target + ": " + exchange::ReasonText(failure);
    }
    UpdateData(false);
    ShowStatus();
    return false;
}

void COvelinDlg::ApplyChannelType() {
    for (Comm::IComm* comm : {serialComm, udpComm, udpWatchComm, tcpComm}) {
        comm->Stop();
        comm->CancelFrames();
    }
    Comm::IComm* const previous = activeComm;

    const bool serial = channelType == kChannelSerial;
    const bool network = channelType == kChannelUdp || channelType == kChannelTcp;
    if (serial || network) {
        for (int id :
             {ctl::PortBox, ctl::BaudBox, ctl::ParityBox, ctl::DataBitsBox, ctl::StopBitsBox, ctl::StopBitsLabel}) {
            host.ShowControl(id, serial);
        }
        for (int id : {ctl::DestIp, ctl::DestPort, ctl::WatchPort}) host.ShowControl(id, network);
        host.SetControlText(ctl::PortLabel, serial ? "串口" : "目的IP");
        host.SetControlText(ctl::ParityLabel, serial ? "校验" : "目的端口");
        host.SetControlText(ctl::DataBitsLabel, serial ? "数据位" : "监听端口");
        activeComm = serial ? serialComm : channelType == kChannelUdp ? udpComm : tcpComm;
    }
    // Leaving TCP ends a connection that listening kept open.
    if (previous == tcpComm && activeComm != tcpComm) tcpComm->RemoveListener(this);

    listenEnabled = 0;
    repeatCount = 0;
    core.PausePacing();
    UpdateData(false);
    // A loop that was only waiting for its last frames has none left.
    core.EndIfDrained();
    ShowStatus();
}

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

void COvelinDlg::OnReply(const exchange::ReplyEvent& event) { ShowReceived(event.bytes, event.source, event.crc); }

// A listen chunk, or a datagram from another sender: no reply, no round trip.
void COvelinDlg::OnChunk(const exchange::ChunkEvent& event) {
    ShowReceived(event.bytes, event.source, msgtext::ReplyCrc::NotChecked);
}

void COvelinDlg::ShowReceived(std::span<const std::uint8_t> bytes, std::string_view sourceText, msgtext::ReplyCrc crc) {
    const bool readAll = UpdateData(true, 0, Exchange::Settings);
    ShowStats();
    NextReplyNumber();
    ShowReport(readAll,
               msgtext::ReceivedEntryText(replyCount, TimeStamp(), bytes, std::string(sourceText),
                                          viewMode == 0 ? msgtext::ReplyView::Hex : msgtext::ReplyView::Text),
               crc == msgtext::ReplyCrc::Bad ? EntryMark::Alert : EntryMark::None);
}

void COvelinDlg::OnTimeout(const exchange::TimeoutEvent&) {
    const bool readAll = UpdateData(true, 0, Exchange::Settings);
    ShowStats();
    NextReplyNumber();
    ShowReport(readAll, msgtext::TimeoutEntryText(replyCount, TimeStamp()));
}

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

// A channel's note is an entry of its own, time-stamped, without a number.
void COvelinDlg::OnChannelNote(Comm::IComm*, const std::string& text) {
    ShowNote(text);
    ShowStatus();
}

void COvelinDlg::OnChannelStateChanged(Comm::IComm*) { ShowStatus(); }

void COvelinDlg::ShowNote(const std::string& text) {
    const bool readAll = UpdateData(true, 0, Exchange::Settings);
    ShowReport(readAll, TimeStamp() + "    " + text + "\r\n");
}

void COvelinDlg::OnLanguageChanged() {
    ShowStats();
    ShowStatus();
}

std::string COvelinDlg::StatusText() const {
    std::string text;
    if (channelType == kChannelSerial && serialComm != nullptr) {
        const std::string line = serialComm->Description();
        switch (serialComm->State()) {
            case Comm::ChannelState::Open: text = msgtext::Tr("%1 已打开", {line}); break;
            case Comm::ChannelState::Lost: text = msgtext::Tr("%1 已断开，等待设备重新接入", {line}); break;
            case Comm::ChannelState::Closed: text = msgtext::Tr("串口未打开"); break;
        }
    } else if (channelType == kChannelTcp && tcpComm != nullptr) {
        const std::string peer = tcpComm->Description();
        switch (tcpComm->State()) {
            case Comm::ChannelState::Open: text = msgtext::Tr("TCP %1 已连接", {peer}); break;
            case Comm::ChannelState::Lost: text = msgtext::Tr("TCP %1 连接已断开，正在重连", {peer}); break;
            case Comm::ChannelState::Closed:
                if (peer.empty()) {
                    text = msgtext::Tr("TCP 未连接");
                } else if (listenEnabled != 0 && tcpComm->LastError() != 0) {
                    text = msgtext::Tr("TCP %1 链接失败：%2", {peer, msgtext::ErrnoText(tcpComm->LastError())});
                } else {
                    text = msgtext::Tr("TCP %1 未连接", {peer});
                }
                break;
        }
    } else if (channelType == kChannelUdp && udpComm != nullptr) {
        text = "UDP";
        const bool sending = udpComm->State() == Comm::ChannelState::Open;
        const bool listening = udpWatchComm != nullptr && udpWatchComm->State() == Comm::ChannelState::Open;
        if (sending) text += " " + msgtext::Tr("发往 %1", {udpComm->Description()});
        if (listening) text += " " + msgtext::Tr("监听 %1", {udpWatchComm->Description()});
        if (!sending && !listening) text = msgtext::Tr("UDP 未打开");
    }
    if (core.Logging()) text += "  " + msgtext::Tr("记录到 %1", {core.LogPath()});
    return text;
}

// Told of every change, it repaints only when the text has changed.
void COvelinDlg::ShowStatus() {
    std::string text = StatusText();
    if (text == statusShown) return;
    statusShown = std::move(text);
    host.SetControlText(ctl::Status, statusShown);
}

// Wraps like the 32-bit counter it is rather than overflowing.
void COvelinDlg::NextReplyNumber() {
    replyCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(replyCount) + 1u);
}

void COvelinDlg::TrimReplyText() {
    if (replyText.size() > kReplyTextLimit) replyText.resize(kReplyTextLimit);
}

}  // namespace app
