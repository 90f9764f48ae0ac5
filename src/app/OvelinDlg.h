#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/DialogHost.h"
#include "app/PortPicker.h"
#include "comm/ICommListener.h"
#include "exchange/Exchange.h"
#include "library/Library.h"
#include "msgtext/Checksum.h"
#include "msgtext/ExchangeLog.h"
#include "msgtext/ExchangeStats.h"
#include "msgtext/MessageCodec.h"
#include "platform/serial/ModemLines.h"
#include "platform/serial/SerialDevices.h"

namespace Comm {
class IComm;
}

namespace app {

class WindowResponder;

// The channel selector: which channel the radios 1173, 1174 and 1181 choose.
enum ChannelType : std::int32_t { kChannelSerial = 0, kChannelUdp = 1, kChannelTcp = 2 };

// How the window reads a number typed into an edit: decimal digits with
// blanks around them; the signed form allows a sign in front of the digits.
// False (and `out` untouched) for anything else or a value out of range.
bool ParseUnsigned(const std::string& text, std::uint32_t& out);
bool ParseSigned(const std::string& text, std::int32_t& out);

// A combo box of the window, bound to its control at the data exchange.
class ComboRef {
public:
    void Bind(IDialogHost* dialogHost, int controlId);
    void AddString(const std::string& item);
    void SetCurSel(int index);
    std::string GetWindowText() const;

private:
    IDialogHost* host = nullptr;
    int id = 0;
};

// Makes the four channels, in the order UDP, UDP watch, TCP, serial. The
// window owns what they return (through ownedComms).
struct ChannelFactory {
    std::function<Comm::IComm*()> makeUdp;
    std::function<Comm::IComm*()> makeUdpWatch;
    std::function<Comm::IComm*()> makeTcp;
    std::function<Comm::IComm*()> makeSerial;

    // CNetUDP, CNetUDPWatch, CNetTCP and CNetSerial.
    static ChannelFactory Real();
};

// The main window's logic: every setting lives in a field bound to a control;
// each handler reads the controls into the fields, acts on the fields and
// writes them back. It reaches the widgets only through IDialogHost.
class COvelinDlg : public Comm::ICommListener, private exchange::ExchangeListener {
public:
    // Produces the time stamp of a reply-view entry.
    using TimeStampSource = std::function<std::string()>;

    // `portRoots`: where the port box's list comes from (tests give a tree
    // of their own).
    explicit COvelinDlg(IDialogHost& dialogHost, const ChannelFactory& channels = ChannelFactory::Real(),
                        platform::SerialPortRoots portRoots = {});
    // Leaves the active, the UDP watch and the TCP channel; the listener
    // base then deletes the channels in creation order.
    ~COvelinDlg() override;

    // What a data exchange covers. A report exchanges the settings alone:
    // its entry goes to the reply view by itself, and the message box keeps
    // its text, which the field takes at the next full read.
    enum class Exchange { All, Settings };

    // Data exchange: save = true reads the controls into the fields, false
    // writes the fields into the controls. A read stops at the first
    // malformed number (message, focus to it) and returns false.
    // Data exchange. A write may stop after the control `writeThrough` (the
    // one a failed read stopped at); a full write always writes the reply view.
    bool UpdateData(bool save, int writeThrough = 0, Exchange scope = Exchange::All);

    // Called by the host once its controls exist, before the window shows.
    void OnInitDialog();

    // Handlers of the controls.
    void OnSendClicked();
    void OnModeClicked();
    void OnRepeatTimer(int timerId);
    void RepeatStep();
    void OnClearClicked();
    void OnChannelClicked();
    void OnListenClicked();
    // "Modbus TCP": the TCP channel adds the MBAP header to what it sends
    // and frames and matches its replies by it.
    void OnModbusTcpClicked();
    // "Modbus": the frames of each later entry in words under it.
    void OnModbusWordsClicked();
    void OnAboutClicked();
    void OnExitClicked();
    // A window-menu command; false when it is not the window's own.
    bool OnSysCommand(unsigned command);

    bool ParseMessage();
    void TidyMessage();
    // Appends the chosen checksum ("CRC校验"), CRC-16/MODBUS unless another
    // is chosen, in its usual byte order.
    void AppendCrc16();
    void AppendBcc();
    // The checksum "CRC校验" appends; a frame that ends in it has its replies
    // checked by it too.
    void ChooseChecksum(const msgtext::Checksum& checksum) { chosenChecksum = &checksum; }
    const msgtext::Checksum& ChosenChecksum() const { return *chosenChecksum; }

