/*
 * Reports that serial devices may have changed, from a netlink socket on the kernel's uevent group
 * and an inotify descriptor watching each given directory or its nearest existing ancestor. Each
 * descriptor's notifier drains everything pending and, when anything relevant came, starts a
 * zero-interval single-shot timer, so the events of one loop pass give one callback. Impl, a
 * QObject, owns the timer and deletes the notifiers before closing their descriptors. A
 * DeviceWatch destroyed during the callback leaves Impl to deleteLater.
 */
#include "platform/serial/DeviceWatch.h"

#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace platform {

namespace {

namespace fs = std::filesystem;

// IN_ONLYDIR makes a watch fail on a path that is no directory; the SELF events report the watched
// directory itself going away.
constexpr std::uint32_t kDirectoryEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The directory itself when it exists, else its nearest existing ancestor.
std::string NearestExisting(fs::path dir) {
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing, and an unreadable or missing path
    // counts as absent: /dev/serial/by-id with neither it nor /dev/serial present gives /dev.
    while (!dir.empty() && !fs::is_directory(dir, ec)) {
        const fs::path parent = dir.parent_path();
        if (parent == dir) break;
        dir = parent;
    }
    return dir.empty() ? std::string(".") : dir.string();
}

}  // namespace

bool IsTtyAddOrRemove(const char* message, std::size_t length) {
    std::string_view rest(message, length);
    bool tty = false;
    bool addOrRemove = false;
    bool first = true;
    // Fields end at zero bytes: "add@/devices/x\0ACTION=add\0SUBSYSTEM=tty\0" gives true, while a
    // change event of a tty or an add of another subsystem gives false.
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        const std::string_view field = rest.substr(0, end);
        if (first) {
            // The header; the fields say the same and are what counts.
            first = false;
        } else if (field == "SUBSYSTEM=tty") {
            tty = true;
        } else if (field == "ACTION=add" || field == "ACTION=remove") {
            addOrRemove = true;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return tty && addOrRemove;
}

// A QObject of its own so that a watch destroyed from inside its own call
// can leave the rest to the event loop.
struct DeviceWatch::Impl : QObject {
    std::vector<std::string> directories;
    std::function<void()> changed;
    int uevents = -1;
    int inotify = -1;
    std::vector<int> watches;
    QSocketNotifier* ueventNotifier = nullptr;
    QSocketNotifier* inotifyNotifier = nullptr;
    QTimer* coalesce = nullptr;
    bool dispatching = false;
    bool orphaned = false;
    std::uint64_t wakeups = 0;

    ~Impl() override {
        // The notifiers go before their descriptors close.
        delete ueventNotifier;
        delete inotifyNotifier;
        if (uevents >= 0) ::close(uevents);
        if (inotify >= 0) ::close(inotify);
    }

    // Runs the callback, then leaves Impl to the event loop if the watch was destroyed during it,
    // since the callback's frames still use this object.
    void Dispatch() {
        dispatching = true;
        if (changed) changed();
        dispatching = false;
        if (orphaned) deleteLater();
    }

    // Removes every watch and adds one per directory again, on its nearest existing ancestor; a
    // directory whose watch fails goes unwatched. The removals queue IN_IGNORED events, which
    // DrainInotify skips.
    void ArmDirectories() {
        for (int wd : watches) ::inotify_rm_watch(inotify, wd);
        watches.clear();
        for (const std::string& dir : directories) {
            const int wd = ::inotify_add_watch(inotify, NearestExisting(dir).c_str(), kDirectoryEvents);
            if (wd >= 0) watches.push_back(wd);
        }
    }

    void DrainUevents() {
        ++wakeups;
        bool relevant = false;
        alignas(nlmsghdr) char buffer[8192];
        for (;;) {
            sockaddr_nl sender{};
            socklen_t senderLength = sizeof sender;
            const ssize_t n = ::recvfrom(uevents, buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&sender), &senderLength);
            if (n < 0) {
                if (errno == EINTR) continue;
                // Events were lost when the queue overflowed: look again.
                if (errno == ENOBUFS) relevant = true;
                break;
            }
            if (sender.nl_pid != 0) continue;  // only the kernel speaks on this group
            if (IsTtyAddOrRemove(buffer, static_cast<std::size_t>(n))) relevant = true;
        }
        // The zero-interval single-shot timer fires on a later pass of the loop; starting it again
        // while it is pending adds no second call.
        if (relevant) coalesce->start();
    }

    void DrainInotify() {
        ++wakeups;
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        bool moved = false;
        ssize_t n = 0;
        while ((n = ::read(inotify, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                inotify_event event;
                // Copied out because a record is only as aligned as the name lengths before it
                // allow; each record takes its header plus len name bytes.
                std::memcpy(&event, buffer + at, sizeof event);
                at += static_cast<ssize_t>(sizeof event + event.len);
                // Removing a watch reports itself; that is no change.
                if (event.mask & IN_IGNORED) continue;
                any = true;
                // A directory made or removed under an ancestor, or the watched one itself gone,
                // may change which directory exists, so the watches are placed again.
                if (event.mask & (IN_ISDIR | IN_DELETE_SELF | IN_MOVE_SELF)) moved = true;
            }
        }
        if (!any) return;
        // A directory made or removed moves the nearest existing ancestor.
        if (moved) ArmDirectories();
        coalesce->start();
    }
};

DeviceWatch::DeviceWatch(std::vector<std::string> directories, std::function<void()> changed) : impl(new Impl) {
    Impl* const self = impl;
    self->directories = std::move(directories);
    self->changed = std::move(changed);
    self->coalesce = new QTimer(self);
    self->coalesce->setSingleShot(true);
    self->coalesce->setInterval(0);
    // The timer is Impl's child and the connections use Impl as context, so both end when Impl is
    // deleted.
    QObject::connect(self->coalesce, &QTimer::timeout, self, [self] { self->Dispatch(); });

    // A failure leaves uevents at -1: KernelEvents reports false and only the directories are
    // watched.
    self->uevents = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (self->uevents >= 0) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = 1;  // the kernel's own events (udev's are group 2)
        if (::bind(self->uevents, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(self->uevents);
            self->uevents = -1;
        }
    }
    if (self->uevents >= 0) {
        self->ueventNotifier = new QSocketNotifier(self->uevents, QSocketNotifier::Read);
        QObject::connect(self->ueventNotifier, &QSocketNotifier::activated, self, [self] { self->DrainUevents(); });
    }

    self->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (self->inotify >= 0) {
        self->ArmDirectories();
        self->inotifyNotifier = new QSocketNotifier(self->inotify, QSocketNotifier::Read);
        QObject::connect(self->inotifyNotifier, &QSocketNotifier::activated, self, [self] { self->DrainInotify(); });
    }
}

DeviceWatch::~DeviceWatch() {
    // Cleared first, so no later Dispatch can call back into the destroyed owner.
    impl->changed = nullptr;
    if (impl->dispatching) {
        // Destroyed from inside its own call: the call is still on the stack.
        impl->coalesce->stop();
        if (impl->ueventNotifier) impl->ueventNotifier->setEnabled(false);
        if (impl->inotifyNotifier) impl->inotifyNotifier->setEnabled(false);
        impl->orphaned = true;
        return;
    }
    delete impl;
}

bool DeviceWatch::KernelEvents() const { return impl->uevents >= 0; }

std::uint64_t DeviceWatch::Wakeups() const { return impl->wakeups; }

}  // namespace platform
