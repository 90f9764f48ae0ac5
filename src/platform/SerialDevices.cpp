/*
 * Lists the serial device nodes the kernel reports in sysfs. The entries of `sysClassTty` are
 * filtered by IsSerialEntry, mapped to node paths under `devDir`, kept only when that node exists,
 * and sorted with NaturalLess. An error while iterating ends the listing with what was found so
 * far.
 */
#include "platform/SerialDevices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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
    // Text that does not start with a number fails here and drops the entry.
    return !in.fail();
}

bool IsSerialEntry(const fs::path& entry) {
    std::error_code ec;
    if (!fs::exists(entry / "device", ec)) return false;
    const fs::path typeAttribute = entry / "type";
    // The is_symlink test catches a dangling type link: exists is false for it, and reading it
    // then fails, so the entry is dropped. An entry with no type attribute at all still counts.
    if (fs::exists(typeAttribute, ec) || fs::is_symlink(typeAttribute, ec)) {
        long type = 0;
        if (!ReadPortType(typeAttribute, type) || type == 0) return false;
    }
    return true;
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
            // For "ttyS2" against "ttyS10" the runs are "2" and "10"; the shorter run is the
            // smaller number, so the result is true.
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
    // When one string is a prefix of the other, the one with less left over is smaller.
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
        // The kernel writes '/' in a device name as '!' in sysfs.
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '!', '/');
        const fs::path node = fs::path(devDir) / relative;
        std::error_code nodeEc;
        if (!fs::exists(node, nodeEc)) continue;
        devices.push_back(node.string());
    }
    std::sort(devices.begin(), devices.end(),
              [](const std::string& x, const std::string& y) { return NaturalLess(x, y); });
    return devices;
}

}  // namespace platform
