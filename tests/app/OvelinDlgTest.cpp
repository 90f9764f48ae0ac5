/*
 * Tests the Ovelin dialog through a fake host. Each test sets control state on `host` (text,
 * checks, addresses) and calls one dialog handler. It then checks the host's controls, its message
 * boxes, its call log and the dialog's own fields. The controls reach the fields through
 * UpdateData(true), in a fixed exchange order that a malformed number cuts short. Hex text is
 * parsed into the send buffer. Replies, time-outs and notes become numbered entries, newest first,
 * in a reply text of bounded size. Logging to a file is switched on and off by a system-menu
 * command.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "FakeHost.h"
#include "app/OvelinDlg.h"
#include "msgtext/Console.h"
#include "msgtext/Utilities.h"
#include "platform/serial/SerialDevices.h"

namespace {

namespace c = app::ctl;
using apptest::FakeHost;

using apptest::kStamp;

// Fixture for these tests: `host` is the fake window the dialog writes to and `dlg` the dialog
// under test, both from DialogFixture.
class DialogTest : public apptest::DialogFixture {
protected:
    DialogTest() : DialogFixture(true) { }

    // Calls the receive handler with a null first argument and the byte count narrowed to int32.
    // An empty vector gives a count of zero, and that still makes an entry (see the fourth entry
    // below). An empty source leaves nothing after the count in the entry head.
    void Receive(const std::vector<std::uint8_t>& bytes, const std::string& source = {}) {
        dlg->OnReceive(nullptr, bytes.data(), static_cast<std::int32_t>(bytes.size()), source);
    }
    // Writes only the host control, not dlg->messageText; the dialog sees the text at its next
    // read of the controls.
    void TypeMessage(const std::string& text) { host[c::Message].text = text; }
};

TEST_F(DialogTest, FreshStartShowsTheDefaults) {
    EXPECT_EQ(host.title, "Ovelin V1.4");
    EXPECT_TRUE(host.at(c::ChannelSerial).checked);
    EXPECT_FALSE(host.at(c::ChannelUdp).checked);
    EXPECT_FALSE(host.at(c::ChannelTcp).checked);

    // This machine's ports, the console (if one is a port) last and never chosen.
    std::vector<std::string> ports;
    std::string first;
    // The expected list comes from the same port scan the dialog uses, so the test holds on any
    // machine. `first` is the first port not flagged as the console, and stays empty if there is
    // none.
    for (const platform::SerialPortEntry& port : platform::DescribeSerialPorts({})) {
        ports.push_back(port.path);
        if (first.empty() && !port.console) first = port.path;
    }
    EXPECT_EQ(host.at(c::PortBox).items, ports);
    EXPECT_EQ(host.at(c::PortBox).text, first);

    // The classic rates, then the common rates of USB adapters up to 4 000 000.
    EXPECT_EQ(host.at(c::BaudBox).items,
              (std::vector<std::string>{"1200",    "2400",    "4800",    "9600",    "19200",   "38400",   "57600",
                                        "115200",  "230400",  "460800",  "500000",  "576000",  "921600",  "1000000",
                                        "1152000", "1500000", "2000000", "2500000", "3000000", "3500000", "4000000"}));
    EXPECT_EQ(host.at(c::BaudBox).text, "9600");
    EXPECT_EQ(host.at(c::ParityBox).items, (std::vector<std::string>{"无校验", "奇校验", "偶校验", "0校验", "1校验"}));
    EXPECT_EQ(host.at(c::ParityBox).text, "无校验");
    EXPECT_EQ(host.at(c::DataBitsBox).items, (std::vector<std::string>{"8", "7"}));
    EXPECT_EQ(host.at(c::DataBitsBox).text, "8");
    EXPECT_EQ(host.at(c::StopBitsBox).items, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(host.at(c::StopBitsBox).text, "1");

    EXPECT_EQ(host.at(c::ReplyTimeout).text, "1000");
    EXPECT_EQ(host.at(c::RepeatDelay).text, "1000");
    EXPECT_EQ(host.at(c::RepeatCount).text, "0");
    EXPECT_EQ(dlg->repeatCount, 0u);
    EXPECT_FALSE(host.at(c::Listen).checked);
    EXPECT_EQ(host.at(c::Listen).text, "监听");
    EXPECT_TRUE(host.at(c::ViewHex).checked);
    EXPECT_FALSE(host.at(c::ViewAsc).checked);
    EXPECT_TRUE(host.at(c::ModeSingle).checked);
    EXPECT_FALSE(host.at(c::ModeLoop).checked);
    EXPECT_EQ(host.at(c::DestIp).ip, 0xC0A801B5u);
    EXPECT_EQ(host.at(c::DestPort).text, "11000");
    EXPECT_EQ(host.at(c::WatchPort).text, "12000");
    EXPECT_EQ(host.at(c::ReplyView).text, "");
    EXPECT_EQ(host.at(c::Message).text, "");
    EXPECT_EQ(dlg->replyCount, 0);

    // In the serial channel only the port settings show; the network and repeat controls stay
    // hidden.
    for (int id : {c::PortBox, c::BaudBox, c::ParityBox, c::DataBitsBox, c::StopBitsBox, c::StopBitsLabel}) {
        EXPECT_TRUE(host.at(id).visible) << id;
    }
    for (int id :
         {c::DestIp, c::DestPort, c::WatchPort, c::RepeatCount, c::RepeatCaption, c::RepeatDelay, c::RepeatUnit}) {
        EXPECT_FALSE(host.at(id).visible) << id;
    }
    EXPECT_EQ(host.at(c::PortLabel).text, "串口");
    EXPECT_EQ(host.at(c::ParityLabel).text, "校验");
    EXPECT_EQ(host.at(c::DataBitsLabel).text, "数据位");

    ASSERT_EQ(host.menu.size(), 2u);
    // Item 16 is the about command, as AboutAndExitCommands shows.
    EXPECT_EQ(host.menu[0].first, 16u);
    EXPECT_EQ(host.menu[0].second, "关于 Ovelin(&A)...");
    EXPECT_EQ(host.menu[1].first, app::kLogCommand);
    EXPECT_EQ(host.menu[1].second, "记录到文件...");
    EXPECT_EQ(host.at(c::Stats).text, "发送 0  回复 0  超时 0  CRC错 0");
    EXPECT_TRUE(host.iconSet);
    EXPECT_FALSE(host.timerRunning);
    EXPECT_EQ(host.focus, c::Message);
    EXPECT_TRUE(host.boxes.empty());
    // `console` collects what the dialog wrote to its console, here the start-up line alone.
    EXPECT_EQ(console, "程序启动。。。\r\n");
}

// FirstLogged gives the position of the first matching call in host.log, so each EXPECT_LT pins
// the order of two steps. The first field write must be call zero, and the last call must be the
// focus change.
TEST_F(DialogTest, InitialisationRunsInItsOrder) {
    // Fields are written before anything else, the console and the menu come
    // before the lists, the title before the channel type is applied, and
    // the focus goes to the message box last.
    const int firstWrite = host.FirstLogged("SetText 1084");
    const int menu = host.FirstLogged("AppendMenuItem");
    const int icon = host.FirstLogged("SetAppIcon");
    const int baud = host.FirstLogged("ComboAppend 1160");
    const int stopSelect = host.FirstLogged("ComboSelect 1163");
    const int titled = host.FirstLogged("SetTitle");
    const int applied = host.FirstLogged("Show 1178");
    const int timerStopped = host.FirstLogged("StopTimer1");
    ASSERT_EQ(firstWrite, 0);
    EXPECT_LT(firstWrite, menu);
    EXPECT_LT(menu, icon);
    EXPECT_LT(icon, baud);
    EXPECT_LT(stopSelect, titled);
    EXPECT_LT(titled, applied);
    EXPECT_LT(applied, timerStopped);
    EXPECT_EQ(host.log.back(), "Focus 1158");
}

// A read that meets a malformed number stops there: the fields before it
// take the controls' values, that one and those after keep theirs.
struct BadNumberCase {
    int control;
    std::string text;
    std::string message;
};

class DataExchangeTest : public DialogTest, public ::testing::WithParamInterface<BadNumberCase> { };

TEST_P(DataExchangeTest, MalformedNumberStopsTheRead) {
    const BadNumberCase& bad = GetParam();
    // New values everywhere, in exchange order.
    const std::vector<std::pair<int, std::string>> typed = {
        {c::ReplyTimeout, "2500"}, {c::RepeatCount, "7"},  {c::RepeatDelay, "250"},
        {c::DestPort, "-3"},       {c::WatchPort, "4000"},
    };
    for (const auto& [id, text] : typed) host[id].text = text;
    TypeMessage("AA BB");
    host[c::ViewAsc].checked = true;
    host[c::ViewHex].checked = false;
    host[c::ModeLoop].checked = true;
    host[c::ModeSingle].checked = false;
    host[c::Listen].checked = true;
    host[c::DestIp].ip = 0x0A000001;
    host[c::ChannelUdp].checked = true;
    host[c::ChannelSerial].checked = false;
    host[bad.control].text = bad.text;

    // True only if `id` comes before the bad control in `typed`. For example, with the repeat
    // delay bad, the time-out and the repeat count count as before, and the delay and both ports
    // do not.
    const auto before = [&](int id) {
        for (const auto& entry : typed) {
            if (entry.first == bad.control) return false;
            if (entry.first == id) return true;
        }
        return false;
    };
    // The message, view, send mode and listen fields are read after the time-out but before the
    // repeat count. They take the new values unless the time-out itself is the bad control.
    const bool afterTimeout = bad.control != c::ReplyTimeout;

    EXPECT_FALSE(dlg->UpdateData(true));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, bad.message);
    EXPECT_EQ(host.focus, bad.control);

    EXPECT_EQ(dlg->replyTimeoutMs, before(c::ReplyTimeout) ? 2500u : 1000u);
    EXPECT_EQ(dlg->messageText, afterTimeout ? "AA BB" : "");
    EXPECT_EQ(dlg->viewMode, afterTimeout ? 1 : 0);
    EXPECT_EQ(dlg->sendMode, afterTimeout ? 1 : 0);
    EXPECT_EQ(dlg->listenEnabled, afterTimeout ? 1 : 0);
    EXPECT_EQ(dlg->repeatCount, before(c::RepeatCount) ? 7u : 0u);
    EXPECT_EQ(dlg->repeatDelayMs, before(c::RepeatDelay) ? 250u : 1000u);
    EXPECT_EQ(dlg->destPort, before(c::DestPort) ? -3 : 11000);
    EXPECT_EQ(dlg->watchPort, before(c::WatchPort) ? 4000 : 12000);
    // Every bad control stands before the address and the channel radios.
    EXPECT_EQ(dlg->destIp, 0xC0A801B5u);
    EXPECT_EQ(dlg->channelType, 0);
}

// Unsigned fields answer with the positive-integer message and signed ones with the integer
// message. 4294967296 is one past the largest 32-bit unsigned value and 2147483648 one past the
// largest signed value, so both are refused. Empty text and a minus sign are refused for the
// unsigned fields.
INSTANTIATE_TEST_SUITE_P(Controls, DataExchangeTest,
                         ::testing::Values(BadNumberCase{c::ReplyTimeout, "1o00", "请输入一个正整数。"},
                                           BadNumberCase{c::ReplyTimeout, "4294967296", "请输入一个正整数。"},
                                           BadNumberCase{c::RepeatCount, "", "请输入一个正整数。"},
                                           BadNumberCase{c::RepeatDelay, "-1", "请输入一个正整数。"},
                                           BadNumberCase{c::DestPort, "12x", "请输入一个整数。"},
                                           BadNumberCase{c::WatchPort, "2147483648", "请输入一个整数。"}));

// These are the extremes of uint32 and int32. The minimum is written as -2147483647 - 1 because
// the literal 2147483648 does not fit an int before it is negated. Spaces around the text and a
// leading plus sign are accepted.
TEST_F(DialogTest, NumbersAtTheEdgesOfTheirRangesAreRead) {
    host[c::ReplyTimeout].text = "4294967295";
    host[c::DestPort].text = "-2147483648";
    host[c::WatchPort].text = " +65535 ";
    EXPECT_TRUE(dlg->UpdateData(true));
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(dlg->replyTimeoutMs, 4294967295u);
    EXPECT_EQ(dlg->destPort, -2147483647 - 1);
    EXPECT_EQ(dlg->watchPort, 65535);
}

// TidyMessage starts with a read of the controls; when that read fails, nothing is parsed and the
// typed text stays in the control.
TEST_F(DialogTest, MalformedTimeoutStopsEveryLaterRead) {
    host[c::ReplyTimeout].text = "abc";
    TypeMessage("01 02");
    dlg->TidyMessage();
    // Tidy's read stops at the time-out: one message, the parse never runs.
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.focus, c::ReplyTimeout);
    EXPECT_EQ(dlg->messageText, "");
    EXPECT_EQ(dlg->sendLength, 0);
    EXPECT_EQ(host.at(c::Message).text, "01 02");
}

// The message commands: the text after the command, or the warning it gives.
struct CommandCase {
    const char* name;
    std::string typed;
    void (app::COvelinDlg::*command)();
    std::string expectedText;  // the message box afterwards
    std::string warning;       // empty: none
};

class MessageCommandTest : public DialogTest, public ::testing::WithParamInterface<CommandCase> { };

TEST_P(MessageCommandTest, RewritesTheTextOrWarns) {
    const CommandCase& command = GetParam();
    // A previous good parse, so that a failure can be seen to keep its length.
    TypeMessage("AA BB CC");
    ASSERT_TRUE(dlg->ParseMessage());
    ASSERT_EQ(dlg->sendLength, 3);

    TypeMessage(command.typed);
    ((*dlg).*(command.command))();
    EXPECT_EQ(host.at(c::Message).text, command.expectedText);
    if (command.warning.empty()) {
        EXPECT_TRUE(host.boxes.empty());
    } else {
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, command.warning);
        EXPECT_EQ(host.boxes[0].caption, "提示");
        EXPECT_EQ(host.boxes[0].icon, app::BoxIcon::Warning);
        EXPECT_EQ(host.focus, c::Message);
        EXPECT_EQ(dlg->sendLength, 3);
        EXPECT_EQ(dlg->messageText, command.typed);
    }
}

using D = app::COvelinDlg;
// The CRC is appended low byte first, e.g. "01 03 00 00 00 01" gets 84 0A. Empty input gets FFFF,
// the CRC's starting value. The BCC is the XOR of the bytes: 01^02^04 = 07, and 00 for no bytes.
// Tidy writes each pair in upper case followed by a space, ignoring spaces inside a pair. A
// warning quotes the offending pair as typed, a multibyte character whole, and the line break as
// is. The last lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Commands, MessageCommandTest,
    ::testing::Values(CommandCase{"EmptyTidy", "", &D::TidyMessage, "", ""},
                      CommandCase{"EmptyCrc", "   ", &D::AppendCrc16, "   FFFF", ""},
                      CommandCase{"EmptyBcc", "", &D::AppendBcc, "00", ""},
                      CommandCase{"Crc", "01 03 00 00 00 01", &D::AppendCrc16, "01 03 00 00 00 01840A", ""},
                      CommandCase{"CrcCheckValue", "313233343536373839", &D::AppendCrc16, "313233343536373839374B", ""},
                      CommandCase{"Bcc", "01 02 04", &D::AppendBcc, "01 02 0407", ""},
                      CommandCase{"Tidy", "0a0B 0c", &D::TidyMessage, "0A 0B 0C ", ""},
                      CommandCase{"SpacesInsidePairs", "0 1 0 2", &D::TidyMessage, "01 02 ", ""},
                      CommandCase{"SingleDigitPair", "1Z-1", &D::TidyMessage, "01 FF ", ""},
                      CommandCase{"OddLength", "123", &D::TidyMessage, "123", "数据长度应为偶数个"},
                      CommandCase{"BadPair", "01G1", &D::AppendCrc16, "01G1", "数据\"G1\"不识别"},
                      CommandCase{"BadPairLowerCase", "01g1", &D::AppendBcc, "01g1", "数据\"g1\"不识别"},
                      CommandCase{"PrefixOnly", "0x", &D::TidyMessage, "0x", "数据\"0x\"不识别"},
                      CommandCase{"SplitCharacter", "中文", &D::TidyMessage, "中文", "数据\"中\"不识别"},
                      CommandCase{"LineBreak", "01\r\n02", &D::TidyMessage, "01\r\n02", "数据\"\r\n\"不识别"}),
    [](const ::testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.name); });

// A failed parse keeps the previous length but has written the pairs before the bad one: AB and CD
// land in bytes 0 and 1, and byte 2 reads zero.
TEST_F(DialogTest, ParseFillsTheSendBufferAndAFailureClearsIt) {
    TypeMessage("0 1 0 2");
    ASSERT_TRUE(dlg->ParseMessage());
    EXPECT_EQ(dlg->sendLength, 2);
    EXPECT_EQ(dlg->sendBuffer[0], 0x01);
    EXPECT_EQ(dlg->sendBuffer[1], 0x02);

    TypeMessage("AB CD G1 EF");
    EXPECT_FALSE(dlg->ParseMessage());
    EXPECT_EQ(dlg->sendLength, 2);
    EXPECT_EQ(dlg->sendBuffer[0], 0xAB);
    EXPECT_EQ(dlg->sendBuffer[1], 0xCD);
    EXPECT_EQ(dlg->sendBuffer[2], 0x00);

    // More pairs than the buffer holds: refused, nothing written past it.
    TypeMessage(std::string(2 * (msgtext::kSendBufferSize + 1), 'F'));
    EXPECT_FALSE(dlg->ParseMessage());
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(dlg->sendLength, 2);
}

// An entry is "(n) stamp", then "    字节数: count  source", then the bytes and a blank line. New
// entries go in front. Hex view prints each byte as two digits and a space. In the ASCII view the
// zero byte is dropped, so 41 42 00 43 44 shows as ABCD.
TEST_F(DialogTest, ReplyEntriesAreComposedByteForByte) {
    const std::string stamp = kStamp;
    Receive({0x01, 0x02, 0xFF}, "ip:10.1.2.3 port:5000");
    const std::string first = "(1) " + stamp + "    字节数: 3  ip:10.1.2.3 port:5000\r\n01 02 FF \r\n\r\n";
    EXPECT_EQ(host.at(c::ReplyView).text, first);

    // The view mode is taken from the radios at each report.
    host[c::ViewHex].checked = false;
    host[c::ViewAsc].checked = true;
    Receive({0x41, 0x42, 0x00, 0x43, 0x44});
    const std::string second = "(2) " + stamp + "    字节数: 5  \r\nABCD\r\n\r\n";
    EXPECT_EQ(host.at(c::ReplyView).text, second + first);

    // A time-out takes the next number in the same series as replies and has only the stamp and
    // 超时.
    dlg->OnTimeout(nullptr);
    const std::string third = "(3) " + stamp + "\r\n超时\r\n\r\n";
    EXPECT_EQ(host.at(c::ReplyView).text, third + second + first);

    Receive({});
    const std::string fourth = "(4) " + stamp + "    字节数: 0  \r\n\r\n\r\n";
    EXPECT_EQ(dlg->replyText, fourth + third + second + first);
    EXPECT_EQ(host.at(c::ReplyView).text, dlg->replyText);

    // Clear empties both texts but keeps the numbering.
    TypeMessage("01 02");
    // Clear empties the message and the reply text; replyCount is untouched, so the next entry is
    // number 5.
    dlg->OnClearClicked();
    EXPECT_EQ(host.at(c::Message).text, "");
    EXPECT_EQ(host.at(c::ReplyView).text, "");
    dlg->OnTimeout(nullptr);
    EXPECT_EQ(host.at(c::ReplyView).text, "(5) " + stamp + "\r\n超时\r\n\r\n");
}

// A failed read of the controls still lets the reply make its entry, alongside one box.
TEST_F(DialogTest, ReplyWithMalformedNumberStillMakesItsEntry) {
    host[c::ReplyTimeout].text = "x";
    Receive({0x10});
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.at(c::ReplyView).text, std::string("(1) ") + kStamp + "    字节数: 1  \r\n10 \r\n\r\n");
}

// The malformed control gets its value back, so one box is enough while
// reports keep coming; what the user typed into later controls stays.
TEST_F(DialogTest, ReportsKeepWhatTheUserTypedPastAMalformedNumber) {
    struct Case {
        int malformed;
        std::string restored;
        int typedLater;
    };
    for (const Case& k : {Case{c::ReplyTimeout, "1000", c::Message}, Case{c::RepeatDelay, "1000", c::WatchPort}}) {
        host.boxes.clear();
        host[k.malformed].text = "x";
        const std::string typed = k.typedLater == c::Message ? "01 02 03" : "4321";
        host[k.typedLater].text = typed;
        Receive({0x10});
        dlg->OnTimeout(nullptr);
        Receive({0x11});
        EXPECT_EQ(host.boxes.size(), 1u) << k.malformed;
        EXPECT_EQ(host.at(k.malformed).text, k.restored) << k.malformed;
        EXPECT_EQ(host.at(k.typedLater).text, typed) << k.malformed;
        EXPECT_EQ(host.at(c::ReplyView).text.rfind("(", 0), 0u);
    }
}

// whileBoxOpen runs a second report while the first report's box is open. The inner report takes
// number 1 and produces no box. The outer entry, number 2, lands in front of it.
TEST_F(DialogTest, ReportsDuringTheNumberBoxOpenNoFurtherBox) {
    host[c::ReplyTimeout].text = "x";
    host.whileBoxOpen = [this] { Receive({0x22}); };
    Receive({0x11});
    EXPECT_EQ(host.boxes.size(), 1u);
    const std::string stamp = kStamp;
    EXPECT_EQ(host.at(c::ReplyView).text,
              "(2) " + stamp + "    字节数: 1  \r\n11 \r\n\r\n(1) " + stamp + "    字节数: 1  \r\n22 \r\n\r\n");
    // Once the box has closed, a malformed number is reported again.
    host[c::ReplyTimeout].text = "y";
    Receive({0x33});
    EXPECT_EQ(host.boxes.size(), 2u);
}

// Every kind of entry keeps the view within its limit: a loop against a
// silent peer adds time-outs only, and must not grow the view without end.
TEST_F(DialogTest, ReplyViewIsCutToItsLimitAfterEveryKindOfEntry) {
    const struct {
        const char* kind;
        std::function<void()> report;
        std::string head;
    } kinds[] = {
        {"reply", [this] { Receive(std::vector<std::uint8_t>(640, 0xA5)); }, "("},
        {"time-out", [this] { dlg->OnTimeout(nullptr); }, "("},
        {"channel note", [this] { dlg->OnChannelNote(nullptr, "串口已断开"); }, kStamp},
    };
    for (const auto& k : kinds) {
        dlg->OnClearClicked();
        // Entries of at least 40 bytes: twice the limit in all.
        for (int i = 0; i < 2500; ++i) {
            k.report();
            // The limit must hold after every single entry, not just at the end.
            ASSERT_LE(dlg->replyText.size(), app::COvelinDlg::kReplyTextLimit) << k.kind;
        }
        // Once the text has overrun, it is cut to exactly kReplyTextLimit, trimming older text at
        // the back.
        EXPECT_EQ(dlg->replyText.size(), app::COvelinDlg::kReplyTextLimit) << k.kind;
        EXPECT_EQ(host.at(c::ReplyView).text, dlg->replyText) << k.kind;
        // The newest entry stays whole at the front.
        EXPECT_EQ(dlg->replyText.rfind(k.head, 0), 0u) << k.kind;
        if (k.head == "(") {
            // The front entry's number is the current replyCount, so the newest entry was not cut.
            EXPECT_EQ(dlg->replyText.rfind("(" + std::to_string(dlg->replyCount) + ") ", 0), 0u) << k.kind;
        }
    }
}

TEST_F(DialogTest, ModeRadiosShowAndHideTheRepeatControls) {
    const int repeatControls[] = {c::RepeatCount, c::RepeatCaption, c::RepeatDelay, c::RepeatUnit};
    host[c::ModeSingle].checked = false;
    host[c::ModeLoop].checked = true;
    dlg->OnModeClicked();
    for (int id : repeatControls) EXPECT_TRUE(host.at(id).visible) << id;
    EXPECT_EQ(dlg->sendMode, 1);

    // Clicking the mode already chosen changes nothing.
    host[c::RepeatCount].visible = false;
    dlg->OnModeClicked();
    EXPECT_FALSE(host.at(c::RepeatCount).visible);

    host[c::ModeLoop].checked = false;
    host[c::ModeSingle].checked = true;
    dlg->OnModeClicked();
    for (int id : repeatControls) EXPECT_FALSE(host.at(id).visible) << id;
}

TEST_F(DialogTest, AboutAndExitCommands) {
    struct {
        unsigned command;
        bool opensAbout;
    } const commands[] = {{16, true}, {0x13, true}, {0x10010, true}, {0xF060, false}, {32, false}};
    for (const auto& entry : commands) {
        const int runs = host.aboutRuns;
        EXPECT_EQ(dlg->OnSysCommand(entry.command), entry.opensAbout) << entry.command;
        EXPECT_EQ(host.aboutRuns, runs + (entry.opensAbout ? 1 : 0)) << entry.command;
    }
    dlg->OnAboutClicked();
    // Three commands opened it above, and the button makes four.
    EXPECT_EQ(host.aboutRuns, 4);

    dlg->OnExitClicked();
    EXPECT_EQ(host.endResult, app::kResultCancel);
}

// The log file: an open that fails and a write that fails each give one box
// and leave logging off; the window goes on with its entries.
TEST_F(DialogTest, LogFileThatCannotBeOpenedOrWrittenStopsLoggingWithOneBox) {
    // The box text carries the system's error text for the missing directory, and logging stays
    // off.
    EXPECT_FALSE(dlg->StartLog("/nonexistent-ovelin-dir/exchanges.log"));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "无法打开记录文件 /nonexistent-ovelin-dir/exchanges.log：文件或目录不存在");
    EXPECT_FALSE(dlg->Logging());

    // /dev/full opens, and every write to it fails.
    host.logFileAnswer = "/dev/full";
    ASSERT_TRUE(dlg->OnSysCommand(app::kLogCommand));
    ASSERT_TRUE(dlg->Logging());
    EXPECT_TRUE(host.menuChecked[app::kLogCommand]);
    const std::vector<std::uint8_t> frame = {0x01, 0x02};
    // The first write fails, giving the second box; logging stops and the menu check is cleared.
    dlg->OnFrameSent(nullptr, frame.data(), 2);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text, "写入记录文件 /dev/full 失败，记录已停止：设备上没有空间");
    EXPECT_FALSE(dlg->Logging());
    EXPECT_FALSE(host.menuChecked[app::kLogCommand]);
    // With logging off, later sends and replies write nothing and raise no box, while the counts
    // go on: two frames sent, one reply.
    dlg->OnFrameSent(nullptr, frame.data(), 2);
    Receive({0x03});
    EXPECT_EQ(host.boxes.size(), 2u) << "one box, then no more writes";
    EXPECT_EQ(host.at(c::Stats).text, "发送 2  回复 0  超时 0  CRC错 0");
    EXPECT_EQ(dlg->replyCount, 1);
}

TEST_F(DialogTest, ChoosingTheLogItemAgainStopsLogging) {
    // mkstemp creates a unique empty file; its descriptor is closed so the dialog can open the
    // file by path.
    char path[] = "/tmp/ovelin-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    host.logFileAnswer = path;
    ASSERT_TRUE(dlg->OnSysCommand(app::kLogCommand));
    // The status line names the file while logging.
    EXPECT_EQ(host.at(c::Status).text, std::string("串口未打开  记录到 ") + path);
    const std::vector<std::uint8_t> frame = {0xAB};
    dlg->OnFrameSent(nullptr, frame.data(), 1);
    // Choosing the item again toggles logging off and drops the file name from the status line.
    ASSERT_TRUE(dlg->OnSysCommand(app::kLogCommand));
    EXPECT_FALSE(dlg->Logging());
    EXPECT_FALSE(host.menuChecked[app::kLogCommand]);
    EXPECT_EQ(host.at(c::Status).text, "串口未打开");
    // Sent after logging stopped, so this frame must not appear in the file.
    dlg->OnFrameSent(nullptr, frame.data(), 1);
    std::string text;
    if (FILE* file = std::fopen(path, "r")) {
        char buffer[512];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        text.assign(buffer, n);
        std::fclose(file);
    }
    // The file is removed before the checks so that a failed expectation does not leave it behind.
    unlink(path);
    // Exactly one line: the frame sent while logging, shown with its size and hex.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(" >> 1 bytes AB\n"), std::string::npos) << text;
    EXPECT_TRUE(host.boxes.empty());
}

}  // namespace

int main(int argc, char** argv) {
    // The Qt core application is created before any test and lives for the whole run.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
