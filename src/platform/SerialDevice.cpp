/*
 * Opens serial devices for exclusive use, explains why an open failed, and reads and writes line
 * settings as text such as "baud=9600 parity=N data=8 stop=1". OpenSerialDevice checks before
 * opening that the path is a character device whose device number is in a range listed in
 * /proc/tty/drivers, then opens it and takes an flock and TIOCEXCL; CloseSerialDevice undoes both.
 * Each refusal goes through Refuse, which maps errno to a SerialOpenError. When the device is
 * busy, FindDeviceHolder looks for the other process, first in /proc/locks and then through every
 * /proc/<pid>/fd.
 */
#include "platform/SerialDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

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
    // A key that does not match leaves `text` untouched; once the key matches, a bad number still
    // returns false, but the key is already consumed, so callers must give up on false.
    if (text.substr(0, key.size()) != key) return false;
    text.remove_prefix(key.size());
    const char* end = text.data() + text.size();
    auto [next, ec] = std::from_chars(text.data(), end, value);
    // from_chars accepts a leading '-' and fails on overflow, so "baud=-5" parses here and only
    // LineSettingsValid rejects it.
    if (ec != std::errc() || next == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    // Only one blank is skipped, so "baud=9600  parity=N" fails at the next key.
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return true;
}

}  // namespace

bool ParseLineSettings(std::string_view text, SerialLineSettings& out) {
    SerialLineSettings parsed;
    if (!TakeNumber(text, "baud=", parsed.baudRate)) return false;
    constexpr std::string_view parityKey = "parity=";
    // Parity is a single character of any kind here, e.g. "parity=E data=7" gives 'E' and leaves
    // "data=7"; its value is checked at the end.
    if (text.substr(0, parityKey.size()) != parityKey || text.size() < parityKey.size() + 1) return false;
    parsed.parity = text[parityKey.size()];
    text.remove_prefix(parityKey.size() + 1);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!TakeNumber(text, "data=", parsed.dataBits)) return false;
    if (!TakeNumber(text, "stop=", parsed.stopBits)) return false;
    // After "stop=1" the one trailing blank has already been skipped, so "stop=1 " is accepted but
    // "stop=1 x" is not; `out` changes only on success.
    if (!text.empty() || !LineSettingsValid(parsed)) return false;
    out = parsed;
    return true;
}

bool LineSettingsValid(const SerialLineSettings& settings) {
    // Parity must be one of N, O, E, S or M, data bits 5 to 8, and stop bits 1 or 2.
    return settings.baudRate > 0 && settings.parity != '\0' &&
        std::string_view("NOESM").find(settings.parity) != std::string_view::npos && settings.dataBits >= 5 &&
        settings.dataBits <= 8 && (settings.stopBits == 1 || settings.stopBits == 2);
}

std::string ComPortDevicePath(int portNumber) {
    // Port numbers start at 1: port 1 gives /dev/ttyS0 and port 3 gives /dev/ttyS2. Zero or a
    // negative number gives an empty path, which OpenSerialDevice refuses as ENOENT.
    if (portNumber < 1) return {};
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

namespace {

bool TakeUnsigned(std::string_view text, unsigned& value) {
    const char* end = text.data() + text.size();
    auto [next, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be digits: "" and "64-" both fail.
    return ec == std::errc() && next == end && !text.empty();
}

// The last three fields of a table line: major, minor range, type.
bool LineCovers(std::string_view line, unsigned major, unsigned minor) {
    // Fields are taken from the right, so the name columns in front need no parsing. For "serial
    // /dev/ttyS 4 64-111 serial" this gives major 4, range 64-111 and type serial, which covers
    // major 4, minor 65. A line with fewer than three fields covers nothing.
    std::string_view fields[3];
    int found = 0;
    while (found < 3) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty()) return false;
        const std::size_t blank = line.find_last_of(" \t");
        const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
        fields[2 - found++] = line.substr(start);
        line.remove_suffix(line.size() - start);
    }
    unsigned lineMajor = 0, first = 0, last = 0;
    if (!TakeUnsigned(fields[0], lineMajor) || lineMajor != major) return false;
    const std::string_view range = fields[1];
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) {
        if (!TakeUnsigned(range, first)) return false;
        last = first;
    } else if (!TakeUnsigned(range.substr(0, dash), first) || !TakeUnsigned(range.substr(dash + 1), last)) {
        return false;
    }
    return first <= minor && minor <= last;
}

SerialOpenError ReasonOf(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV: return SerialOpenError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS: return SerialOpenError::NoPermission;
        case EBUSY:
        // flock with LOCK_NB fails with EWOULDBLOCK when another process holds the lock, so that
        // also counts as Busy.
        case EWOULDBLOCK: return SerialOpenError::Busy;
        case ENOTTY: return SerialOpenError::NotSerialDevice;
        default: return SerialOpenError::Other;
    }
}

// Always returns -1, so callers can return its result directly. It closes `fd` when one is given.
// Only a Busy failure that comes with a path searches for the holder.
int Refuse(SerialOpenFailure& failure, int err, int fd = -1, const std::string& path = {}) {
    if (fd >= 0) ::close(fd);
    failure.reason = ReasonOf(err);
    failure.sysErr = err;
    if (failure.reason == SerialOpenError::Busy && !path.empty()) {
        if (const std::optional<DeviceHolder> holder = FindDeviceHolder(path)) {
            failure.holderPid = holder->pid;
            failure.holderName = holder->name;
        }
    }
    return -1;
}

