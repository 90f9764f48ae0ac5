#include "platform/serial/SerialDevice.h"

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
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/io/ErrnoMeaning.h"

namespace platform {

std::string FormatLineSettings(const SerialLineSettings& settings) {
    char text[96];
    std::snprintf(text, sizeof text, "baud=%d parity=%c data=%d stop=%d", settings.baudRate, settings.parity,
                  settings.dataBits, settings.stopBits);
    return text;
}

int BitsPerCharacter(const SerialLineSettings& settings) {
    return 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + settings.stopBits;
}

std::string LineSettingsNotation(const SerialLineSettings& settings) {
    return std::to_string(settings.baudRate) + " " + std::to_string(settings.dataBits) + settings.parity +
        std::to_string(settings.stopBits);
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

namespace {

bool TakeUnsigned(std::string_view text, unsigned& value) {
    const char* end = text.data() + text.size();
    auto [next, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && next == end && !text.empty();
}

// The last three fields of a table line: major, minor range, type.
bool LineCovers(std::string_view line, unsigned major, unsigned minor) {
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
    switch (MeaningOf(err).reason) {
        case ErrorReason::NotFound: return SerialOpenError::NotFound;
        case ErrorReason::NoPermission: return SerialOpenError::NoPermission;
        case ErrorReason::Busy: return SerialOpenError::Busy;
        case ErrorReason::NotATerminal: return SerialOpenError::NotSerialDevice;
        case ErrorReason::Other: break;
    }
    return SerialOpenError::Other;
}

// A file of the system's (/proc) whole; nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

std::string CommandName(int pid) {
    std::string name = ReadSmallFile("/proc/" + std::to_string(pid) + "/comm").value_or("");
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    return name;
}

// Room for the names one read of a directory gives: some 1300 of /proc's
// or a process's descriptors.
constexpr std::size_t kNamesBuffer = 32 * 1024;

// The pseudo-terminals' slaves: the minor number is the terminal's index.
constexpr unsigned kPtySlaveMajor = 136;
// The master side's multiplexer, /dev/ptmx (and /dev/pts/ptmx).
const dev_t kPtmxDevice = ::makedev(5, 2);

// The index of the pseudo-terminal a master descriptor serves, from its
// /proc/PID/fdinfo/FD ("tty-index:\t3"); -1 when it names none.
long long MasterIndex(const std::string& fdinfo) {
    const std::string info = ReadSmallFile(fdinfo).value_or("");
    constexpr std::string_view key = "tty-index:";
    const std::size_t at = info.find(key);
    if (at == std::string::npos) return -1;
    std::size_t from = at + key.size();
    while (from < info.size() && (info[from] == '\t' || info[from] == ' ')) ++from;
    long long index = -1;
    std::from_chars(info.data() + from, info.data() + info.size(), index);
    return index;
}

// Calls `take` with each name in the directory open at `dir` (the dot
// entries left out) until it returns false or a read fails. The names come
// many at a time into `buffer`: the holder search lists /proc and every
// process's descriptors at each open.
template <typename Take>
void EachName(int dir, std::span<char> buffer, Take take) {
    for (;;) {
        const ssize_t filled = ::getdents64(dir, buffer.data(), buffer.size());
        if (filled < 0 && errno == EINTR) continue;
        if (filled <= 0) return;
        for (std::size_t at = 0; at < static_cast<std::size_t>(filled);) {
            unsigned short length = 0;
            std::memcpy(&length, buffer.data() + at + offsetof(struct dirent64, d_reclen), sizeof length);
            const char* name = buffer.data() + at + offsetof(struct dirent64, d_name);
            at += length;
            if (name[0] == '.') continue;
            if (!take(name)) return;
        }
    }
}

// Whether process `pid` has `device` open as a user of it. A process that
// holds the master of a pseudo-terminal is its far end: openpty leaves it
// holding the slave too, yet it is the line's other side, not a rival on it.
bool UsesDevice(int pid, const struct stat& device, std::span<char> buffer) {
    const std::string process = "/proc/" + std::to_string(pid);
    // Each descriptor is looked at from its directory's: every process is
    // read at each open, so each look is kept to one step.
    const int dir = ::open((process + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;  // gone, or not ours to see
    const bool pty = ::major(device.st_rdev) == kPtySlaveMajor;
    bool holds = false;
    std::vector<std::string> masters;
    EachName(dir, buffer, [&](const char* fd) {
        struct stat info { };
        if (::fstatat(dir, fd, &info, 0) != 0) {
            if (errno != EACCES && errno != EPERM) return true;
            // Whether a process's descriptors may be followed is the
            // process's to say, the same for each: when reading where this
            // one leads is refused too, every other one would be, and the
            // look ends. A refusal of this one file alone goes on.
            char target[1];
            return ::readlinkat(dir, fd, target, sizeof target) >= 0 || (errno != EACCES && errno != EPERM);
        }
        if (!S_ISCHR(info.st_mode)) return true;
        if (info.st_rdev == device.st_rdev) {
            holds = true;
        } else if (pty && info.st_rdev == kPtmxDevice) {
            masters.emplace_back(fd);
        }
        return true;
    });
    ::close(dir);
    if (!holds) return false;
    for (const std::string& master : masters) {
        if (MasterIndex(process + "/fdinfo/" + master) == ::minor(device.st_rdev)) return false;
    }
    return true;
}

// A /proc/locks line: "1: FLOCK  ADVISORY  WRITE 18983 00:1a:11 0 EOF";
// the pid of a lock on the file whose st_dev and st_ino are given, or 0.
// The pid is the process that took the lock, which may have left it to a
// child and exited since.
int LockHolder(std::string_view locks, dev_t fileDev, ino_t fileIno) {
    while (!locks.empty()) {
        const std::size_t end = locks.find('\n');
        const std::string line(locks.substr(0, end));
        locks.remove_prefix(end == std::string_view::npos ? locks.size() : end + 1);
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

// Another living process that uses the character device `node`: the
// holder of its lock first, else any process that has it open.
std::optional<DeviceHolder> FindHolder(const struct stat& node) {
    if (!S_ISCHR(node.st_mode)) return std::nullopt;
    const int self = static_cast<int>(::getpid());
    // One buffer for /proc's names, one for a process's descriptors; left
    // unset, so only what the reads fill is touched.
    const std::unique_ptr<char[]> buffers = std::make_unique_for_overwrite<char[]>(2 * kNamesBuffer);
    const std::span<char> processes(buffers.get(), kNamesBuffer);
    const std::span<char> descriptors(buffers.get() + kNamesBuffer, kNamesBuffer);
    if (const int pid = LockHolder(ReadSmallFile("/proc/locks").value_or(""), node.st_dev, node.st_ino);
        pid > 0 && pid != self && UsesDevice(pid, node, descriptors)) {
        return DeviceHolder{pid, CommandName(pid)};
    }
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return std::nullopt;
    std::optional<DeviceHolder> found;
    EachName(proc, processes, [&](const char* entry) {
        int pid = 0;
        const std::string_view name(entry);
        auto [next, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (ec != std::errc() || next != name.data() + name.size() || pid == self) return true;
        if (UsesDevice(pid, node, descriptors)) found = DeviceHolder{pid, CommandName(pid)};
        return !found;
    });
    ::close(proc);
    return found;
}

int Refuse(SerialOpenFailure& failure, int err, int fd = -1, const struct stat* node = nullptr) {
    if (fd >= 0) ::close(fd);
    failure.reason = ReasonOf(err);
    failure.sysErr = err;
    if (failure.reason == SerialOpenError::Busy && node != nullptr) {
        if (const std::optional<DeviceHolder> holder = FindHolder(*node)) {
            failure.holderPid = holder->pid;
            failure.holderName = holder->name;
        }
    }
    return -1;
}

}  // namespace

std::optional<DeviceHolder> FindDeviceHolder(const std::string& path) {
    struct stat node { };
    if (::stat(path.c_str(), &node) != 0) return std::nullopt;
    return FindHolder(node);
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
    failure = {};
    if (path.empty()) return Refuse(failure, ENOENT);
    // The path is resolved once, to a descriptor that does not open the
    // device: what is checked below and what is opened at the end are one
    // node, whatever the path names meanwhile. Look before opening: opening
    // a device may already act on it.
    const int node = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (node < 0) return Refuse(failure, errno);
    struct stat info { };
    if (::fstat(node, &info) != 0) return Refuse(failure, errno, node);
    if (!S_ISCHR(info.st_mode)) return Refuse(failure, ENOTTY, node);
    if (const std::optional<std::string> drivers = ReadSmallFile("/proc/tty/drivers")) {
        if (!IsTerminalDeviceNumber(::major(info.st_rdev), ::minor(info.st_rdev), *drivers)) {
            return Refuse(failure, ENOTTY, node);
        }
    }
    // Neither the lock nor TIOCEXCL keeps out a program that takes neither
    // (root, say): one that has the device open already is seen here.
    if (const std::optional<DeviceHolder> holder = FindHolder(info)) {
        ::close(node);
        failure.reason = SerialOpenError::Busy;
        failure.sysErr = EBUSY;
        failure.holderPid = holder->pid;
        failure.holderName = holder->name;
        return -1;
    }
    const int fd =
        ::open(("/proc/self/fd/" + std::to_string(node)).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int openErr = errno;
    ::close(node);
    if (fd < 0) return Refuse(failure, openErr, -1, &info);
    if (!::isatty(fd)) return Refuse(failure, ENOTTY, fd);
    // The lock keeps out every other user of it, root included; TIOCEXCL
    // keeps out other openers that are not privileged.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Refuse(failure, errno, fd, &info);
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

int OpenSerialDevice(const std::string& path, int& err) {
    SerialOpenFailure failure;
    const int fd = OpenSerialDevice(path, failure);
    err = failure.sysErr;
    return fd;
}

namespace {

NodeIdentity IdentityOf(const struct stat& info) {
    return NodeIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                        static_cast<unsigned long long>(info.st_rdev), static_cast<long long>(info.st_ctim.tv_sec),
                        info.st_ctim.tv_nsec};
}

}  // namespace

std::optional<NodeIdentity> IdentifyNode(const std::string& path) {
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityOf(info);
}

std::optional<NodeIdentity> IdentifyNode(int fd) {
    struct stat info { };
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return IdentityOf(info);
}

void CloseSerialDevice(int fd) {
    if (fd < 0) return;
    // A UART's close waits until the output still queued in the driver has
    // left at the line rate (up to 30 s by default): at 1200 baud a 1 KB frame
    // would hold the GUI thread for seconds in Stop or Start. What is not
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
