#include "app/PortPicker.h"

#include <string_view>
#include <utility>
#include <vector>

#include "msgtext/Wording.h"
#include "platform/serial/DeviceWatch.h"
#include "platform/serial/SerialDevice.h"

namespace app {

namespace {

constexpr char kConsoleMark[] = "(系统控制台)";
constexpr char kConsoleQuestion[] = "%1 是系统控制台：内核在这条线上输出消息，也可能有登录程序在读它。仍要打开吗？";
constexpr char kConsoleCaption[] = "提示";

}  // namespace

PortPicker::PortPicker(IDialogHost& dialogHost, platform::SerialPortRoots portRoots)
    : host(dialogHost), roots(std::move(portRoots)) { }

PortPicker::~PortPicker() = default;

void PortPicker::Start() {
    Fill(true);
    watch = std::make_unique<platform::DeviceWatch>(
        std::vector<std::string>{roots.byIdDir, roots.devDir, roots.sysClassTty}, [this] { Refresh(); });
}

void PortPicker::Fill(bool initial) {
    std::vector<ComboItem> items;
    int firstPort = -1;
    for (const platform::SerialPortEntry& port : platform::DescribeSerialPorts(roots)) {
        std::string label = port.path;
        if (!port.description.empty()) label += "  " + port.description;
        if (!port.linkTo.empty()) label += "  → " + port.linkTo;
        if (port.console) label += "  " + msgtext::Tr(kConsoleMark);
        // The console is never the port chosen for the user.
        if (firstPort < 0 && !port.console) firstPort = static_cast<int>(items.size());
        items.push_back({port.path, std::move(label)});
    }
    const bool empty = host.GetControlText(ctl::PortBox).empty();
    host.ComboSetItems(ctl::PortBox, items);
    // Only a box with nothing in it takes a port; what is there stays.
    if ((initial || empty) && firstPort >= 0) host.ComboSelect(ctl::PortBox, firstPort);
}

std::string PortPicker::Device() const {
    const std::string port = host.GetControlText(ctl::PortBox);
    if (!port.empty() && port.front() == '/') return port;
    static constexpr std::string_view kCom = "COM";
    if (port.size() > kCom.size() && port.compare(0, kCom.size(), kCom) == 0) {
        int number = 0;
        for (std::size_t i = kCom.size(); i < port.size() && number < 1000; ++i) {
            if (port[i] < '0' || port[i] > '9') return {};
            number = number * 10 + (port[i] - '0');
        }
        return platform::ComPortDevicePath(number);
    }
    return {};
}

// Opening the console's line puts the program between the kernel and
// whoever logs in there: only on the user's word, asked once per device.
bool PortPicker::ConfirmConsole(const std::string& device) {
    if (device.empty() || device == consoleConfirmed || !platform::IsConsoleDevice(device, roots)) return true;
    if (!host.AskYesNo(msgtext::Tr(kConsoleQuestion, {device}), msgtext::Tr(kConsoleCaption))) return false;
    consoleConfirmed = device;
    return true;
}

}  // namespace app
