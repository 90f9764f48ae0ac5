// The window's channel set, send control, repeat loop and listening, with
// channels that record what the window asks of them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "FakeHost.h"
#include "app/OvelinDlg.h"
#include "comm/FrameChannel.h"
#include "msgtext/Console.h"
#include "support/TtyTree.h"

namespace {

namespace c = app::ctl;
using apptest::FakeHost;

using apptest::kStamp;

// One record per Send call. The bytes are copied out of the frame so they stay readable after the
// call returns.
struct SentFrame {
    bool wantReply;
    std::vector<std::uint8_t> bytes;
    std::int32_t timeoutMs;
    Comm::ICommListener* listener;
};

// A sending channel that keeps a log of the calls it gets. Its bytes go
// nowhere; a test answers a frame with Reply or ends it with Expire.
class RecordingChannel : public Comm::FrameChannel {
public:
    // The log belongs to the fixture and must outlive the channel. The destructor writes to it so
    // tests can check the order of deletion.
    RecordingChannel(std::string channelName, std::vector<std::string>& callLog)
        : name(std::move(channelName)), log(callLog) { }
    ~RecordingChannel() override { log.push_back("delete " + name); }

    bool Open(std::string address) override {
        log.push_back(name + " Open " + address);
        // A refused Open is still logged, and the previous address text is kept.
        if (!acceptOpen) return false;
        addressText = std::move(address);
        return true;
    }
    bool Start() override {
        log.push_back(name + " Start");
        return acceptStart;
    }
    bool Stop() override {
        log.push_back(name + " Stop");
        addressText.clear();
        return true;
    }
    bool AddListener(Comm::ICommListener* listener) override {
        log.push_back(name + " AddListener");
        // The base class registers the listener in every case; the returned value is forced by
        // addResult, so a test can act out a failed registration.
        FrameChannel::AddListener(listener);
        return addResult;
    }
    void RemoveListener(Comm::ICommListener* listener) override {
        log.push_back(name + " RemoveListener");
        FrameChannel::RemoveListener(listener);
    }
    bool Send(Comm::CommFrame frame) override {
        // Recorded before the base class decides whether the frame queues, so a refused frame
        // still shows up in sent.
        sent.push_back({frame.wantReply, std::vector<std::uint8_t>(frame.data, frame.data + frame.length),
                        frame.timeoutMs, frame.listener});
        return FrameChannel::Send(frame);
    }
    void Reply(const std::vector<std::uint8_t>& bytes, const std::string& source) {
        // Feeds the bytes through the base class as if they had arrived from source.
        DeliverReceived(bytes.data(), static_cast<std::int32_t>(bytes.size()), source);
    }
    // Ends only the frame currently in flight, as its time-out would.
    void Expire() { TimeOut(currentFrame); }

    bool acceptOpen = true;
    bool acceptStart = true;
    bool addResult = true;
    bool canQueue = true;
    std::vector<SentFrame> sent;  // every frame given to Send
    int transmitted = 0;          // the frames that left

protected:
    // With canQueue false, the base class takes no frame into its queue.
    bool CanQueue() const override { return canQueue; }
    void Transmit(const Comm::OwnedFrame&) override { ++transmitted; }

private:
    std::string name;
    std::vector<std::string>& log;
};

class ChannelSetTest : public apptest::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        log.clear();
    }
    std::unique_ptr<app::COvelinDlg> MakeDialog() override {
        // The fixture keeps raw pointers to the channels for checking them; the dialog owns them
        // and deletes them when it is reset. Factory order is udp, watch, tcp, serial.
        app::ChannelFactory factory{
            [this] { return udp = new RecordingChannel("udp", log); },
            [this] { return watch = new RecordingChannel("watch", log); },
            [this] { return tcp = new RecordingChannel("tcp", log); },
            [this] { return serial = new RecordingChannel("serial", log); },
        };
        // Port lookups go to the TtyTree's own folders instead of the system's.
        return std::make_unique<app::COvelinDlg>(host, factory, ports.Roots());
    }

    void ChooseLoop(const std::string& count, const std::string& delay) {
        // The radios are flipped in the fake host and then OnModeClicked is called, as a real
        // click would; count and delay are typed afterwards.
        host[c::ModeSingle].checked = false;
        host[c::ModeLoop].checked = true;
        dlg->OnModeClicked();
        host[c::RepeatCount].text = count;
        host[c::RepeatDelay].text = delay;
    }
    // Order-blind: checks only that the line was logged at some point.
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    testsupport::TtyTree ports;  // the port list's sysfs and /dev, empty until a test fills it
    std::vector<std::string> log;
    RecordingChannel* udp = nullptr;
    RecordingChannel* watch = nullptr;
    RecordingChannel* tcp = nullptr;
    RecordingChannel* serial = nullptr;
};

