#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace platform {

std::string FormatLineSettings(const SerialLineSettings& settings) {
    char text[96];
    std::snprintf(text, sizeof text, "baud=%d parity=%c data=%d stop=%d", settings.baudRate, settings.parity,
                  settings.dataBits, settings.stopBits);
    return text;
}

namespace {

// Reads "<key>=<decimal>" at the front of `text`, then skips one blank.
bool TakeNumber(std::string_view& text, std::string_view key, int& value) {
    if (text.substr(0, key.size()) != key) return false;
    text.remove_prefix(key.size());
    const char* end = text.data() + text.size();
    auto [next, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || next == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return true;
}

}  // namespace

bool ParseLineSettings(std::string_view text, SerialLineSettings& out) {
    SerialLineSettings parsed;
    if (!TakeNumber(text, "baud=", parsed.baudRate)) return false;
    constexpr std::string_view parityKey = "parity=";
    if (text.substr(0, parityKey.size()) != parityKey || text.size() < parityKey.size() + 1) return false;
    parsed.parity = text[parityKey.size()];
    text.remove_prefix(parityKey.size() + 1);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!TakeNumber(text, "data=", parsed.dataBits)) return false;
    if (!TakeNumber(text, "stop=", parsed.stopBits)) return false;
    if (!text.empty() || !LineSettingsValid(parsed)) return false;
    out = parsed;
    return true;
}

bool LineSettingsValid(const SerialLineSettings& settings) {
    return settings.baudRate > 0 && settings.parity != '\0' &&
        std::string_view("NOESM").find(settings.parity) != std::string_view::npos && settings.dataBits >= 5 &&
        settings.dataBits <= 8 && (settings.stopBits == 1 || settings.stopBits == 2);
}

std::string ComPortDevicePath(int portNumber) {
    if (portNumber < 1) return {};
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

int OpenSerialDevice(const std::string& path, int& err) {
    err = 0;
    if (path.empty()) {
        err = ENOENT;
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (!::isatty(fd)) {
        err = ENOTTY;
        ::close(fd);
        return -1;
    }
    // The lock keeps out every other user of it, root included; TIOCEXCL
    // keeps out other openers that are not privileged.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = errno;
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

void CloseSerialDevice(int fd) {
    if (fd < 0) return;
    // A UART's close waits until the output still queued in the driver has
    // left at the line rate (up to 30 s by default): at 1200 baud a 1 KB frame
    // would hold the window thread for seconds in Stop or Start. What is not
    // on the line yet is dropped, as a stopped port should.
    ::tcflush(fd, TCOFLUSH);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);  // also releases the lock
}

int PurgeSerialDevice(int fd) { return ::tcflush(fd, TCIOFLUSH) == 0 ? 0 : errno; }

int SerialBytesWaiting(int fd, int& err) {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0) {
        err = errno;
        return -1;
    }
    err = 0;
    return count;
}

}  // namespace platform
