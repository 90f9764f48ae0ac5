// RTS, DTR, the input lines and RS-485 mode through the driver. Pseudo-
// terminals refuse every modem and RS-485 ioctl, so the path from the
// settings to the ioctls is checked with the platform's driver ioctl replaced
// by a recorder (the line settings still go to the pseudo-terminal); the
// refusal itself on a real pseudo-terminal.
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "SerialFixture.h"
#include "comm/serial/SerialOpenReason.h"
#include "comm/serial/SerialPort.h"
#include "platform/gui/GuiThread.h"
#include "platform/serial/DriverIoctl.h"
#include "platform/serial/ModemLines.h"
#include "platform/serial/Termios2.h"

namespace {

struct Call {
    unsigned long request = 0;
    int bits = 0;             // TIOCMBIS, TIOCMBIC
    serial_rs485 rs485 = {};  // TIOCSRS485
};

std::vector<Call> calls;
int inputBits = 0;  // what TIOCMGET reads

int Recorder(int fd, unsigned long request, void* arg) {
    if (request == TCGETS2 || request == TCSETS2) return platform::SystemDriverIoctl(fd, request, arg);
    Call call{request, 0, {}};
    if (request == TIOCMBIS || request == TIOCMBIC) call.bits = *static_cast<int*>(arg);
    if (request == TIOCSRS485) std::memcpy(&call.rs485, arg, sizeof call.rs485);
    if (request == TIOCMGET) *static_cast<int*>(arg) = inputBits;
    calls.push_back(call);
    return 0;
}

class ModemControlTest : public serialtest::SerialFixture {
protected:
    platform::GuiHandOff window{[](std::span<const std::uint8_t>, platform::MonotonicTime) {}};
    Comm::CSerialPort port;

    void SetUp() override {
        SerialFixture::SetUp();
        port.SetFaultHook(RecordFaults());
    }

    bool Open() { return port.OpenPort(&window, pair.a, 9600, 'N', 8, 1); }
};

class RecordedModemControlTest : public ModemControlTest {
protected:
    void SetUp() override {
        ModemControlTest::SetUp();
        calls.clear();
        inputBits = 0;
        previous = platform::SwapDriverIoctl(&Recorder);
    }
    void TearDown() override {
        platform::SwapDriverIoctl(previous);
        ModemControlTest::TearDown();
    }
    platform::DriverIoctl previous = nullptr;
};

TEST_F(RecordedModemControlTest, SettingsReachTheDriverAtOpenAndWhileOpen) {
    platform::SerialControlSettings rs485;
    rs485.rts = false;
    rs485.rs485 = {true, false, true, 3, 7};
    platform::SerialControlSettings quiet;
    quiet.rts = false;
    quiet.dtr = false;
    const struct {
        platform::SerialControlSettings settings;
        int raised;
        int lowered;
        unsigned flags;
        unsigned before;
        unsigned after;
    } cases[] = {
        {{}, TIOCM_RTS | TIOCM_DTR, 0, 0, 0, 0},
        {quiet, 0, TIOCM_RTS | TIOCM_DTR, 0, 0, 0},
        {rs485, TIOCM_DTR, TIOCM_RTS, SER_RS485_ENABLED | SER_RS485_RTS_AFTER_SEND, 3, 7},
    };
    // Each apply: the raised lines, the lowered ones, then the RS-485 mode.
    const auto check = [](const auto& c) {
        std::vector<Call> expected;
        if (c.raised != 0) expected.push_back({TIOCMBIS, c.raised, {}});
        if (c.lowered != 0) expected.push_back({TIOCMBIC, c.lowered, {}});
        ASSERT_EQ(calls.size(), expected.size() + 1);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(calls[i].request, expected[i].request) << i;
            EXPECT_EQ(calls[i].bits, expected[i].bits) << i;
        }
        const Call& mode = calls.back();
        EXPECT_EQ(mode.request, static_cast<unsigned long>(TIOCSRS485));
        EXPECT_EQ(mode.rs485.flags, c.flags);
        EXPECT_EQ(mode.rs485.delay_rts_before_send, c.before);
        EXPECT_EQ(mode.rs485.delay_rts_after_send, c.after);
    };
    for (const auto& c : cases) {
        port.SetControl(c.settings);
        calls.clear();
        ASSERT_TRUE(Open());
        SCOPED_TRACE("at open");
        check(c);
    }
    ASSERT_TRUE(port.StartWorker());
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(port.SetControl(c.settings), 0);
        SCOPED_TRACE("while open");
        check(c);
    }
    EXPECT_TRUE(faults.empty());
}

TEST_F(RecordedModemControlTest, InputLinesAreReadAsTheDriverGivesThem) {
    ASSERT_TRUE(Open());
    const struct {
        int bits;
        platform::ModemInputs inputs;
    } cases[] = {
        {0, {false, false, false, false}},
        {TIOCM_CTS, {true, false, false, false}},
        {TIOCM_DSR | TIOCM_RNG, {false, true, false, true}},
        {TIOCM_CAR | TIOCM_RTS | TIOCM_DTR, {false, false, true, false}},
        {TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        inputBits = c.bits;
        // Each field starts opposite to what it should read.
        platform::ModemInputs read{!c.inputs.cts, !c.inputs.dsr, !c.inputs.dcd, !c.inputs.ri};
        EXPECT_EQ(port.ReadModemInputs(read), 0);
        EXPECT_EQ(read, c.inputs) << c.bits;
    }
}

// A pseudo-terminal has neither modem lines nor RS-485 mode: the port opens
// all the same and the refusal is kept for the user.
TEST_F(ModemControlTest, APtyRefusesRs485AndThePortStaysOpen) {
    platform::SerialControlSettings settings;
    settings.rs485.enabled = true;
    port.SetControl(settings);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(port.PortOpen());
    EXPECT_TRUE(faults.empty()) << "the missing modem lines are no configuration error";
    EXPECT_EQ(port.Rs485Error(), ENOTTY);
    EXPECT_EQ(Comm::Rs485RefusalText(port.Rs485Error()), std::string("驱动不支持 RS-485 模式（设备不支持这项操作）"));
    platform::ModemInputs inputs;
    EXPECT_NE(port.ReadModemInputs(inputs), 0);

    settings.rs485.enabled = false;
    EXPECT_EQ(port.SetControl(settings), 0) << "off is what a driver without the mode is already";
    EXPECT_EQ(Comm::Rs485RefusalText(port.Rs485Error()), "");
}

}  // namespace
