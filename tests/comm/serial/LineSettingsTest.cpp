// The line settings as pure values: the text the driver builds and reads,
// and the termios2 image built from it (a pseudo-terminal cannot show parity
// or data bits when read back, so they are checked here).
#include "platform/serial/Termios2.h"

#include "comm/serial/SerialLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::SerialLineSettings;

// FormatLineSettings writes key=value pairs in a fixed order, and ParseLineSettings must give back
// every field of the tuples below, mark and space parity and 7 data bits included.
TEST(LineSettingsText, FormatsAndReadsBack) {
    const SerialLineSettings settings{9600, 'N', 8, 1};
    EXPECT_EQ(platform::FormatLineSettings(settings), "baud=9600 parity=N data=8 stop=1");

    for (const SerialLineSettings& s : {SerialLineSettings{256000, 'M', 7, 2}, SerialLineSettings{128000, 'S', 8, 1},
                                        SerialLineSettings{1200, 'O', 7, 1}, SerialLineSettings{115200, 'E', 8, 2}}) {
        SerialLineSettings read;
        ASSERT_TRUE(platform::ParseLineSettings(platform::FormatLineSettings(s), read));
        EXPECT_EQ(read.baudRate, s.baudRate);
        EXPECT_EQ(read.parity, s.parity);
        EXPECT_EQ(read.dataBits, s.dataBits);
        EXPECT_EQ(read.stopBits, s.stopBits);
    }
}

TEST(LineSettingsText, RefusesWhatTheLineCannotTake) {
    // Each text is wrong in one way: empty, no stop key, a baud of zero, a negative one or one too
    // large for int32, an unknown or lower-case parity, data bits of 4 or 9, three stop bits, a
    // trailing word, or a wrong key name.
    const char* refused[] = {
        "",
        "baud=9600 parity=N data=8",
        "baud=0 parity=N data=8 stop=1",
        "baud=-9600 parity=N data=8 stop=1",
        "baud=9600 parity=X data=8 stop=1",
        "baud=9600 parity=n data=8 stop=1",
        "baud=9600 parity=N data=9 stop=1",
        "baud=9600 parity=N data=4 stop=1",
        "baud=9600 parity=N data=8 stop=3",
        "baud=9600 parity=N data=8 stop=1 extra",
        "baud=99999999999 parity=N data=8 stop=1",
        "speed=9600 parity=N data=8 stop=1",
    };
    for (const char* text : refused) {
        // Starting from non-default values lets the check below see whether a refused parse wrote
        // into baudRate.
        SerialLineSettings out{1234, 'O', 7, 2};
        EXPECT_FALSE(platform::ParseLineSettings(text, out)) << text;
        EXPECT_EQ(out.baudRate, 1234) << "a refused text must leave the settings alone: " << text;
    }
}

TEST(LineSettingsValue, RefusesWhatTheLineCannotTake) {
    // The value check refuses a rate of zero or below, parity other than the upper-case letters N,
    // O, E, M and S (NUL included), data bits 4 or 9, and stop bits other than 1 or 2.
    const SerialLineSettings refused[] = {
        {0, 'N', 8, 1},    {-9600, 'N', 8, 1}, {9600, 'X', 8, 1}, {9600, 'n', 8, 1}, {9600, '\0', 8, 1},
        {9600, 'N', 9, 1}, {9600, 'N', 4, 1},  {9600, 'N', 8, 0}, {9600, 'N', 8, 3},
    };
    for (const SerialLineSettings& s : refused) {
        EXPECT_FALSE(platform::LineSettingsValid(s)) << platform::FormatLineSettings(s);
    }
    EXPECT_TRUE(platform::LineSettingsValid({256000, 'M', 5, 2}));
}

