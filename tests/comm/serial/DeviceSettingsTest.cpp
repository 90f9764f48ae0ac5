// The settings as the device holds them after OpenPort. A pseudo-terminal
// keeps the speed, CMSPAR, PARODD and CSTOPB (it always clears PARENB and
// forces CS8, which LineSettingsTest checks on the built image instead).
#include <sys/ioctl.h>

#include <fcntl.h>
#include <unistd.h>

#include "SerialFixture.h"
#include "comm/serial/SerialPort.h"
#include "platform/Termios2.h"

namespace {

class DeviceSettingsTest : public serialtest::SerialFixture { };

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
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