// A file of the system's (/proc) whole; nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    // The file is read until read returns 0, not by its reported size. EINTR retries the read.
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A read error part way through discards the text read so far.
    if (n < 0) return std::nullopt;
    return text;
}

std::string CommandName(int pid) {
    std::string name = ReadSmallFile("/proc/" + std::to_string(pid) + "/comm").value_or("");
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    return name;
}

// A /proc/locks line: "1: FLOCK  ADVISORY  WRITE 18983 00:1a:11 0 EOF";
// the pid of a lock on the file whose st_dev and st_ino are given, or 0.
int LockHolder(std::string_view locks, dev_t fileDev, ino_t fileIno) {
    while (!locks.empty()) {
        const std::size_t end = locks.find('\n');
        const std::string line(locks.substr(0, end));
        locks.remove_prefix(end == std::string_view::npos ? locks.size() : end + 1);
        // For "1: FLOCK ADVISORY WRITE 18983 00:1a:11 0 EOF", the pattern skips the index and two
        // words, reads pid 18983, major 0x00, minor 0x1a and inode 11. Lines that yield fewer than
        // five fields are skipped, and a pid that is not positive is never returned.
        if (line.find("->") != std::string::npos) continue;  // a waiter, not the holder
        int pid = 0;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long long ino = 0;
        char kind[16] = {};
        if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &devMajor, &devMinor, &ino) != 5) {
            continue;
        }
        if (::makedev(devMajor, devMinor) == fileDev && ino == fileIno && pid > 0) return pid;
    }
    return 0;
}

}  // namespace

// The flock that OpenSerialDevice takes shows up in /proc/locks, so that is tried first. Otherwise
// every process's open descriptors are compared by the device number they refer to, which also
// finds a process that opened the device without a lock or through another node. The caller's own
// pid is skipped both times, and the first match ends the search.
std::optional<DeviceHolder> FindDeviceHolder(const std::string& path) {
    struct stat target { };
    if (::stat(path.c_str(), &target) != 0) return std::nullopt;
    const int self = static_cast<int>(::getpid());
    if (const int pid = LockHolder(ReadSmallFile("/proc/locks").value_or(""), target.st_dev, target.st_ino);
        pid > 0 && pid != self) {
        return DeviceHolder{pid, CommandName(pid)};
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return std::nullopt;
    std::optional<DeviceHolder> found;
    while (!found) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) break;
        int pid = 0;
        const std::string_view name(entry->d_name);
        auto [next, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Entries of /proc whose names are not all digits are not processes and are skipped.
        if (ec != std::errc() || next != name.data() + name.size() || pid == self) continue;
        const std::string fdDir = "/proc/" + std::string(name) + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (fds == nullptr) continue;  // gone, or not ours to see
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            struct stat info { };
            // stat follows the fd link to the opened file itself.
            if (::stat((fdDir + "/" + fd->d_name).c_str(), &info) != 0) continue;
            if (S_ISCHR(info.st_mode) && S_ISCHR(target.st_mode) && info.st_rdev == target.st_rdev) {
                found = DeviceHolder{pid, CommandName(pid)};
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

bool IsTerminalDeviceNumber(unsigned major, unsigned minor, std::string_view driversTable) {
    while (!driversTable.empty()) {
        const std::size_t end = driversTable.find('\n');
        if (LineCovers(driversTable.substr(0, end), major, minor)) return true;
        if (end == std::string_view::npos) break;
        driversTable.remove_prefix(end + 1);
    }
    return false;
}

int OpenSerialDevice(const std::string& path, SerialOpenFailure& failure) {
    // The failure is cleared first, so a successful open leaves sysErr at 0.
    failure = {};
    if (path.empty()) return Refuse(failure, ENOENT);
    // Look before opening: opening a device may already act on it.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) return Refuse(failure, errno);
    if (!S_ISCHR(info.st_mode)) return Refuse(failure, ENOTTY);
    // If the drivers table cannot be read, this check is skipped, and the isatty test after the
    // open decides instead.
    if (const std::optional<std::string> drivers = ReadSmallFile("/proc/tty/drivers")) {
        if (!IsTerminalDeviceNumber(::major(info.st_rdev), ::minor(info.st_rdev), *drivers)) {
            return Refuse(failure, ENOTTY);
        }
    }
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY keeps the device from
    // becoming the caller's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Refuse(failure, errno, -1, path);
    if (!::isatty(fd)) return Refuse(failure, ENOTTY, fd);
    // The lock keeps out every other user of it, root included; TIOCEXCL
    // keeps out other openers that are not privileged.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Refuse(failure, errno, fd, path);
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

// Gives only the errno, which is 0 on success.
int OpenSerialDevice(const std::string& path, int& err) {
    SerialOpenFailure failure;
    const int fd = OpenSerialDevice(path, failure);
    err = failure.sysErr;
    return fd;
}

std::optional<PathIdentity> IdentifyPath(const std::string& path) {
    struct stat info { };
    // lstat, so a symbolic link is identified by its own device and inode, not by its target's.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return PathIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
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

// Discards both queues. Returns 0 on success or the errno.
int PurgeSerialDevice(int fd) { return ::tcflush(fd, TCIOFLUSH) == 0 ? 0 : errno; }

// Returns the bytes in the input queue, or -1 with `err` set when the ioctl fails.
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