    // Sends `bytes` as "发送" sends the message box's text: once, or in a
    // loop in loop mode (a running loop stops, as at "停止"), with the same
    // time-out, statistics, log and entries. A frame that ends in `check`
    // (in `order`) has its replies checked by it.
    void SendBytes(std::span<const std::uint8_t> bytes, const msgtext::Checksum& check, msgtext::ByteOrder order);
    // A message library's entry, as SendBytes sends: its bytes with its
    // checksum appended, its replies checked by that checksum (by the chosen
    // one when it has none). False, after a warning box, when it has nothing
    // to send.
    bool SendEntry(const library::Entry& entry);

    // The channel set: the channel the radios choose, shown with its
    // controls, and opened from them.
    void ApplyChannelType();
    bool BindChannel();

    // A sequence run drives the core on the window's channel. BeginRun opens
    // the channel as "发送" does and starts a fresh count and view; false,
    // after the window has said why, when the channel does not open or a
    // loop runs. The follower hears the core's events after the window has
    // shown them, and the channel's changes (a change of channel included),
    // until FollowRun(nullptr); meanwhile "发送" sends nothing.
    bool BeginRun();
    void FollowRun(exchange::ExchangeListener* follower) { runFollower = follower; }
    exchange::Exchange& Core() { return core; }

    // Reads the serial devices again into the port box's list; the box's
    // text stays. The port picker does so on every device event.
    void RefreshPortList();
    // The device the port box's text names: a path as typed, COMn as its
    // /dev/ttyS path; empty for anything else.
    std::string PortBoxDevice() const;

    // The "串口设置" box's values: RTS, DTR and RS-485 mode. They go to the
    // serial driver, which applies them at every open and at once to an
    // open port. Returns the driver's refusal of RS-485 mode in words
    // (empty when it took it, or when no port is open).
    std::string SetSerialControl(const platform::SerialControlSettings& settings);
    // What the serial driver holds: the settings given, less an RS-485 mode
    // it refused.
    const platform::SerialControlSettings& SerialControl() const;
    // The refusal of the last apply, as SetSerialControl returns it.
    std::string Rs485Refusal() const;
    // The open serial port's input lines; false when no serial port is open
    // or the device cannot tell (a pseudo-terminal). Does not block.
    bool ReadModemInputs(platform::ModemInputs& inputs);

    void OnReceive(Comm::IComm* source, const std::uint8_t* data, std::int32_t length, std::string sourceText) override;
    void OnTimeout(Comm::IComm* source) override;
    // Counts the frame as sent and logs it.
    void OnFrameSent(Comm::IComm* source, const std::uint8_t* data, std::int32_t length) override;
    void OnChannelNote(Comm::IComm* source, const std::string& text) override;
    void OnChannelStateChanged(Comm::IComm* source) override;
    void TrimReplyText();

    // Appends every frame sent, reply, time-out and listen chunk to the file.
    // False, after a message box, when it cannot be opened.
    bool StartLog(const std::string& path);
    void StopLog();
    bool Logging() const { return core.Logging(); }

    // Since the last send or loop start; shown under the reply view.

    // The language has changed: the statistics and the status line are
    // shown again in it.
    void OnLanguageChanged();
    // The status line's text: the channel, what it holds open, and the log
    // file while logging; in the language in use.
    std::string StatusText() const;

    // The rule table and the responder the window answers with.
    WindowResponder& Answering() { return *answering; }

    // Tests fix the time stamp; null restores the local clock.
    void SetTimeStampSource(TimeStampSource source);

    static constexpr std::size_t kReplyTextLimit = 50000;

