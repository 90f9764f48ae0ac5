// The window with its real channels against peers of the test's own: UDP
// and TCP sockets on loopback, and a pseudo-terminal for the serial line.

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QDeadlineTimer>
#include <filesystem>
#include <fstream>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "FakeHost.h"
#include "app/OvelinDlg.h"
#include "msgtext/Console.h"
#include "platform/serial/DriverIoctl.h"
#include "support/Loopback.h"
#include "support/SerialPeers.h"
#include "support/UartDriver.h"

namespace {

namespace c = app::ctl;
using apptest::FakeHost;
using Bytes = std::vector<std::uint8_t>;

using apptest::kStamp;
constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1, first field most significant

// Runs the GUI thread's loop until the condition holds or 10 s pass.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A descriptor closed with its owner.
struct Fd {
    explicit Fd(int value = -1) : fd(value) { }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int fd;
};

using serialtest::RawPty;
using testsupport::BoundLoopbackSocket;
using testsupport::LocalPortOf;
using testsupport::Loopback;

// Reads what is there now, without waiting.
Bytes ReadNow(int fd, sockaddr_in* from = nullptr) {
    std::uint8_t buffer[9000];
    socklen_t size = sizeof(sockaddr_in);
    const ssize_t n = from ? ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from), &size)
                           : ::read(fd, buffer, sizeof buffer);
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
}

// Collects `count` bytes from `fd`, keeping the window's loop running.
Bytes Collect(int fd, std::size_t count, sockaddr_in* from = nullptr) {
    Bytes got;
    WaitFor([&] {
        const Bytes more = ReadNow(fd, from);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= count;
    });
    return got;
}

class LoopbackTest : public apptest::DialogFixture {
protected:
    void PointAt(std::uint16_t port) {
        host[c::DestIp].ip = kLoopback;
        host[c::DestPort].text = std::to_string(port);
    }
    void SetListen(bool on) {
        host[c::Listen].checked = on;
        dlg->OnListenClicked();
    }
    bool ViewStartsWith(const std::string& prefix) { return host.at(c::ReplyView).text.rfind(prefix, 0) == 0; }
};

TEST_F(LoopbackTest, UdpRequestAndReply) {
    Fd peer(BoundLoopbackSocket(SOCK_DGRAM));
    ASSERT_GE(peer.fd, 0);
    ChooseChannel(c::ChannelUdp);
    PointAt(LocalPortOf(peer.fd));
    host[c::Message].text = "01 02 03";
    dlg->OnSendClicked();

    sockaddr_in window{};
    EXPECT_EQ(Collect(peer.fd, 3, &window), (Bytes{1, 2, 3}));
    const Bytes reply = {0xAA, 0x00, 0xBB};
    ASSERT_EQ(::sendto(peer.fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&window), sizeof window), 3);
    ASSERT_TRUE(WaitFor([&] { return ViewStartsWith("(1) "); }));
    EXPECT_EQ(host.at(c::ReplyView).text,
              std::string("(1) ") + kStamp +
                  "    字节数: 3  ip:127.0.0.1 port:" + std::to_string(LocalPortOf(peer.fd)) + "\r\nAA 00 BB \r\n\r\n");
    EXPECT_EQ(host.at(c::Status).text, "UDP 发往 127.0.0.1:" + std::to_string(LocalPortOf(peer.fd)));
}