// The address text is read once into a rate and table indices; they give
// the typed settings the driver configures the line with. The rate is any
// the driver may take, listed in the window or not.
TEST(SerialAddressText, ReadsOnceIntoTypedSettings) {
    struct Case {
        const char* text;
        std::int32_t port;
        const char* path;
        const char* settings;
    };
    // In "COM4::256000:1校验:7:2:" the empty pieces from the doubled and trailing colons are
    // skipped, COM4 becomes index 3 and 1校验 gives mark parity; a /dev path gives index -1 and is
    // kept as the path.
    const Case cases[] = {
        {"COM1:9600:无校验:8:1", 0, "", "baud=9600 parity=N data=8 stop=1"},
        {"COM4::256000:1校验:7:2:", 3, "", "baud=256000 parity=M data=7 stop=2"},
        {"COM2:1200:0校验:8:2", 1, "", "baud=1200 parity=S data=8 stop=2"},
        {"/dev/ttyUSB0:128000:O:7:1", -1, "/dev/ttyUSB0", "baud=128000 parity=O data=7 stop=1"},
        {"COM3:115200:偶校验:8:1", 2, "", "baud=115200 parity=E data=8 stop=1"},
        {"/dev/ttyUSB0:921600:N:8:1", -1, "/dev/ttyUSB0", "baud=921600 parity=N data=8 stop=1"},
        {"COM1:250000:E:8:1", 0, "", "baud=250000 parity=E data=8 stop=1"},
        {"COM1:4000000:N:8:1", 0, "", "baud=4000000 parity=N data=8 stop=1"},
        {"COM1:300:N:8:1", 0, "", "baud=300 parity=N data=8 stop=1"},
        {"COM1:2147483647:N:8:1", 0, "", "baud=2147483647 parity=N data=8 stop=1"},
    };
    for (const Case& c : cases) {
        const auto address = Comm::serialline::ParseSerialAddress(c.text);
        ASSERT_TRUE(address.has_value()) << c.text;
        EXPECT_EQ(address->portIndex, c.port) << c.text;
        EXPECT_EQ(address->portPath, c.path) << c.text;
        // Parity, data bits and stop bits travel as table indices while the rate travels as a
        // number, so any positive rate up to 2147483647, the largest int32, passes.
        const auto settings = Comm::serialline::LineSettingsAt(address->baudRate, address->parityIndex,
                                                               address->dataBitsIndex, address->stopBitsIndex);
        ASSERT_TRUE(settings.has_value()) << c.text;
        EXPECT_EQ(platform::FormatLineSettings(*settings), c.settings);
        EXPECT_TRUE(platform::LineSettingsValid(*settings)) << c.text;
    }
    // Refused: too few pieces, a device name without /dev, lower-case parity, empty text, and
    // rates that are zero, carry a leading zero or a sign, have a fraction or letters, or exceed
    // 2147483647 by one.
    for (const char* text :
         {"COM1:9600:N:8", "ttyS0:9600:N:8:1", "COM1:9600:n:8:1", "", "COM1:0:N:8:1", "COM1:09600:N:8:1",
          "COM1:-9600:N:8:1", "COM1:+9600:N:8:1", "COM1:9600.0:N:8:1", "COM1:9k6:N:8:1", "COM1:2147483648:N:8:1"}) {
        EXPECT_FALSE(Comm::serialline::ParseSerialAddress(text).has_value()) << text;
    }
    // A rate that is not positive, or indices outside their tables, give no settings.
    EXPECT_FALSE(Comm::serialline::LineSettingsAt(0, 0, 0, 0).has_value());
    EXPECT_FALSE(Comm::serialline::LineSettingsAt(-1, 0, 0, 0).has_value());
    // Parity index 5 is past the five parity entries, data-bits index 2 is past its table, and a
    // negative stop-bits index is refused as well.
    EXPECT_FALSE(Comm::serialline::LineSettingsAt(9600, 5, 0, 0).has_value());
    EXPECT_FALSE(Comm::serialline::LineSettingsAt(9600, 0, 2, 0).has_value());
    EXPECT_FALSE(Comm::serialline::LineSettingsAt(9600, 0, 0, -1).has_value());
}