TEST_F(ChannelSetTest, SingleSendOnUdpWithTheDefaults) {
    ChooseChannel(c::ChannelUdp);
    host[c::Message].text = "01 02 03";
    host[c::ReplyView].text = "old text";
    log.clear();
    dlg->OnSendClicked();

    EXPECT_EQ(log, (std::vector<std::string>{"udp Open 192.168.1.181:11000", "udp Start"}));
    ASSERT_EQ(udp->sent.size(), 1u);
    EXPECT_TRUE(udp->sent[0].wantReply);
    EXPECT_EQ(udp->sent[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(udp->sent[0].timeoutMs, 1000);
    EXPECT_EQ(udp->sent[0].listener, dlg.get());
    // The view is emptied when the send starts, before any reply arrives.
    EXPECT_EQ(host.at(c::ReplyView).text, "");
    EXPECT_EQ(dlg->replyCount, 0);

    // The first reply is numbered (1) and shows its byte count and source.
    udp->Reply({0xAA}, "ip:192.168.1.181 port:11000");
    EXPECT_EQ(host.at(c::ReplyView).text,
              std::string("(1) ") + kStamp + "    字节数: 1  ip:192.168.1.181 port:11000\r\nAA \r\n\r\n");
}

TEST_F(ChannelSetTest, ReplyTimeoutIsClampedAndShown) {
    const struct {
        const char* typed;
        std::int32_t used;
    } cases[] = {{"0", 100}, {"99", 100}, {"100", 100}, {"3600000", 3600000}, {"5000000", 3600000}};
    host[c::Message].text = "01";
    for (const auto& entry : cases) {
        host[c::ReplyTimeout].text = entry.typed;
        dlg->OnSendClicked();
        // With no channel chosen, sending goes over the serial channel.
        ASSERT_FALSE(serial->sent.empty());
        EXPECT_EQ(serial->sent.back().timeoutMs, entry.used) << entry.typed;
        EXPECT_EQ(host.at(c::ReplyTimeout).text, std::to_string(entry.used)) << entry.typed;
    }
}

TEST_F(ChannelSetTest, AddressTextsAreBuiltFromTheControls) {
    const struct {
        int radio;
        const char* port;
        const char* baud;
        const char* destPort;
        std::uint32_t ip;
        const char* address;
    } cases[] = {
        {c::ChannelSerial, "COM1", "9600", "11000", 0, "COM1:9600:无校验:8:1"},
        {c::ChannelSerial, "/dev/ttyUSB0", "128000", "11000", 0, "/dev/ttyUSB0:128000:无校验:8:1"},
        {c::ChannelSerial, "", "9600", "11000", 0, ":9600:无校验:8:1"},
        {c::ChannelUdp, "", "", "70000", 0x0A000001, "10.0.0.1:4464"},
        {c::ChannelTcp, "", "", "-1", 0x7F000001, "127.0.0.1:65535"},
        {c::ChannelUdp, "", "", "0", 0x00FF0001, "0.255.0.1:0"},
    };
    host[c::Message].text = "01";
    for (const auto& entry : cases) {
        ChooseChannel(entry.radio);
        host[c::PortBox].text = entry.port;
        host[c::BaudBox].text = entry.baud;
        host[c::DestPort].text = entry.destPort;
        host[c::DestIp].ip = entry.ip;
        log.clear();
        dlg->OnSendClicked();
        ASSERT_FALSE(log.empty());
        // Six is the length of " Open ", so this is the text passed to Open.
        EXPECT_EQ(log.front().substr(log.front().find(" Open ") + 6), entry.address);
    }
}

TEST_F(ChannelSetTest, BindFailureShowsOnlyItsTextAndSendsNothing) {
    const struct {
        int radio;
        bool refuseOpen;
        const char* text;
    } cases[] = {{c::ChannelSerial, true, "绑定串口失败！"},
                 {c::ChannelSerial, false, "绑定串口失败！"},
                 {c::ChannelUdp, true, "网络初始化失败！"},
                 {c::ChannelTcp, false, "网络初始化失败！"}};
    host[c::Message].text = "01";
    for (const auto& entry : cases) {
        ChooseChannel(entry.radio);
        for (RecordingChannel* channel : {serial, udp, tcp}) {
            channel->acceptOpen = !entry.refuseOpen;
            // Refusing Open and refusing Start are each tried, and both must end with the same
            // one-line text.
            channel->acceptStart = entry.refuseOpen;
        }
        host[c::ReplyView].text = "earlier entries";
        ChooseLoop("3", "10");
        dlg->OnSendClicked();
        // On a bind failure the view holds only the failure text; the earlier entries are gone.
        EXPECT_EQ(host.at(c::ReplyView).text, entry.text);
        EXPECT_EQ(dlg->loopRunning, 0);
        EXPECT_FALSE(host.timerRunning);
        EXPECT_EQ(host.at(c::Send).text, "发送");
        EXPECT_TRUE(serial->sent.empty() && udp->sent.empty() && tcp->sent.empty());
    }
}

TEST_F(ChannelSetTest, ParseFailureLeavesTheViewAndTheLoopAlone) {
    // "G0" is not hex, so the send stops at parsing with one message box and opens nothing.
    host[c::Message].text = "G0";
    host[c::ReplyView].text = "earlier entries";
    dlg->OnSendClicked();
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.at(c::ReplyView).text, "earlier entries");
    EXPECT_TRUE(log.empty());
}

TEST_F(ChannelSetTest, RepeatLoopSendsItsCountThenStops) {
    host[c::Message].text = "05";
    ChooseLoop("3", "1000");
    dlg->OnSendClicked();
    EXPECT_EQ(host.at(c::Send).text, "停止");
    EXPECT_TRUE(host.timerRunning);
    EXPECT_EQ(host.timerPeriod, 1000u);
    EXPECT_EQ(serial->sent.size(), 1u);
    EXPECT_EQ(host.at(c::ReplyView).text, "");

    // Replies and time-outs keep one numbering across the loop.
    serial->Reply({0x01}, "");
    dlg->OnRepeatTimer(1);
    // The repeat timer is id 1; a tick of id 2 sends nothing.
    dlg->OnRepeatTimer(2);  // another timer's tick is not the loop's
    EXPECT_EQ(serial->sent.size(), 2u);
    serial->Expire();
    dlg->OnRepeatTimer(1);
    EXPECT_EQ(serial->sent.size(), 3u);
    EXPECT_EQ(host.at(c::Send).text, "停止");
    serial->Reply({0x03}, "");
    const std::string& view = host.at(c::ReplyView).text;
    // rfind at position 0 tests a prefix: the newest entry, (3), comes first.
    EXPECT_EQ(view.rfind("(3) ", 0), 0u);
    // The expired frame keeps its place in the numbering as (2).
    EXPECT_NE(view.find("(2) " + std::string(kStamp) + "\r\n超时"), std::string::npos);

    // Three sends were made at the start and on two ticks, so this third tick only ends the loop.
    dlg->OnRepeatTimer(1);  // the tick at 3 x delay ends the loop
    EXPECT_EQ(host.at(c::Send).text, "发送");
    EXPECT_EQ(dlg->loopRunning, 0);
    EXPECT_EQ(dlg->loopSentCount, 0u);
    dlg->OnRepeatTimer(1);
    EXPECT_EQ(serial->sent.size(), 3u);
}

// A report leaves the message box to the user: the loop's next step writes
// the settings back but not an older message over what was typed since.
TEST_F(ChannelSetTest, LoopStepKeepsTheMessageTypedAfterAReport) {
    host[c::Message].text = "05";
    ChooseLoop("3", "1000");
    dlg->OnSendClicked();
    serial->Reply({0x01}, "");
    host[c::Message].text = "05 06";
    dlg->OnRepeatTimer(1);
    EXPECT_EQ(host.at(c::Message).text, "05 06");
    ASSERT_EQ(serial->sent.size(), 2u);
    EXPECT_EQ(serial->sent[1].bytes, (std::vector<std::uint8_t>{0x05}));
}

// A loop of no frames says why in one line in front of the view, which
// keeps what it held; nothing is opened, and the count box has the focus.
TEST_F(ChannelSetTest, LoopWithCountZeroSaysWhyAndSendsNothing) {
    host[c::Message].text = "05";
    ChooseLoop("0", "1000");
    host[c::ReplyView].text = "old";
    // The dialog's own copy is set too, so the new line is placed in front of "old".
    dlg->replyText = "old";
    dlg->OnSendClicked();
    EXPECT_FALSE(Logged("serial Start"));
    EXPECT_TRUE(serial->sent.empty());
    EXPECT_EQ(host.at(c::Send).text, "发送");
    EXPECT_FALSE(host.timerRunning);
    EXPECT_EQ(host.at(c::ReplyView).text,
              std::string(kStamp) + "    次数为 0，没有发送：请在“次数”中填入循环发送的次数\r\n\r\n\r\nold");
    EXPECT_EQ(host.focus, c::RepeatCount);
}

TEST_F(ChannelSetTest, StopPressAndSingleSendsDuringALoop) {
    host[c::Message].text = "05";
    ChooseLoop("10", "50");
    dlg->OnSendClicked();
    ASSERT_EQ(dlg->loopRunning, 1);

    // Single mode meanwhile: the loop goes on, one extra frame, view emptied.
    host[c::ModeLoop].checked = false;
    host[c::ModeSingle].checked = true;
    dlg->OnModeClicked();
    // Single mode hides the count box while the loop keeps running.
    EXPECT_FALSE(host.at(c::RepeatCount).visible);
    serial->Reply({0x01}, "");
    dlg->OnSendClicked();
    EXPECT_EQ(serial->sent.size(), 2u);
    // A single send empties the view even with a loop running.
    EXPECT_EQ(host.at(c::ReplyView).text, "");
    EXPECT_EQ(dlg->loopRunning, 1);
    dlg->OnRepeatTimer(1);
    EXPECT_EQ(serial->sent.size(), 3u);

    // Back in loop mode the button stops the loop at once.
    ChooseLoop("10", "50");
    dlg->OnSendClicked();
    EXPECT_EQ(dlg->loopRunning, 0);
    EXPECT_FALSE(host.timerRunning);
    EXPECT_EQ(host.at(c::Send).text, "发送");
    dlg->OnRepeatTimer(1);
    EXPECT_EQ(serial->sent.size(), 3u);
}

// A loop whose frames outlast its count (a time-out longer than the delay):
// the button reads "停止" until the last of them has ended, by its reply or
// its time-out; pressed meanwhile, it ends them, the one in flight included.
TEST_F(ChannelSetTest, LoopKeepsStopUntilItsLastFrameHasEndedAndStopEndsThem) {
    // The same loop runs twice: once to let its frames end on their own, once to stop them with
    // the button.
    for (const bool pressStop : {false, true}) {
        SCOPED_TRACE(pressStop ? "停止 pressed" : "frames left to end");
        host[c::Message].text = "05";
        ChooseLoop("3", "10");
        dlg->OnSendClicked();
        dlg->OnRepeatTimer(1);
        dlg->OnRepeatTimer(1);
        ASSERT_EQ(serial->sent.size(), 3u);
        // The 10 ms delay is shorter than the reply time-out, so only the first of the three
        // frames has left.
        dlg->OnRepeatTimer(1);  // the count is reached; two frames wait, one is in flight
        EXPECT_EQ(serial->transmitted, 1);
        EXPECT_FALSE(host.timerRunning);
        EXPECT_EQ(host.at(c::Send).text, "停止");
        EXPECT_EQ(dlg->loopRunning, 1);
        if (pressStop) {
            dlg->OnSendClicked();
            EXPECT_EQ(host.at(c::Send).text, "发送");
            EXPECT_EQ(dlg->loopRunning, 0);
            // Stopping drops the queued frames and the one in flight.
            EXPECT_FALSE(serial->FramesPending());
            serial->Reply({0x01}, "");  // too late: answers nothing
            EXPECT_EQ(serial->transmitted, 1);
            EXPECT_EQ(host.at(c::ReplyView).text, "");
        } else {
            serial->Reply({0x01}, "");
            EXPECT_EQ(host.at(c::Send).text, "停止");
            serial->Expire();
            EXPECT_EQ(host.at(c::Send).text, "停止");
            // Each ending, by reply or by time-out, lets the next queued frame leave.
            EXPECT_EQ(serial->transmitted, 3);
            serial->Reply({0x03}, "");
            EXPECT_EQ(host.at(c::Send).text, "发送");
            EXPECT_EQ(dlg->loopRunning, 0);
            EXPECT_EQ(host.at(c::ReplyView).text.rfind("(3) ", 0), 0u);
        }
        // The next press starts a loop afresh.
        dlg->OnSendClicked();
        EXPECT_EQ(host.at(c::Send).text, "停止");
        EXPECT_EQ(serial->sent.size(), 4u);
        // The second press stops the loop just started, and the records are reset for the next
        // pass.
        dlg->OnSendClicked();
        serial->sent.clear();
        serial->transmitted = 0;
    }
}

// A channel that cannot send at all (TCP before "连接") takes nothing: one
// line says so, the single send queues nothing, and a loop ends at once.
TEST_F(ChannelSetTest, ChannelThatCannotSendSaysSoAndQueuesNothing) {
    ChooseChannel(c::ChannelTcp);
    tcp->canQueue = false;
    host[c::Message].text = "05";
    host[c::ReplyView].text = "earlier entries";
    dlg->OnSendClicked();
    // Send is still called and recorded, but the frame stays out of the queue.
    EXPECT_EQ(tcp->sent.size(), 1u);
    EXPECT_FALSE(tcp->FramesPending());
    EXPECT_EQ(host.at(c::ReplyView).text, std::string(kStamp) + "    未连接，未发送\r\n\r\n\r\n");

    ChooseLoop("5", "10");
    dlg->OnSendClicked();
    // The loop's first frame is refused as well, so the loop ends at once.
    EXPECT_EQ(tcp->sent.size(), 2u);
    EXPECT_EQ(host.at(c::Send).text, "发送");
    EXPECT_EQ(dlg->loopRunning, 0);
    EXPECT_FALSE(host.timerRunning);
    EXPECT_EQ(host.at(c::ReplyView).text, std::string(kStamp) + "    未连接，未发送\r\n\r\n\r\n");

    // The connection is made: the next press sends its own frame, and only it.
    tcp->canQueue = true;
    dlg->OnSendClicked();
    // Only the new frame leaves; frames refused earlier are not sent late.
    EXPECT_EQ(tcp->transmitted, 1);
    EXPECT_EQ(host.at(c::Send).text, "停止");
}

TEST_F(ChannelSetTest, ChannelChangeDuringALoopStopsItsTicks) {
    host[c::Message].text = "05";
    ChooseLoop("10", "50");
    dlg->OnSendClicked();
    ChooseChannel(c::ChannelUdp);
    EXPECT_FALSE(host.timerRunning);
    // A channel change sets the count to 0, so the ticks stop; the loop stays running until the
    // next press.
    EXPECT_EQ(dlg->repeatCount, 0u);
    EXPECT_EQ(host.at(c::RepeatCount).text, "0");
    EXPECT_EQ(dlg->loopRunning, 1);
    EXPECT_EQ(host.at(c::Send).text, "停止");
    // The next press only returns to idle.
    dlg->OnSendClicked();
    EXPECT_EQ(dlg->loopRunning, 0);
    EXPECT_EQ(host.at(c::Send).text, "发送");
    EXPECT_TRUE(udp->sent.empty());
}

TEST_F(ChannelSetTest, ChannelRadiosSetTheControls) {
    struct Expected {
        int radio;
        bool changes;
        const char* listenText;
        bool serialShown, ipShown, watchPortShown, dataBitsLabelShown;
        const char* portLabel;
        const char* dataBitsLabel;
    };
    const Expected steps[] = {
        {c::ChannelUdp, true, "监控", false, true, true, true, "目的IP", "监听端口"},
        {c::ChannelTcp, true, "连接", false, true, false, false, "目的IP", "监听端口"},
        {c::ChannelTcp, false, "连接", false, true, false, false, "目的IP", "监听端口"},
        {c::ChannelSerial, true, "监控", true, false, false, true, "串口", "数据位"},
        {c::ChannelSerial, false, "监控", true, false, false, true, "串口", "数据位"},
    };
    for (const Expected& step : steps) {
        host[c::Listen].checked = true;
        host[c::RepeatCount].text = "9";
        log.clear();
        ChooseChannel(step.radio);
        // Choosing the channel already in use stops nothing and leaves the listen box and count
        // alone.
        const bool stoppedAll =
            Logged("serial Stop") && Logged("udp Stop") && Logged("watch Stop") && Logged("tcp Stop");
        EXPECT_EQ(stoppedAll, step.changes) << step.radio;
        EXPECT_EQ(host.at(c::Listen).checked, !step.changes) << step.radio;
        EXPECT_EQ(host.at(c::RepeatCount).text, step.changes ? "0" : "9") << step.radio;
        EXPECT_EQ(host.at(c::Listen).text, step.listenText);
        // The serial-only controls show or hide together.
        for (int id : {c::PortBox, c::BaudBox, c::ParityBox, c::DataBitsBox, c::StopBitsBox, c::StopBitsLabel}) {
            EXPECT_EQ(host.at(id).visible, step.serialShown) << step.radio << " " << id;
        }
        EXPECT_EQ(host.at(c::DestIp).visible, step.ipShown);
        EXPECT_EQ(host.at(c::DestPort).visible, step.ipShown);
        EXPECT_EQ(host.at(c::WatchPort).visible, step.watchPortShown) << step.radio;
        EXPECT_EQ(host.at(c::DataBitsLabel).visible, step.dataBitsLabelShown) << step.radio;
        EXPECT_EQ(host.at(c::PortLabel).text, step.portLabel);
        EXPECT_EQ(host.at(c::DataBitsLabel).text, step.dataBitsLabel);
    }
}

TEST_F(ChannelSetTest, LeavingTcpUnregistersTheWindow) {
    ChooseChannel(c::ChannelTcp);
    log.clear();
    ChooseChannel(c::ChannelUdp);
    // Only the TCP channel is unregistered on leaving it; leaving UDP for serial leaves TCP alone.
    EXPECT_TRUE(Logged("tcp RemoveListener"));
    log.clear();
    ChooseChannel(c::ChannelSerial);
    EXPECT_FALSE(Logged("tcp RemoveListener"));
}

TEST_F(ChannelSetTest, ListenBoxPerChannel) {
    struct Case {
        int radio;
        bool addResult;
        std::vector<std::string> onCheck;
        std::string view;  // after checking
        std::vector<std::string> onClear;
    };
    // A UDP check opens the watch channel on the watch port, 12000 by default. A failed
    // registration shows its text in the view, and a success leaves the view as it was, except for
    // TCP, which reports either way.
    const Case cases[] = {
        {c::ChannelSerial,
         true,
         {"serial Open COM9:9600:无校验:8:1", "serial Start", "serial Start", "serial AddListener"},
         "before",
         {"serial RemoveListener", "serial RemoveListener"}},
        {c::ChannelTcp,
         true,
         {"tcp Open 192.168.1.181:11000", "tcp Start", "tcp AddListener"},
         "链接成功",
         {"tcp RemoveListener", "tcp RemoveListener"}},
        {c::ChannelTcp,
         false,
         {"tcp Open 192.168.1.181:11000", "tcp Start", "tcp AddListener"},
         "链接失败",
         {"tcp RemoveListener", "tcp RemoveListener"}},
        {c::ChannelUdp,
         true,
         {"watch Open 12000", "watch AddListener"},
         "before",
         {"udp RemoveListener", "watch RemoveListener"}},
        {c::ChannelUdp,
         false,
         {"watch Open 12000", "watch AddListener"},
         "监听端口绑定失败",
         {"udp RemoveListener", "watch RemoveListener"}},
    };
    for (const Case& entry : cases) {
        ChooseChannel(entry.radio);
        host[c::PortBox].text = "COM9";
        // The chained assignment sets both channels' answers from the case.
        tcp->addResult = watch->addResult = entry.addResult;
        host[c::ReplyView].text = "before";
        host[c::Listen].checked = true;
        log.clear();
        dlg->OnListenClicked();
        EXPECT_EQ(log, entry.onCheck) << entry.radio;
        EXPECT_EQ(host.at(c::ReplyView).text, entry.view) << entry.radio;
        EXPECT_TRUE(host.at(c::Listen).checked);

        host[c::Listen].checked = false;
        log.clear();
        dlg->OnListenClicked();
        EXPECT_EQ(log, entry.onClear) << entry.radio;
    }
}

TEST_F(ChannelSetTest, WatchChannelIsNotOpenedWhenItRefusesThePort) {
    ChooseChannel(c::ChannelUdp);
    watch->acceptOpen = false;
    host[c::WatchPort].text = "70000";
    host[c::Listen].checked = true;
    log.clear();
    dlg->OnListenClicked();
    // When the watch channel refuses the port, no listener is added to it.
    EXPECT_EQ(log, (std::vector<std::string>{"watch Open 70000"}));
    EXPECT_EQ(host.at(c::ReplyView).text, "监听端口绑定失败");
}

TEST_F(ChannelSetTest, ShutDownLeavesTheChannelsThenDeletesThemInCreationOrder) {
    ChooseChannel(c::ChannelUdp);
    log.clear();
    dlg.reset();
    // Listeners leave first (the serial channel's is not among them), then all four channels are
    // deleted in the factory's order.
    EXPECT_EQ(log,
              (std::vector<std::string>{"udp RemoveListener", "watch RemoveListener", "tcp RemoveListener",
                                        "delete udp", "delete watch", "delete tcp", "delete serial"}));
}

}  // namespace