// A datagram from another host shows as an entry with its sender but is no
// reply: the frame still ends by its time-out, and counts no reply.
TEST_F(LoopbackTest, UdpDatagramFromAnotherHostIsNoReply) {
    Fd peer(BoundLoopbackSocket(SOCK_DGRAM));
    Fd otherHost(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in otherAddress = Loopback(0);
    otherAddress.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2
    ASSERT_EQ(::bind(otherHost.fd, reinterpret_cast<sockaddr*>(&otherAddress), sizeof otherAddress), 0);
    ChooseChannel(c::ChannelUdp);
    PointAt(LocalPortOf(peer.fd));
    host[c::ReplyTimeout].text = "300";
    host[c::Message].text = "01";
    dlg->OnSendClicked();

    sockaddr_in window{};
    EXPECT_EQ(Collect(peer.fd, 1, &window), (Bytes{1}));
    const Bytes stray = {0xEE};
    ASSERT_EQ(
        ::sendto(otherHost.fd, stray.data(), stray.size(), 0, reinterpret_cast<sockaddr*>(&window), sizeof window), 1);
    ASSERT_TRUE(WaitFor([&] { return ViewStartsWith("(2) "); }));
    EXPECT_EQ(host.at(c::ReplyView).text,
              std::string("(2) ") + kStamp + "\r\n超时\r\n\r\n(1) " + kStamp +
                  "    字节数: 1  ip:127.0.0.2 port:" + std::to_string(LocalPortOf(otherHost.fd)) + "\r\nEE \r\n\r\n");
    EXPECT_EQ(host.at(c::Stats).text, "发送 1  回复 0  超时 1  CRC错 0");
}

// A command whose read stops at a malformed number shows one box, puts the
// focus on that number and does nothing more: nothing goes to the peer that
// the fields still name, and nothing the user typed is replaced.
struct MalformedCase {
    const char* name;
    int control;
    const char* text;
    void (app::COvelinDlg::*command)();
    bool loop = false;  // "循环发收" with a count of 3
};

class MalformedNumberTest : public LoopbackTest, public ::testing::WithParamInterface<MalformedCase> { };

TEST_P(MalformedNumberTest, CommandStopsAtTheMalformedNumber) {
    const MalformedCase& bad = GetParam();
    Fd peer(BoundLoopbackSocket(SOCK_DGRAM));
    ASSERT_GE(peer.fd, 0);
    ChooseChannel(c::ChannelUdp);
    PointAt(LocalPortOf(peer.fd));
    host[c::Message].text = "01 02";
    dlg->OnSendClicked();
    sockaddr_in window{};
    ASSERT_EQ(Collect(peer.fd, 2, &window), (Bytes{1, 2}));
    // The reply ends the exchange, so a further frame would go out at once.
    ASSERT_EQ(::sendto(peer.fd, "\x33", 1, 0, reinterpret_cast<sockaddr*>(&window), sizeof window), 1);
    ASSERT_TRUE(WaitFor([&] { return ViewStartsWith("(1) "); }));
    const std::string view = host.at(c::ReplyView).text;

    host[c::Message].text = "0A 0B";
    if (bad.loop) {
        host[c::ModeSingle].checked = false;
        host[c::ModeLoop].checked = true;
        host[c::RepeatCount].text = "3";
    }
    host[bad.control].text = bad.text;
    host.log.clear();
    ((*dlg).*(bad.command))();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.focus, bad.control);
    EXPECT_EQ(host.at(bad.control).text, bad.text);
    EXPECT_EQ(host.at(c::Message).text, "0A 0B");
    EXPECT_EQ(host.at(c::ReplyView).text, view);
    EXPECT_EQ(host.at(c::Send).text, "发送");
    EXPECT_EQ(host.FirstLogged("SetText " + std::to_string(c::Message)), -1);
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(ReadNow(peer.fd), Bytes{});
}

using D = app::COvelinDlg;
INSTANTIATE_TEST_SUITE_P(
    Commands, MalformedNumberTest,
    ::testing::Values(MalformedCase{"SendTimeout", c::ReplyTimeout, "1o00", &D::OnSendClicked},
                      MalformedCase{"SendPort", c::DestPort, "110oo", &D::OnSendClicked},
                      MalformedCase{"LoopSendDelay", c::RepeatDelay, "5o", &D::OnSendClicked, true},
                      MalformedCase{"TidyTimeout", c::ReplyTimeout, "1o00", &D::TidyMessage},
                      MalformedCase{"CrcPort", c::DestPort, "x", &D::AppendCrc16},
                      MalformedCase{"BccWatchPort", c::WatchPort, "12 000", &D::AppendBcc}),
    [](const ::testing::TestParamInfo<MalformedCase>& param) { return std::string(param.param.name); });

