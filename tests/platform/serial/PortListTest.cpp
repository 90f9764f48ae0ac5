// The port list with what each device is, and the watch that follows it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/serial/DeviceWatch.h"
#include "platform/serial/SerialDevices.h"
#include "support/QtApp.h"
#include "support/TtyTree.h"

namespace platform {
// Lets gtest print entries in failure messages; it must stay in namespace platform so
// argument-dependent lookup finds it.
void PrintTo(const SerialPortEntry& e, std::ostream* os) {
    *os << "{" << e.path << " | " << e.description << " | " << e.linkTo << " | " << e.console << "}";
}
}  // namespace platform

namespace {

using platform::SerialPortEntry;
using testsupport::TtyTree;

TEST(PortList, NamesUsbDevicesListsTheirLinksAndPutsTheConsoleLast) {
    TtyTree tree;
    tree.AddPort("ttyS0");
    tree.AddPort("ttyS1");
    tree.AddPort("ttyUSB0", {}, "FTDI", "FT232R USB UART", "A50285BI");
    tree.AddPort("ttyACM0", {}, "", "Pico", "");  // no manufacturer, no serial number
    tree.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    tree.AddById("usb-stale-link", "ttyUSB7");  // leads nowhere: not listed
    tree.SetConsole("tty0 ttyS0");

    // Plain nodes come first, by name, then by-id links with linkTo naming their node, then the
    // console port. The USB description is manufacturer and product with the serial number in
    // parentheses; with neither manufacturer nor serial number only the product is left. The stale
    // link and tty0 have no node, so neither is listed.
    const std::vector<SerialPortEntry> expected = {
        {tree.Node("ttyACM0"), "Pico", "", false},
        {tree.Node("ttyS1"), "", "", false},
        {tree.Node("ttyUSB0"), "FTDI FT232R USB UART (A50285BI)", "", false},
        {(tree.ById() / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string(), "", tree.Node("ttyUSB0"), false},
        {tree.Node("ttyS0"), "", "", true},
    };
    EXPECT_EQ(platform::DescribeSerialPorts(tree.Roots()), expected);

    // ttyS0 is named in the console file and ttyS1 is not; a path with no port is no console
    // either.
    EXPECT_TRUE(platform::IsConsoleDevice(tree.Node("ttyS0"), tree.Roots()));
    EXPECT_FALSE(platform::IsConsoleDevice(tree.Node("ttyS1"), tree.Roots()));
    EXPECT_FALSE(platform::IsConsoleDevice(tree.Node("nothing"), tree.Roots()));
}

TEST(PortList, ATreeWithoutConsoleFileOrLinksStillLists) {
    TtyTree tree;
    // With no console file and no by-id directory the port is still listed, and its description is
    // just the manufacturer.
    tree.AddPort("ttyUSB0", {}, "FTDI", "", "");
    const std::vector<SerialPortEntry> expected = {{tree.Node("ttyUSB0"), "FTDI", "", false}};
    EXPECT_EQ(platform::DescribeSerialPorts(tree.Roots()), expected);
}

TEST(PortList, KernelEventsOfTheTtyClassCount) {
    const auto message = [](std::initializer_list<const char*> fields) {
        std::string text;
        // Each field is copied with its terminating zero, giving the zero-separated layout of a
        // kernel uevent.
        for (const char* field : fields) text.append(field, std::strlen(field) + 1);
        return text;
    };
    // Only add and remove with exactly SUBSYSTEM=tty count. The hand-built case is 6 + 1 + 10 + 1
    // + 13 = 31 bytes, so its last field runs to the end of the buffer with no zero.
    const struct {
        std::string text;
        bool counts;
    } cases[] = {
        {message({"add@/devices/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0", "ACTION=add", "SUBSYSTEM=tty"}), true},
        {message({"remove@/devices/x/tty/ttyACM0", "ACTION=remove", "DEVNAME=ttyACM0", "SUBSYSTEM=tty"}), true},
        {message({"change@/devices/x/tty/ttyS0", "ACTION=change", "SUBSYSTEM=tty"}), false},
        {message({"add@/devices/usb1/1-1", "ACTION=add", "SUBSYSTEM=usb"}), false},
        {message({"add@/devices/x", "ACTION=add", "SUBSYSTEM=ttyx"}), false},
        {std::string("add@/x\0ACTION=add\0SUBSYSTEM=tty", 31), true},  // last field without its zero
        {std::string(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsTtyAddOrRemove(c.text.data(), c.text.size()), c.counts);
}

TEST(DeviceWatch, SeesEntriesComeAndGoAndADirectoryThatAppearsLater) {
    testsupport::QtApp();
    TtyTree tree;
    int calls = 0;
    // by-id does not exist yet: its ancestor stands in.
    platform::DeviceWatch watch({tree.ById().string(), tree.Sys().string()}, [&] { ++calls; });

    // Each step must wake the watch within 5000 ms; calls goes back to 0 before the next step so
    // that it sees only that step's events.
    tree.AddPort("ttyUSB0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    calls = 0;
    tree.AddById("usb-x", "ttyUSB0");  // makes serial/ and by-id/, then the link
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    calls = 0;
    std::filesystem::remove(tree.ById() / "usb-x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));

    // Nothing happens: nothing is called.
    calls = 0;
    // The event loop keeps running for 200 ms, so a stray notification would raise calls.
    QTest::qWait(200);
    EXPECT_EQ(calls, 0);
}

TEST(DeviceWatch, MayBeDestroyedFromItsOwnCall) {
    testsupport::QtApp();
    TtyTree tree;
    bool called = false;
    std::unique_ptr<platform::DeviceWatch> watch;
    // The callback resets the unique_ptr it captured by reference, destroying the watch during its
    // own call.
    watch = std::make_unique<platform::DeviceWatch>(std::vector<std::string>{tree.Sys().string()}, [&] {
        called = true;
        watch.reset();
    });
    tree.AddPort("ttyUSB0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000));
    EXPECT_EQ(watch, nullptr);
    QTest::qWait(20);  // the event loop finishes what the call left
}

}  // namespace