    // Fields, in the window's declaration order.
    std::int32_t loopRunning = 0;
    std::uint32_t loopSentCount = 0;
    std::int32_t replyCount = 0;
    std::uint32_t replyTimeoutMs = 1000;
    std::int32_t viewMode = 0;
    std::int32_t sendMode = 0;
    std::uint32_t repeatCount = 1;
    std::uint32_t repeatDelayMs = 1000;
    std::int32_t listenEnabled = 0;
    std::int32_t modbusTcp = 0;
    std::string messageText;
    std::string replyText;
    ComboRef portBox;
    ComboRef baudBox;
    ComboRef parityBox;
    ComboRef dataBitsBox;
    ComboRef stopBitsBox;
    std::uint8_t sendBuffer[msgtext::kSendBufferSize] = {};
    std::int32_t sendLength = 0;
    Comm::IComm* activeComm = nullptr;
    Comm::IComm* serialComm = nullptr;
    Comm::IComm* udpComm = nullptr;
    Comm::IComm* udpWatchComm = nullptr;
    Comm::IComm* tcpComm = nullptr;
    std::int32_t destPort = 11000;
    std::int32_t watchPort = 12000;
    std::uint32_t destIp = 0xC0A801B5;  // 192.168.1.181
    std::int32_t channelType = kChannelSerial;
    platform::SerialControlSettings serialControl;

private:
    friend class WindowResponder;

    // A frame to send in place of the message box's text.
    struct GivenFrame {
        std::span<const std::uint8_t> bytes;
        const msgtext::Checksum* check = nullptr;
        msgtext::ByteOrder order = msgtext::ByteOrder::LowFirst;
    };
    void SendOrLoop(const GivenFrame* given);
    // Into the send buffer: the given frame, or the message box's text.
    bool TakeFrame(const GivenFrame* given);

    // Timer 1 paces the loop: its period calls OnRepeatTimer.
    class Timer1Pacer final : public exchange::LoopPacer {
    public:
        explicit Timer1Pacer(IDialogHost& dialogHost) : host(dialogHost) { }
        void StartPeriod(std::uint32_t periodMs) override { host.StartTimer1(periodMs); }
        void StopPeriod() override { host.StopTimer1(); }

    private:
        IDialogHost& host;
    };

    // What the exchange core reports, after it has counted and logged it.
    void OnFrameSent(const exchange::SentEvent& event) override;
    void OnReply(const exchange::ReplyEvent& event) override;
    void OnChunk(const exchange::ChunkEvent& event) override;
    void OnTimeout(const exchange::TimeoutEvent& event) override;
    void OnNotSent(Comm::IComm* channel) override;
    void OnLoopEnded() override;
    void OnLogFailed(const std::string& path, int err) override;
    // An entry for bytes that arrived, a reply or not.
    // The entry, with the lines of `words` (a reply's and its request's
    // Modbus words) under it.
    void ShowReceived(std::span<const std::uint8_t> bytes, std::string_view sourceText, msgtext::ReplyCrc crc,
                      std::initializer_list<std::string_view> words = {});

    std::string TimeStamp() const;
    void NextReplyNumber();
    void ShowReport(bool readAll, std::string entry, EntryMark mark = EntryMark::None);
    void ClampReplyTimeout();
    // Hands the message to the active channel; false, after a line in the
    // reply view, when the channel cannot send at all.
    bool SendFrame();
    void ClearReplies();
    void EndLoop();
    // A time-stamped line of its own in front of the reply view.
    void ShowNote(const std::string& text);
    void ResetStats();
    void ShowStats();
    void ShowStatus();
    // The listen box's work once its value is read.
    void Listen();
    void ToggleLog();
    // Makes the channels, each owned as soon as it exists.
    void MakeChannels(const ChannelFactory& channels);
    // Answering takes the serial port: the window lets go of it, and of a
    // loop or listening on it.
    void ReleaseSerialPort();
    // While answering holds the port the boxes name, the window neither
    // sends on it nor listens to it, and says so in one line.
    bool RefuseAnsweredPort();

    IDialogHost& host;
    PortPicker ports;
    TimeStampSource timeStamp;
    bool numberBoxOpen = false;
    int readStoppedAt = 0;  // the control the last failed read stopped at
    // A report's read has passed the message box without taking its text:
    // the box is newer than messageText until the next full read.
    bool messageInBox = false;

    std::string statusShown;
    const msgtext::Checksum* chosenChecksum = &msgtext::ModbusCrc();
    // What the frames of the send under way have their replies checked by.
    const msgtext::Checksum* replyCheck = &msgtext::ModbusCrc();
    msgtext::ByteOrder replyCheckOrder = msgtext::ModbusCrc().UsualOrder();
    Timer1Pacer pacer{host};
    exchange::ExchangeListener* runFollower = nullptr;
    // Sends, loops, counts and logs; the channels report to this window,
    // which hands their reports on to it.
    exchange::Exchange core{*this, this};
    // Counts and logs into `core`: declared after it, gone before it.
    std::unique_ptr<WindowResponder> answering;
};

}  // namespace app