TEST_F(LoopbackTest, UnansweredFrameEndsInATimeoutEntry) {
    Fd peer(BoundLoopbackSocket(SOCK_DGRAM));
    ChooseChannel(c::ChannelUdp);
    PointAt(LocalPortOf(peer.fd));
    host[c::ReplyTimeout].text = "0";
    host[c::Message].text = "01";
    dlg->OnSendClicked();
    EXPECT_EQ(host.at(c::ReplyTimeout).text, "100");
    ASSERT_TRUE(WaitFor([&] { return ViewStartsWith("(1) "); }));
    EXPECT_EQ(host.at(c::ReplyView).text, std::string("(1) ") + kStamp + "\r\n超时\r\n\r\n");
}

TEST_F(LoopbackTest, UdpListeningShowsDatagramsUntilTheBoxIsCleared) {
    // A port that is free now: the system's choice, released again.
    std::uint16_t port = 0;
    {
        Fd probe(BoundLoopbackSocket(SOCK_DGRAM));
        port = LocalPortOf(probe.fd);
    }
    ChooseChannel(c::ChannelUdp);
    host[c::WatchPort].text = std::to_string(port);
    host[c::ReplyView].text = "";
    SetListen(true);
    EXPECT_EQ(host.at(c::ReplyView).text, "");
    EXPECT_EQ(host.at(c::Status).text, "UDP 监听 " + std::to_string(port));

    Fd sender(BoundLoopbackSocket(SOCK_DGRAM));
    const sockaddr_in watch = Loopback(port);
    const Bytes datagram = {0x31, 0x32};
    ASSERT_EQ(::sendto(sender.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&watch),
                       sizeof watch),
              2);
    ASSERT_TRUE(WaitFor([&] { return ViewStartsWith("(1) "); }));
    EXPECT_EQ(host.at(c::ReplyView).text,
              std::string("(1) ") + kStamp + "    字节数: 2  \t <\u2014 ip:127.0.0.1 port:" +
                  std::to_string(LocalPortOf(sender.fd)) + "\r\n31 32 \r\n\r\n");

    // Another taker of the port is refused while the window listens...
    Fd rival(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in any = Loopback(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_NE(::bind(rival.fd, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    // ...and the port is free once the box is cleared.
    SetListen(false);
    EXPECT_EQ(host.at(c::Status).text, "UDP 未打开");
    EXPECT_EQ(::bind(rival.fd, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);

    // Now the port is taken: checking again reports the failed bind, and why.
    SetListen(true);
    EXPECT_EQ(host.at(c::ReplyView).text, "监听端口绑定失败\r\n" + std::to_string(port) + ": 端口已被占用");
}

TEST_F(LoopbackTest, TcpConnectSendAndCloseOnChannelChange) {
    Fd listener(BoundLoopbackSocket(SOCK_STREAM));
    ASSERT_EQ(::listen(listener.fd, 4), 0);
    ChooseChannel(c::ChannelTcp);
    PointAt(LocalPortOf(listener.fd));

    SetListen(true);
    EXPECT_EQ(host.at(c::ReplyView).text, "链接成功");
    const std::string peerText = "127.0.0.1:" + std::to_string(LocalPortOf(listener.fd));
    EXPECT_EQ(host.at(c::Status).text, "TCP " + peerText + " 已连接");
    host[c::Message].text = "0A 0B";
    dlg->OnSendClicked();
    Fd peer(-1);
    ASSERT_TRUE(WaitFor([&] { return (peer.fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0; }));
    EXPECT_EQ(Collect(peer.fd, 2), (Bytes{0x0A, 0x0B}));
    const Bytes reply = {0x0C};
    ASSERT_EQ(::send(peer.fd, reply.data(), reply.size(), MSG_NOSIGNAL), 1);
    ASSERT_TRUE(WaitFor([&] { return ViewStartsWith("(1) "); }));
    EXPECT_EQ(host.at(c::ReplyView).text, std::string("(1) ") + kStamp + "    字节数: 1  \r\n0C \r\n\r\n");

    // Leaving TCP closes the connection the box opened.
    ChooseChannel(c::ChannelUdp);
    EXPECT_FALSE(host.at(c::Listen).checked);
    EXPECT_EQ(host.at(c::Status).text, "UDP 未打开");
    ASSERT_TRUE(WaitFor([&] {
        std::uint8_t byte = 0;
        return ::recv(peer.fd, &byte, 1, 0) == 0;
    }));
}

TEST_F(LoopbackTest, TcpRefusedConnectionReportsTheFailure) {
    std::uint16_t closedPort = 0;
    {
        Fd probe(BoundLoopbackSocket(SOCK_STREAM));
        closedPort = LocalPortOf(probe.fd);
    }
    ChooseChannel(c::ChannelTcp);
    PointAt(closedPort);
    SetListen(true);
    const std::string peer = "127.0.0.1:" + std::to_string(closedPort);
    EXPECT_EQ(host.at(c::ReplyView).text, "链接失败\r\n" + peer + ": 连接被拒绝");
    EXPECT_EQ(host.at(c::Status).text, "TCP " + peer + " 链接失败：连接被拒绝");
    EXPECT_TRUE(host.at(c::Listen).checked);
    SetListen(false);
    EXPECT_EQ(host.at(c::Status).text, "TCP " + peer + " 未连接");
}

// With a reply time-out longer than the loop's delay, frames pile up behind
// the one in flight. "停止", and a change of channel, drop them: the frame in
// flight still ends by its time-out, and nothing leaves after it.
TEST_F(LoopbackTest, StopAndChannelChangeDropTheFramesTheLoopQueued) {
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "停止" : "change of channel");
        Fd peer(BoundLoopbackSocket(SOCK_DGRAM));  // takes every frame, answers none
        ChooseChannel(c::ChannelUdp);
        PointAt(LocalPortOf(peer.fd));
        host[c::ReplyTimeout].text = "300";
        host[c::RepeatCount].text = "1000";
        host[c::RepeatDelay].text = "10";
        host[c::ModeSingle].checked = false;
        host[c::ModeLoop].checked = true;
        dlg->OnModeClicked();
        host[c::Message].text = "01";
        dlg->OnSendClicked();
        ASSERT_EQ(host.at(c::Send).text, "停止");
        for (int i = 0; i < 20; ++i) dlg->OnRepeatTimer(1);  // the loop's ticks, faster than the replies

        if (byStop) {
            dlg->OnSendClicked();
        } else {
            ChooseChannel(c::ChannelTcp);
        }
        int datagrams = 0;
        WaitFor(
            [&] {
                while (!ReadNow(peer.fd).empty()) ++datagrams;
                return false;
            },
            1200);  // four time-outs
        EXPECT_EQ(datagrams, 1);
    }
}

TEST_F(LoopbackTest, SerialLineWithATypedBaudRate) {
    const RawPty pty;
    ASSERT_TRUE(pty.Ready());
    const int master = pty.master;
    const std::string name = pty.name;

    host[c::PortBox].text = name;
    host[c::BaudBox].text = "128000";
    host[c::Message].text = "01 03 00 00 00 01 84 0A";
    dlg->OnSendClicked();
    ASSERT_EQ(host.at(c::ReplyView).text, "");
    EXPECT_EQ(Collect(master, 8), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    const Bytes reply = {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};
    ASSERT_EQ(::write(master, reply.data(), reply.size()), 7);
    ASSERT_TRUE(WaitFor([&] { return ViewStartsWith("(1) "); }));
    EXPECT_EQ(host.at(c::ReplyView).text,
              std::string("(1) ") + kStamp + "    字节数: 7  \r\n01 03 02 12 34 B5 33 \r\n\r\n");
    EXPECT_EQ(host.at(c::BaudBox).text, "128000");
    EXPECT_EQ(host.at(c::Status).text, name + " 128000 8N1 已打开");
}

// Rates above 115200 in the baud box: one the driver takes carries the
// frame; one it does not is named under the window's own text.
TEST_F(LoopbackTest, HighBaudRatesOpenTheLineOrSayWhyNot) {
    const RawPty pty;
    ASSERT_TRUE(pty.Ready());
    const int master = pty.master;
    const std::string name = pty.name;
    serialtest::UartDriver driver(460800);

    host[c::PortBox].text = name;
    host[c::Message].text = "01 02";
    host[c::BaudBox].text = "921600";
    dlg->OnSendClicked();
    EXPECT_EQ(host.at(c::ReplyView).text, "绑定串口失败！\r\n" + name + ": 驱动不支持波特率 921600");

    host[c::BaudBox].text = "460800";
    dlg->OnSendClicked();
    EXPECT_EQ(host.at(c::ReplyView).text, "");
    EXPECT_EQ(Collect(master, 2), (Bytes{0x01, 0x02}));
    ASSERT_FALSE(driver.AskedRates().empty());
    EXPECT_EQ(driver.AskedRates().back().outputRate, 460800u);
}

// A driver that refuses to set the modem lines with EIO: a stand-in, since a
// pseudo-terminal has no modem lines to refuse.
int RefuseModemLines(int fd, unsigned long request, void* arg) {
    if (request == TIOCMBIS || request == TIOCMBIC) return EIO;
    return platform::SystemDriverIoctl(fd, request, arg);
}

// A configuration step the driver refuses after the port opened is the
// driver's fault to report and the window's to show: one error box through
// the host, and the line still carries the frame.
TEST_F(LoopbackTest, SerialConfigurationFaultIsShownInTheWindowsBox) {
    const RawPty pty;
    ASSERT_TRUE(pty.Ready());
    const int master = pty.master;
    const std::string name = pty.name;
    const platform::DriverIoctl previous = platform::SwapDriverIoctl(&RefuseModemLines);

    host[c::PortBox].text = name;
    host[c::Message].text = "01 02";
    dlg->OnSendClicked();
    platform::SwapDriverIoctl(previous);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "配置串口失败：" + name + "\n输入输出错误");
    EXPECT_EQ(host.boxes[0].caption, "Application Error");
    EXPECT_EQ(host.boxes[0].icon, app::BoxIcon::Error);
    EXPECT_EQ(Collect(master, 2), (Bytes{0x01, 0x02}));
}

}  // namespace

namespace {

// The serial channel's reason comes as a second line under the window's own text.
TEST_F(LoopbackTest, SerialOpenFailureSaysWhy) {
    char dirTemplate[] = "/tmp/ovelin-reason-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string file = dir + "/file";
    { std::ofstream(file) << "x"; }
    ChooseChannel(c::ChannelSerial);
    host[c::Message].text = "01";
    const struct {
        std::string port;
        std::string view;
    } cases[] = {
        {dir + "/ttyGone", "绑定串口失败！\r\n" + dir + "/ttyGone: 设备不存在"},
        {file, "绑定串口失败！\r\n" + file + ": 不是串口设备"},
        {"COM9", "绑定串口失败！"},  // refused as an address: no port was tried
    };
    for (const auto& entry : cases) {
        host[c::PortBox].text = entry.port;
        dlg->OnSendClicked();
        EXPECT_EQ(host.at(c::ReplyView).text, entry.view);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