namespace {

// The port box's list follows the devices; the console comes last, marked,
// and is opened only when the user says so.
TEST_F(ChannelSetTest, PortListFollowsTheDevicesAndKeepsTheBoxText) {
    EXPECT_TRUE(host.at(c::PortBox).items.empty());
    EXPECT_EQ(host.at(c::PortBox).text, "");

    ports.AddPort("ttyS0");
    // The extra arguments give the port's maker, product and serial number, which show in its list
    // label.
    ports.AddPort("ttyUSB0", {}, "FTDI", "FT232R USB UART", "A50285BI");
    ports.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    ports.SetConsole("ttyS0");
    dlg->RefreshPortList();
    const std::string link = (ports.ById() / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
    // Real devices come first, then their by-id links, and the console last.
    EXPECT_EQ(host.at(c::PortBox).items, (std::vector<std::string>{ports.Node("ttyUSB0"), link, ports.Node("ttyS0")}));
    EXPECT_EQ(
        host.at(c::PortBox).labels,
        (std::vector<std::string>{ports.Node("ttyUSB0") + "  FTDI FT232R USB UART (A50285BI)",
                                  link + "  → " + ports.Node("ttyUSB0"), ports.Node("ttyS0") + "  (系统控制台)"}));
    // An empty box takes the first port that is not the console.
    EXPECT_EQ(host.at(c::PortBox).text, ports.Node("ttyUSB0"));

    // What the user typed stays through every refresh, also when its device goes.
    host[c::PortBox].text = "/tmp/my-pty";
    // The typed text is kept even though its device is gone and the list shrinks.
    ports.RemovePort("ttyUSB0");
    dlg->RefreshPortList();
    EXPECT_EQ(host.at(c::PortBox).items, (std::vector<std::string>{ports.Node("ttyS0")}));
    EXPECT_EQ(host.at(c::PortBox).text, "/tmp/my-pty");
}

TEST_F(ChannelSetTest, TheConsoleIsNeverChosenAndOpensOnlyWhenConfirmed) {
    ports.AddPort("ttyS0");
    // The console line can name several devices; the one that exists is matched.
    ports.SetConsole("tty0 ttyS0");
    dlg->RefreshPortList();
    EXPECT_EQ(host.at(c::PortBox).items, (std::vector<std::string>{ports.Node("ttyS0")}));
    // The console alone leaves the box empty rather than being chosen.
    EXPECT_EQ(host.at(c::PortBox).text, "");

    host[c::Message].text = "01";
    host[c::PortBox].text = ports.Node("ttyS0");
    host.answer = false;
    // A refused question leaves the port closed and puts the failure and its reason in the reply
    // text.
    dlg->OnSendClicked();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].rfind(ports.Node("ttyS0") + " 是系统控制台", 0), 0u) << host.questions[0];
    EXPECT_FALSE(Logged("serial Open " + ports.Node("ttyS0") + ":9600:无校验:8:1"));
    EXPECT_EQ(dlg->replyText, "绑定串口失败！\r\n" + ports.Node("ttyS0") + ": 系统控制台，未打开");
    EXPECT_TRUE(serial->sent.empty());

    host.answer = true;
    dlg->OnSendClicked();
    EXPECT_TRUE(Logged("serial Open " + ports.Node("ttyS0") + ":9600:无校验:8:1"));
    EXPECT_EQ(serial->sent.size(), 1u);
    // Asked once: the next send goes without a question.
    dlg->OnSendClicked();
    // The third send asks nothing, so the count of questions stays at 2.
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(serial->sent.size(), 2u);
}

}  // namespace
