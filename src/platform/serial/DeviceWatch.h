#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Tells the GUI thread that serial devices may have come or gone: the
// kernel's add and remove events of the tty class (a netlink uevent socket)
// and entries made, removed or renamed in the watched directories (inotify;
// a directory that does not exist yet is stood in for by its nearest
// existing ancestor, so /dev/serial/by-id is seen when udev makes it). A
// burst of events gives one call. No timer: an idle watch never wakes.
class DeviceWatch {
public:
    DeviceWatch(std::vector<std::string> directories, std::function<void()> changed);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Whether the kernel's device events reach the watch (a container may
    // refuse the socket); the directories are watched either way.
    bool KernelEvents() const;
    // Times the watch has woken since it was made; for the benchmark.
    std::uint64_t Wakeups() const;

private:
    struct Impl;
    Impl* impl;  // deleted here, or by the event loop when destroyed from inside its own call
};

// Whether a kernel uevent message (ACTION@DEVPATH, then KEY=VALUE fields,
// each ended by a zero byte) adds or removes a device of the tty class.
bool IsTtyAddOrRemove(const char* message, std::size_t length);

}  // namespace platform
