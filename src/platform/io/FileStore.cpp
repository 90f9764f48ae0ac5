#include "platform/io/FileStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/io/ErrorOutput.h"

namespace platform {

namespace {

FileStamp StampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.mtimeNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.ctimeNs = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

// The folder part of `path` ("." for a bare name) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Creates `folder` and the folders above it that are missing. Returns 0 or
// the errno of the mkdir that failed.
int MakeFolders(const std::string& folder) {
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0) {
        for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            const std::string part = folder.substr(0, slash);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
            if (slash == std::string::npos) break;
        }
        if (::stat(folder.c_str(), &info) != 0) return errno;
    }
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// A new file beside the one it will replace, open for writing. The kernel
// applies the umask to 0644. Returns the descriptor, or -1 with errno.
int CreateSibling(int folderFd, const std::string& name, std::string& siblingName) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        siblingName = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(now.tv_nsec);
        const int fd = ::openat(folderFd, siblingName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Takes the folder's lock, trying for about a second. Returns 0, EWOULDBLOCK
// when another writer kept it that long, or the errno of the flock.
int LockFolder(int folderFd) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return errno;
        const timespec pause{0, 2000000};
        ::nanosleep(&pause, nullptr);
    }
    return EWOULDBLOCK;
}

}  // namespace

FileText ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    FileText result;
    // Nothing but a regular file is opened: opening a device has effects of
    // its own (a serial port raises its lines).
    struct stat before { };
    if (::stat(path.c_str(), &before) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(before.st_mode)) {
        result.error = S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
        return result;
    }
    // Non-blocking, so that a FIFO put where the file should be does not
    // hold the open until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        result.error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        result.error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        result.error = EINVAL;
    } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        result.error = EFBIG;
    }
    if (result.error != 0) {
        ::close(fd);
        return result;
    }
    result.stamp = StampOf(info);
    result.text.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            break;
        }
        if (n == 0) break;
        result.text.append(chunk, static_cast<std::size_t>(n));
        if (result.text.size() > maxBytes) {
            result.error = EFBIG;
            break;
        }
    }
    ::close(fd);
    if (result.error != 0) result.text.clear();
    return result;
}

int StampFile(const std::string& path, FileStamp& stamp) {
    stamp = FileStamp{};
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    stamp = StampOf(info);
    return 0;
}

ReplaceResult ReplaceFile(const std::string& path, std::string_view contents,
                          const std::optional<FileStamp>& expected) {
    ReplaceResult result;
    // A link (a library kept with the user's other settings elsewhere, say)
    // stays a link: the file it names is the one replaced.
    std::string target = path;
    struct stat link { };
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            result.error = errno;
            return result;
        }
        target = resolved;
        std::free(resolved);
    }
    std::string folder;
    std::string name;
    SplitPath(target, folder, name);
    if (name.empty()) {
        result.error = EISDIR;
        return result;
    }
    if (const int err = MakeFolders(folder); err != 0) {
        result.error = err;
        return result;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        result.error = errno;
        return result;
    }
    std::string siblingName;
    const int fd = CreateSibling(folderFd, name, siblingName);
    if (fd < 0) {
        result.error = errno;
        ::close(folderFd);
        return result;
    }
    // Anything that stops us before the rename takes the new file away again.
    auto abandon = [&](ReplaceOutcome outcome, int err) {
        ::unlinkat(folderFd, siblingName.c_str(), 0);
        ::close(fd);
        ::close(folderFd);
        result.outcome = outcome;
        result.error = err;
        return result;
    };

    struct stat old { };
    if (::fstatat(folderFd, name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode)) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon(ReplaceOutcome::Failed, errno);
    }
    if (const int err = WriteAll(fd, contents); err != 0) return abandon(ReplaceOutcome::Failed, err);
    if (::fsync(fd) != 0) return abandon(ReplaceOutcome::Failed, errno);

    if (const int err = LockFolder(folderFd); err != 0) {
        return abandon(err == EWOULDBLOCK ? ReplaceOutcome::Busy : ReplaceOutcome::Failed, err);
    }
    if (expected) {
        FileStamp now;
        if (const int err = StampFile(path, now); err != 0) return abandon(ReplaceOutcome::Failed, err);
        if (!(now == *expected)) {
            result.stamp = now;
            return abandon(ReplaceOutcome::Changed, 0);
        }
    }
    if (::renameat(folderFd, siblingName.c_str(), folderFd, name.c_str()) != 0) {
        return abandon(ReplaceOutcome::Failed, errno);
    }
    // The rename itself reaches the disk with the folder.
    ::fsync(folderFd);
    struct stat written { };
    if (::fstat(fd, &written) == 0) result.stamp = StampOf(written);
    ::close(fd);
    ::close(folderFd);  // releases the lock
    result.outcome = ReplaceOutcome::Replaced;
    return result;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: link refuses a taken name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

std::string ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    // A relative HOME would put the settings wherever the program started.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config";
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry { };
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/' || found->pw_dir[1] == '\0') {
        return {};  // none, or the file system's root, which is no one's home
    }
    return std::string(found->pw_dir) + "/.config";
}

}  // namespace platform
