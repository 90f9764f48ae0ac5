#include "platform/serial/SerialDevices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The serial-core port type; false when the attribute is missing or unreadable.
bool ReadPortType(const fs::path& attribute, long& type) {
    std::ifstream in(attribute);
    if (!in) return false;
    in >> type;
    return !in.fail();
}

bool IsSerialEntry(const fs::path& entry) {
    std::error_code ec;
    if (!fs::exists(entry / "device", ec)) return false;
    const fs::path typeAttribute = entry / "type";
    if (fs::exists(typeAttribute, ec) || fs::is_symlink(typeAttribute, ec)) {
        long type = 0;
        if (!ReadPortType(typeAttribute, type) || type == 0) return false;
    }
    return true;
}

// The /dev path of a tty class entry: the kernel writes '/' in a device
// name as '!' in sysfs.
fs::path NodeOf(const std::string& devDir, std::string name) {
    std::replace(name.begin(), name.end(), '!', '/');
    return fs::path(devDir) / name;
}

// A sysfs attribute's text without its line end; empty when unreadable.
std::string ReadAttribute(const fs::path& attribute) {
    std::ifstream in(attribute);
    std::string text;
    if (!in || !std::getline(in, text)) return {};
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.pop_back();
    return text;
}

// What a USB device says of itself: "FTDI FT232R USB UART (A50285BI)".
// The tty's device is an interface of the USB device (or a port below
// one); the USB device is the nearest ancestor that has an idVendor.
std::string DescribeDevice(const fs::path& entry) {
    std::error_code ec;
    fs::path dir = fs::canonical(entry / "device", ec);
    if (ec) return {};
    for (int depth = 0; depth < 8 && dir.has_relative_path(); ++depth, dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec)) continue;
        const std::string manufacturer = ReadAttribute(dir / "manufacturer");
        const std::string product = ReadAttribute(dir / "product");
        const std::string serial = ReadAttribute(dir / "serial");
        std::string text = manufacturer;
        if (!product.empty()) text += (text.empty() ? "" : " ") + product;
        if (text.empty()) text = "USB " + ReadAttribute(dir / "idVendor") + ":" + ReadAttribute(dir / "idProduct");
        if (!serial.empty()) text += " (" + serial + ")";
        return text;
    }
    return {};
}

std::set<std::string> ActiveConsoles(const std::string& consoleActive) {
    std::ifstream in(consoleActive);
    std::set<std::string> names;
    std::string name;
    while (in >> name) names.insert(name);
    return names;
}

// Same device: the same file once links are followed, or the same
// character device under another name.
bool SameDevice(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
        sa.st_rdev == sb.st_rdev;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && IsDigit(a[ie])) ++ie;
            while (je < b.size() && IsDigit(b[je])) ++je;
            // Compare the values without converting: drop leading zeros,
            // then the longer run is larger, then digit by digit.
            std::size_t is = i;
            std::size_t js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            const std::string_view da = a.substr(is, ie - is);
            const std::string_view db = b.substr(js, je - js);
            if (da.size() != db.size()) return da.size() < db.size();
            if (da != db) return da < db;
            // Same value: fewer leading zeros first, so the order stays strict.
            if (ie - i != je - j) return ie - i < je - j;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::vector<std::string> ListSerialDevices(const std::string& sysClassTty, const std::string& devDir) {
    std::vector<std::string> devices;
    std::error_code ec;
    fs::directory_iterator it(sysClassTty, ec);
    if (ec) return devices;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!IsSerialEntry(it->path())) continue;
        const fs::path node = NodeOf(devDir, name);
        std::error_code nodeEc;
        if (!fs::exists(node, nodeEc)) continue;
        devices.push_back(node.string());
    }
    std::sort(devices.begin(), devices.end(),
              [](const std::string& x, const std::string& y) { return NaturalLess(x, y); });
    return devices;
}

std::vector<SerialPortEntry> DescribeSerialPorts(const SerialPortRoots& roots) {
    const std::set<std::string> consoles = ActiveConsoles(roots.consoleActive);
    std::vector<std::pair<fs::path, std::string>> links;  // by-id link, its target
    std::error_code ec;
    for (fs::directory_iterator it(roots.byIdDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code linkEc;
        const fs::path target = fs::canonical(it->path(), linkEc);
        if (!linkEc) links.emplace_back(it->path(), target.string());
    }
    std::sort(links.begin(), links.end(),
              [](const auto& x, const auto& y) { return NaturalLess(x.first.string(), y.first.string()); });

    std::vector<SerialPortEntry> ports;
    std::vector<SerialPortEntry> consolePorts;
    for (const std::string& device : ListSerialDevices(roots.sysClassTty, roots.devDir)) {
        // Back from the /dev path to the class entry it came from.
        std::string name = fs::path(device).lexically_relative(roots.devDir).string();
        std::replace(name.begin(), name.end(), '/', '!');
        const bool console = consoles.count(name) != 0;
        std::vector<SerialPortEntry>& list = console ? consolePorts : ports;
        list.push_back({device, DescribeDevice(fs::path(roots.sysClassTty) / name), {}, console});
        std::error_code deviceEc;
        const std::string target = fs::canonical(device, deviceEc).string();
        if (deviceEc) continue;
        for (const auto& [link, linkTarget] : links) {
            if (linkTarget == target) list.push_back({link.string(), {}, device, console});
        }
    }
    ports.insert(ports.end(), consolePorts.begin(), consolePorts.end());
    return ports;
}

bool IsConsoleDevice(const std::string& path, const SerialPortRoots& roots) {
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) return false;
    if (S_ISCHR(info.st_mode) && ::major(info.st_rdev) == 5 && ::minor(info.st_rdev) == 1) return true;
    for (const std::string& name : ActiveConsoles(roots.consoleActive)) {
        if (SameDevice(path, NodeOf(roots.devDir, name))) return true;
    }
    return false;
}

}  // namespace platform