TEST(LineSettingsText, ComPortsNameTheLegacyDevices) {
    // COM numbers count from 1 and devices from 0, so COM4 maps to /dev/ttyS3; 0 and negative
    // numbers give an empty path.
    EXPECT_EQ(platform::ComPortDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(platform::ComPortDevicePath(4), "/dev/ttyS3");
    EXPECT_EQ(platform::ComPortDevicePath(0), "");
    EXPECT_EQ(platform::ComPortDevicePath(-1), "");
}

// Every flag that raw mode, the settings or flow control own, set at once:
// whatever was there before must not survive into the new settings.
termios2 Dirty() {
    // Every flag word is filled, so a build that only sets bits without clearing the ones it owns
    // fails the checks.
    termios2 t{};
    t.c_iflag = ~0u;
    t.c_oflag = ~0u;
    t.c_lflag = ~0u;
    // CSIZE is cleared before CS5 goes in, so the size field holds 5 bits, a size none of the
    // cases asks for.
    t.c_cflag = (~0u & ~static_cast<tcflag_t>(CSIZE)) | CS5;
    // VMIN 0 and VTIME 5 are the reverse of the 1 and 0 every built image must carry.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 5;
    t.c_ispeed = 1;
    t.c_ospeed = 2;
    return t;
}

TEST(Termios2Image, BuildsEverySettingFromAnyStart) {
    struct Case {
        SerialLineSettings settings;
        tcflag_t size;
        tcflag_t parityBits;  // of PARENB | PARODD | CMSPAR
        bool twoStopBits;
    };
    // Mark parity is PARENB with CMSPAR and PARODD, space is PARENB with CMSPAR alone, and 'N'
    // leaves all three clear.
    const Case cases[] = {
        {{9600, 'N', 8, 1}, CS8, 0, false},
        {{1200, 'O', 7, 1}, CS7, PARENB | PARODD, false},
        {{115200, 'E', 8, 2}, CS8, PARENB, true},
        {{128000, 'S', 8, 1}, CS8, PARENB | CMSPAR, false},
        {{256000, 'M', 7, 2}, CS7, PARENB | CMSPAR | PARODD, true},
    };
    const termios2 zero{};
    for (const Case& c : cases) {
        // Building from both the dirty and the zeroed image shows the result depends only on the
        // settings.
        for (const termios2& start : {Dirty(), zero}) {
            const termios2 t = platform::BuildTermios2(start, c.settings);
            const std::string what = platform::FormatLineSettings(c.settings);
            EXPECT_EQ(t.c_cflag & CSIZE, c.size) << what;
            EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits) << what;
            EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits) << what;
            // BOTHER in the output field, and in the input field shifted down by IBSHIFT, means
            // the rates are taken exactly from c_ospeed and c_ispeed.
            EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER)) << what;
            EXPECT_EQ((t.c_cflag & CIBAUD) >> IBSHIFT, static_cast<tcflag_t>(BOTHER)) << what;
            EXPECT_EQ(t.c_ospeed, static_cast<speed_t>(c.settings.baudRate)) << what;
            EXPECT_EQ(t.c_ispeed, static_cast<speed_t>(c.settings.baudRate)) << what;
            // The receiver is on and modem lines are ignored, with no hardware or software flow
            // control and no input, output or line processing.
            EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL)) << what;
            EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << what;
            EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | INPCK), 0u) << what;
            EXPECT_EQ(t.c_oflag & OPOST, 0u) << what;
            EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << what;
            // VMIN 1 with VTIME 0 makes a read wait for at least one byte with no timer.
            EXPECT_EQ(t.c_cc[VMIN], 1) << what;
            EXPECT_EQ(t.c_cc[VTIME], 0) << what;
        }
    }
}

// Built on a mark image, even parity must clear CMSPAR and PARODD, not only keep PARENB.
TEST(Termios2Image, MarkThenEvenLeavesNoStickParity) {
    const termios2 mark = platform::BuildTermios2(termios2{}, {9600, 'M', 8, 1});
    ASSERT_EQ(mark.c_cflag & CMSPAR, static_cast<tcflag_t>(CMSPAR));
    const termios2 even = platform::BuildTermios2(mark, {9600, 'E', 8, 1});
    EXPECT_EQ(even.c_cflag & (PARENB | PARODD | CMSPAR), static_cast<tcflag_t>(PARENB));
}

}  // namespace
