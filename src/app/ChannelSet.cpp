/*
 * Builds the window's four channels and switches between them. MakeChannels fills udpComm,
 * udpWatchComm, tcpComm and serialComm once. ApplyChannelType stops them all and picks activeComm
 * from channelType. BindChannel opens activeComm from the controls' values before a send or a
 * listen. Listen starts or stops listening by channel type. Failures are written into replyText
 * and shown with UpdateData(false), and nearly every state change ends in ShowStatus, which
 * repaints the status line from StatusText.
 */
#include "app/OvelinDlg.h"
#include "app/WindowResponder.h"

#include <string>

#include "comm/IComm.h"
#include "comm/NetTCP.h"
#include "comm/NetUDP.h"
#include "comm/NetUDPWatch.h"
#include "comm/serial/NetSerial.h"
#include "comm/serial/SerialOpenReason.h"
#include "exchange/Endpoint.h"
#include "msgtext/IpText.h"
#include "msgtext/Wording.h"

// The window's channel set: the four channels, the one the radios choose,
// opening it from the controls, listening, the serial line's control lines,
// and the status line that says what is open.

namespace app {

namespace {

// Failure and note texts; each goes through msgtext::Tr before it is shown.
constexpr char kSerialBindFailed[] = "绑定串口失败！";
constexpr char kNetworkBindFailed[] = "网络初始化失败！";
constexpr char kConnected[] = "链接成功";
constexpr char kConnectFailed[] = "链接失败";
constexpr char kWatchBindFailed[] = "监听端口绑定失败";
// %1 takes the device name from the port box.
constexpr char kConsoleDeclined[] = "%1: 系统控制台，未打开";

}  // namespace

// Each maker allocates a fresh channel with new and returns it as an IComm pointer; MakeChannels
// keeps every one in ownedComms.
ChannelFactory ChannelFactory::Real() {
    return {
        [] { return static_cast<Comm::IComm*>(new Comm::CNetUDP); },
        [] { return static_cast<Comm::IComm*>(new Comm::CNetUDPWatch); },
        [] { return static_cast<Comm::IComm*>(new Comm::CNetTCP); },
        [] { return static_cast<Comm::IComm*>(new Comm::CNetSerial); },
    };
}

void COvelinDlg::MakeChannels(const ChannelFactory& channels) {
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
        // Only a channel that really is a CNetSerial has a driver to hook; a factory that gives
        // another type leaves serial faults unshown.
        serial->Driver().SetFaultHook([this](const Comm::SerialFault& fault) {
            host.MessageBox(Comm::SerialFaultText(fault), Comm::CSerialPort::kErrorCaption, BoxIcon::Error);
        });
    }
}

// Every channel is stopped and its queued frames cancelled, not only the active one, so none keeps
// running behind the newly chosen channel.
void COvelinDlg::ApplyChannelType() {
    for (Comm::IComm* comm : {serialComm, udpComm, udpWatchComm, tcpComm}) {
        comm->Stop();
        comm->CancelFrames();
    }
    Comm::IComm* const previous = activeComm;

    const bool serial = channelType == kChannelSerial;
    const bool network = channelType == kChannelUdp || channelType == kChannelTcp;
    // Only the serial, UDP and TCP types touch the controls or activeComm; any other channelType
    // leaves activeComm pointing at its old, now stopped, channel.
    if (serial || network) {
        for (int id :
             {ctl::PortBox, ctl::BaudBox, ctl::ParityBox, ctl::DataBitsBox, ctl::StopBitsBox, ctl::StopBitsLabel}) {
            host.ShowControl(id, serial);
        }
        for (int id : {ctl::DestIp, ctl::DestPort, ctl::WatchPort}) host.ShowControl(id, network);
        host.ShowControl(ctl::ModbusTcp, channelType == kChannelTcp);
        // The same three labels serve both kinds: for a network channel they caption the
        // destination IP, the destination port and the watch port boxes.
        host.SetControlText(ctl::PortLabel, serial ? "串口" : "目的IP");
        host.SetControlText(ctl::ParityLabel, serial ? "校验" : "目的端口");
        host.SetControlText(ctl::DataBitsLabel, serial ? "数据位" : "监听端口");
        // For example, kChannelUdp gives serial false and network true: the serial boxes are
        // hidden, DestIp, DestPort and WatchPort are shown, ModbusTcp is hidden, and activeComm
        // becomes udpComm.
        activeComm = serial ? serialComm : channelType == kChannelUdp ? udpComm : tcpComm;
    }
    // Leaving TCP ends a connection that listening kept open.
    if (previous == tcpComm && activeComm != tcpComm) tcpComm->RemoveListener(this);

    // The new channel starts with listening off and a repeat count of 0; UpdateData(false) writes
    // both back to the controls.
    listenEnabled = 0;
    repeatCount = 0;
    core.PausePacing();
    UpdateData(false);
    // A loop that was only waiting for its last frames has none left.
    core.EndIfDrained();
    ShowStatus();
    // A run's frame in flight has gone with the channel.
    if (runFollower != nullptr) runFollower->OnChannelStateChanged(previous);
}

