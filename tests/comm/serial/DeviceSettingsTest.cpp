// The settings as the device holds them after OpenPort. A pseudo-terminal
// keeps the speed, CMSPAR, PARODD and CSTOPB (it always clears PARENB and
// forces CS8, which LineSettingsTest checks on the built image instead).
// A driver that does not take a rate is played by UartDriver.
#include <sys/ioctl.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "SerialFixture.h"
#include "comm/serial/NetSerial.h"
#include "comm/serial/SerialPort.h"
#include "platform/serial/Termios2.h"
#include "support/UartDriver.h"

namespace {

class DeviceSettingsTest : public serialtest::SerialFixture {
protected:
    // The output rate the pseudo-terminal holds.
    speed_t HeldRate() {
        const int fd = ::open(pair.a.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        termios2 t{};
        EXPECT_EQ(::ioctl(fd, TCGETS2, &t), 0);
        ::close(fd);
        return t.c_ospeed;
    }
};

TEST_F(DeviceSettingsTest, EveryRateAndStickParityReachTheDevice) {
    struct Case {
        int baud;
        char parity;
        int stopBits;
        tcflag_t stick;  // of CMSPAR | PARODD | CSTOPB as the pty keeps them
    };
    const Case cases[] = {
        {128000, 'M', 1, CMSPAR | PARODD},
        {256000, 'S', 2, CMSPAR | CSTOPB},
        {1200, 'O', 1, PARODD},
        {9600, 'N', 1, 0},
    };
    Comm::CSerialPort port;
    port.SetFaultHook(RecordFaults());
    for (const Case& c : cases) {
        ASSERT_TRUE(port.OpenPort(nullptr, pair.a, c.baud, c.parity, 8, c.stopBits)) << c.baud;
        const int fd = ::open(pair.a.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios2 t{};
        ASSERT_EQ(::ioctl(fd, TCGETS2, &t), 0);
        ::close(fd);
        EXPECT_EQ(t.c_ospeed, static_cast<speed_t>(c.baud));
        EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER)) << c.baud;
        EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD | CSTOPB), c.stick) << c.baud << c.parity;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    }
    EXPECT_TRUE(faults.empty());
}

// Any rate typed into the address, listed in the window or not, is asked of
// the driver as it stands, through BOTHER; a pseudo-terminal takes them all.
TEST_F(DeviceSettingsTest, EveryRateOfTheAddressReachesTheDriver) {
    serialtest::UartDriver driver;
    Comm::CNetSerial channel;
    channel.Driver().SetFaultHook(RecordFaults());
    const unsigned rates[] = {230400, 250000, 460800, 500000, 921600, 1000000, 1500000, 3000000, 4000000, 300, 9600};
    for (const unsigned rate : rates) {
        const std::string address = pair.a + ":" + std::to_string(rate) + ":N:8:1";
        ASSERT_TRUE(channel.Open(address)) << address;
        ASSERT_TRUE(channel.Start()) << address << ": " << channel.OpenFailureText();
        ASSERT_FALSE(driver.AskedRates().empty());
        const serialtest::UartDriver::Asked asked = driver.AskedRates().back();
        EXPECT_EQ(asked.outputRate, rate);
        EXPECT_EQ(asked.inputRate, rate);
        EXPECT_TRUE(asked.anyRate) << rate;
        EXPECT_EQ(HeldRate(), rate);
        EXPECT_TRUE(channel.Stop());
    }
    EXPECT_EQ(driver.AskedRates().size(), std::size(rates));
    EXPECT_TRUE(faults.empty());
}

// A driver that keeps another rate than the one asked: the port does not
// open, and the reason names the rate; one it takes opens as before.
TEST_F(DeviceSettingsTest, ARateTheDriverDoesNotTakeIsNamedAndThePortStaysClosed) {
    serialtest::UartDriver driver(115200);
    Comm::CNetSerial channel;
    channel.Driver().SetFaultHook(RecordFaults());
    ASSERT_TRUE(channel.Open(pair.a + ":921600:N:8:1"));
    EXPECT_FALSE(channel.Start());
    EXPECT_EQ(channel.OpenFailureText(), pair.a + ": 驱动不支持波特率 921600");
    EXPECT_EQ(channel.Driver().OpenFailure().reason, platform::SerialOpenError::RateRefused);
    EXPECT_FALSE(channel.Driver().PortOpen());
    EXPECT_FALSE(ProcessHolds(Target(pair.a))) << "the refused port is closed again";
    EXPECT_TRUE(faults.empty()) << "a reason line, not a box";

    ASSERT_TRUE(channel.Open(pair.a + ":115200:N:8:1"));
    EXPECT_TRUE(channel.Start()) << channel.OpenFailureText();
    EXPECT_EQ(channel.OpenFailureText(), "");
    EXPECT_EQ(HeldRate(), 115200u);
    EXPECT_TRUE(faults.empty());
}

}  // namespace
