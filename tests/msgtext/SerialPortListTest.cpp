/*
 * Tests the serial port listing against a fake tty class tree and device directory built in a
 * temporary folder, then against this machine's real tree, and tests the natural order the list is
 * sorted in. Each fixture test builds entries with AddEntry, calls ListSerialPorts through List
 * with the fake roots, and compares full node paths.
 */
#include "msgtext/Utilities.h"
#include "platform/serial/SerialDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace msgtext {
namespace {

namespace fs = std::filesystem;

// A throw-away copy of the parts of /sys/class/tty and /dev the listing reads.
class FakeTtyTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the unique directory name is read back
        // from pattern.
        std::string pattern = (fs::temp_directory_path() / "ovelin-tty-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(Sys());
        fs::create_directories(Dev());
        // Target of every device link AddEntry makes; an entry linked here counts as having a
        // device.
        fs::create_directories(root / "devices" / "hw");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path Sys() const { return root / "class-tty"; }
    fs::path Dev() const { return root / "dev"; }

    // An entry of the tty class; `type` empty means no type attribute.
    void AddEntry(const std::string& name, bool withDevice, const std::string& type, bool withNode = true) {
        const fs::path entry = Sys() / name;
        fs::create_directories(entry);
        if (withDevice) fs::create_directory_symlink(root / "devices" / "hw", entry / "device");
        if (!type.empty()) std::ofstream(entry / "type") << type << "\n";
        if (withNode) {
            std::string relative = name;
            // A '!' in a class entry name stands for '/' in the node path, so serial!port0 gets
            // the node dev/serial/port0.
            std::replace(relative.begin(), relative.end(), '!', '/');
            fs::create_directories((Dev() / relative).parent_path());
            std::ofstream(Dev() / relative) << "";
        }
    }

    std::vector<std::string> List() const {
        // Seeded with an entry, so each test also checks that ListSerialPorts replaces its output
        // rather than appending to it.
        std::vector<std::string> ports{"stale"};
        ListSerialPorts(ports, Sys().string(), Dev().string());
        return ports;
    }

    std::string Node(const std::string& relative) const { return (Dev() / relative).string(); }

    fs::path root;
};

TEST_F(FakeTtyTree, ListsRealSerialDevicesInNaturalOrder) {
    // Entries of type 4 or 83, and entries with no type file, are kept. Entries are dropped for
    // type 0, an unreadable type, no device link, no node, or a device link that leads nowhere.
    AddEntry("ttyS10", true, "4");
    AddEntry("ttyS2", true, "4");
    AddEntry("ttyS0", true, "4");
    AddEntry("ttyS1", true, "0");        // 8250 slot without a UART
    AddEntry("ttyS3", true, "garbled");  // unreadable type: not trusted
    AddEntry("ttyUSB0", true, "");       // USB serial: no type attribute
    AddEntry("ttyACM1", true, "");
    AddEntry("ttyAMA0", true, "83");
    AddEntry("tty0", false, "");  // virtual console
    AddEntry("ptmx", false, "");
    AddEntry("ttyUSB3", true, "", false);  // no node under /dev
    AddEntry("serial!port0", true, "");    // '!' stands for '/'

    // A device link that leads nowhere is no device.
    fs::create_directories(Sys() / "ttyUSB9");
    fs::create_directory_symlink(root / "gone", Sys() / "ttyUSB9" / "device");
    std::ofstream(Dev() / "ttyUSB9") << "";

    // Sorted naturally on the whole path: serial/port0 comes first because s precedes t, and ttyS2
    // precedes ttyS10.
    const std::vector<std::string> expected = {
        Node("serial/port0"), Node("ttyACM1"), Node("ttyAMA0"), Node("ttyS0"),
        Node("ttyS2"),        Node("ttyS10"),  Node("ttyUSB0"),
    };
    EXPECT_EQ(List(), expected);
}

TEST_F(FakeTtyTree, MissingOrEmptyClassGivesEmptyList) {
    EXPECT_TRUE(List().empty());
    std::vector<std::string> ports{"stale"};
    // A class directory that does not exist also empties the output, the stale entry included.
    ListSerialPorts(ports, (root / "no-such-dir").string(), Dev().string());
    EXPECT_TRUE(ports.empty());
}

TEST(SerialPortList, ThisMachineListsExistingNodes) {
    std::vector<std::string> ports{"stale"};
    ListSerialPorts(ports);
    for (const std::string& port : ports) {
        // rfind at position 0 checks that the path starts with /dev/.
        EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
        EXPECT_TRUE(fs::exists(port)) << port;
    }
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), platform::NaturalLess));
}

TEST(NaturalLess, Table) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Digit runs compare by value, so 2 precedes 10. When the values are equal, the run with
    // leading zeros sorts after. The 20- and 21-digit runs are too large for 64 bits and still
    // compare by value.
    const Case cases[] = {
        {"ttyS2", "ttyS10", true},
        {"ttyS10", "ttyS2", false},
        {"ttyS2", "ttyS2", false},
        {"ttyS", "ttyS0", true},
        {"ttyACM0", "ttyS0", true},
        {"ttyS9", "ttyUSB0", true},
        {"ttyS02", "ttyS2", false},
        {"ttyS2", "ttyS02", true},
        {"ttyS02", "ttyS3", true},
        {"a10b2", "a10b10", true},
        {"a99999999999999999999", "a100000000000000000000", true},
        {"", "a", true},
        {"a", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

}  // namespace
}  // namespace msgtext