// Does nothing without a serial channel. A loop is ended only when it runs on the serial channel;
// the Listen box is cleared only while the serial type is chosen.
void COvelinDlg::ReleaseSerialPort() {
    if (serialComm == nullptr) return;
    if (activeComm == serialComm && core.LoopRunning()) {
        core.Stop();
        EndLoop();
    }
    core.StopListening(*serialComm);
    serialComm->CancelFrames();
    serialComm->Stop();
    if (channelType == kChannelSerial && listenEnabled != 0) {
        listenEnabled = 0;
        host.SetChecked(ctl::Listen, false);
    }
    ShowStatus();
}

// True only on the serial type when the responder holds the device now in the port box; callers
// then open nothing.
bool COvelinDlg::RefuseAnsweredPort() {
    if (channelType != kChannelSerial) return false;
    const std::string device = PortBoxDevice();
    if (!answering->HoldsSerial(device)) return false;
    ShowNote(msgtext::Tr("%1 正在应答，窗口不在这个串口上收发", {device}));
    return true;
}

bool COvelinDlg::BindChannel() {
    if (RefuseAnsweredPort()) return false;
    std::string address;
    std::string error;
    // Serial address: the five combo texts joined by colons, port first, e.g.
    // "<port>:9600:<parity>:<data>:<stop>".
    if (channelType == kChannelSerial) {
        address = portBox.GetWindowText() + ":" + baudBox.GetWindowText() + ":" + parityBox.GetWindowText() + ":" +
            dataBitsBox.GetWindowText() + ":" + stopBitsBox.GetWindowText();
        error = msgtext::Tr(kSerialBindFailed);
        const std::string device = PortBoxDevice();
        // A declined console is reported without any attempt to open the port.
        if (!ports.ConfirmConsole(device)) {
            replyText = error + "\r\n" + msgtext::Tr(kConsoleDeclined, {device});
            UpdateData(false);
            return false;
        }
    } else if (channelType == kChannelUdp || channelType == kChannelTcp) {
        // The Modbus TCP framing follows the check box and is set before the channel opens.
        if (channelType == kChannelTcp) exchange::UseModbusTcp(*tcpComm, modbusTcp != 0);
        // The port is cut to 16 bits: destPort 70000 is 0x11170, and masking with 0xFFFF leaves
        // 0x1170, which is 4464.
        const std::string port = std::to_string(static_cast<std::uint32_t>(destPort) & 0xFFFFu);
        address = msgtext::HostOrderIpText(destIp) + ":" + port;
        error = msgtext::Tr(kNetworkBindFailed);
    }
    // A null channel or a refused Open becomes a Refused failure, so one path reports both;
    // StartChannel runs only after Open has accepted the address. A failure that tests false means
    // the channel is open.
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

// The channel is reapplied only when the radio really changed, but the Listen caption and the
// watch port's visibility are set on every click.
void COvelinDlg::OnChannelClicked() {
    const std::int32_t previous = channelType;
    UpdateData(true);
    if (channelType != previous) ApplyChannelType();
    if (activeComm == tcpComm) {
        // On TCP, listening means connecting, and there is no watch port to show.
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

void COvelinDlg::OnModbusTcpClicked() {
    modbusTcp = host.IsChecked(ctl::ModbusTcp) ? 1 : 0;
    // At once: a connection that listening holds open frames what comes next by it.
    exchange::UseModbusTcp(*tcpComm, modbusTcp != 0);
}

// A set listenEnabled starts listening the chosen type's way; a clear one stops it.
void COvelinDlg::Listen() {
    if (listenEnabled != 0) {
        if (channelType == kChannelSerial) {
            if (RefuseAnsweredPort()) {
                listenEnabled = 0;
                host.SetChecked(ctl::Listen, false);
                return;
            }
            BindChannel();
            activeComm->Start();
            // On serial, listening runs on the channel just bound and started.
            core.Listen(*activeComm);
        } else if (channelType == kChannelTcp) {
            BindChannel();
            const exchange::OpenFailure failure = core.Listen(*tcpComm);
            // On TCP, listening connects; the result is always written, success included.
            replyText = msgtext::Tr(failure ? kConnectFailed : kConnected);
            // Why, as the serial channel's reason line says it.
            if (failure && failure.err != 0)
                replyText += "\r\n" + failure.target + ": " + exchange::ReasonText(failure);
            UpdateData(false);
        } else if (channelType == kChannelUdp) {
            exchange::OpenFailure failure;
            // UDP listens on its separate watch channel, opened on watchPort; success is silent,
            // and only a failure writes replyText.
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
    // Stopping covers activeComm and then the type's own listening channel; for UDP that is
    // udpWatchComm, which activeComm is not.
    core.StopListening(*activeComm);
    if (channelType == kChannelSerial) {
        core.StopListening(*activeComm);
    } else if (channelType == kChannelUdp) {
        core.StopListening(*udpWatchComm);
    } else if (channelType == kChannelTcp) {
        core.StopListening(*tcpComm);
    }
}

std::string COvelinDlg::SetSerialControl(const platform::SerialControlSettings& settings) {
    // The stored copy is what SerialControl gives back when there is no real serial driver.
    serialControl = settings;
    // A channel factory of the tests may give another channel: it keeps no lines.
    if (auto* serial = dynamic_cast<Comm::CNetSerial*>(serialComm)) serial->Driver().SetControl(settings);
    // Empty unless a real serial port is open; otherwise the driver's RS-485 result in words.
    return Rs485Refusal();
}

const platform::SerialControlSettings& COvelinDlg::SerialControl() const {
    // The driver's settings take precedence over the stored copy.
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
    // True only for a real serial channel whose port is open and whose ReadModemInputs returns 0.
    return serial != nullptr && serial->Driver().PortOpen() && serial->Driver().ReadModemInputs(inputs) == 0;
}

// A channel's note is an entry of its own, time-stamped, without a number.
void COvelinDlg::OnChannelNote(Comm::IComm*, const std::string& text) {
    ShowNote(text);
    ShowStatus();
}

void COvelinDlg::OnChannelStateChanged(Comm::IComm* source) {
    ShowStatus();
    if (runFollower != nullptr) runFollower->OnChannelStateChanged(source);
}

// Built from the chosen type's channel state, then the responder and the log file are each
// appended after two spaces when active.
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
                // An empty description means there is no peer to name; the error appears only
                // while Listen (connect) is on and the channel kept a nonzero error.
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
        // With both UDP channels open the text is "UDP", the destination part and the listen part;
        // with neither, the closed text replaces it.
        text = "UDP";
        const bool sending = udpComm->State() == Comm::ChannelState::Open;
        const bool listening = udpWatchComm != nullptr && udpWatchComm->State() == Comm::ChannelState::Open;
        if (sending) text += " " + msgtext::Tr("发往 %1", {udpComm->Description()});
        if (listening) text += " " + msgtext::Tr("监听 %1", {udpWatchComm->Description()});
        if (!sending && !listening) text = msgtext::Tr("UDP 未打开");
    }
    if (answering && answering->Running()) text += "  " + msgtext::Tr("应答 %1", {answering->Description()});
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

}  // namespace app
