#pragma once

// A throw-away stand-in for the parts of sysfs and /dev that the port list
// reads: tty class entries, USB devices behind them, device nodes, by-id
// links and the kernel's console file.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial/SerialDevices.h"

namespace testsupport {

class TtyTree {
public:
    TtyTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovelin-tty-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) root = pattern;
        for (const auto& dir : {Sys(), Dev(), root / "devices"}) std::filesystem::create_directories(dir);
    }
    ~TtyTree() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TtyTree(const TtyTree&) = delete;
    TtyTree& operator=(const TtyTree&) = delete;

    std::filesystem::path Sys() const { return root / "class-tty"; }
    std::filesystem::path Dev() const { return root / "dev"; }
    std::filesystem::path ById() const { return root / "dev" / "serial" / "by-id"; }
    std::string Node(const std::string& relative) const { return (Dev() / relative).string(); }

    platform::SerialPortRoots Roots() const {
        return {Sys().string(), Dev().string(), ById().string(), (root / "console-active").string()};
    }

    // A tty class entry with a device behind it, its node under dev (a plain
    // file, or a link to `nodeTarget`, a real terminal), and for a USB device
    // the attributes of the USB device two levels above the tty.
    void AddPort(const std::string& name, const std::string& nodeTarget = {}, const std::string& manufacturer = {},
                 const std::string& product = {}, const std::string& serial = {}) {
        namespace fs = std::filesystem;
        const fs::path usb = root / "devices" / ("usb-" + name);
        const fs::path device = usb / "1-1:1.0" / name;
        fs::create_directories(device);
        if (!manufacturer.empty() || !product.empty()) {
            std::ofstream(usb / "idVendor") << "0403\n";
            std::ofstream(usb / "idProduct") << "6001\n";
            if (!manufacturer.empty()) std::ofstream(usb / "manufacturer") << manufacturer << "\n";
            if (!product.empty()) std::ofstream(usb / "product") << product << "\n";
            if (!serial.empty()) std::ofstream(usb / "serial") << serial << "\n";
        }
        fs::create_directories(Sys() / name);
        fs::create_directory_symlink(device, Sys() / name / "device");
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '!', '/');
        if (nodeTarget.empty()) {
            std::ofstream(Dev() / relative) << "";
        } else {
            fs::create_symlink(nodeTarget, Dev() / relative);
        }
    }
    void RemovePort(const std::string& name) {
        std::error_code ec;
        std::filesystem::remove_all(Sys() / name, ec);
        std::filesystem::remove(Dev() / name, ec);
    }
    void AddById(const std::string& link, const std::string& node) {
        std::filesystem::create_directories(ById());
        std::filesystem::create_symlink(Dev() / node, ById() / link);
    }
    void SetConsole(const std::string& names) { std::ofstream(root / "console-active") << names << "\n"; }

    std::filesystem::path root;
};

}  // namespace testsupport
