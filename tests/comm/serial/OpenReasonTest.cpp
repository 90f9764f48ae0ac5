// Why a serial port does not open, as the user reads it: a missing path, a
// file that is no terminal, a port another process holds, a port without
// permission (tried as an unprivileged user).
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "comm/serial/SerialOpenReason.h"
#include "platform/serial/SerialDevice.h"
#include "support/Processes.h"
#include "support/QtApp.h"
#include "support/SerialPeers.h"

namespace {

using platform::SerialOpenError;
using platform::SerialOpenFailure;

std::string Reason(const std::string& path, SerialOpenFailure* out = nullptr) {
    SerialOpenFailure failure;
    const int fd = platform::OpenSerialDevice(path, failure);
    if (fd >= 0) platform::CloseSerialDevice(fd);
    if (out) *out = failure;
    return Comm::SerialOpenFailureText(path, failure);
}

TEST(OpenReason, MissingPathAndNoTerminal) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    const std::string file = pair.dir + "/file";
    std::ofstream(file) << "not a line";
    EXPECT_EQ(Reason(pair.dir + "/ttyGone"), pair.dir + "/ttyGone: 设备不存在");
    EXPECT_EQ(Reason(file), file + ": 不是串口设备");
    EXPECT_EQ(Reason(pair.dir), pair.dir + ": 不是串口设备");
    EXPECT_EQ(Reason(pair.a), "");  // opens
}

TEST(OpenReason, TextOfEveryReason) {
    const struct {
        SerialOpenFailure failure;
        const char* text;
    } cases[] = {
        {{SerialOpenError::NotFound, ENOENT, 0, ""}, "/dev/ttyUSB0: 设备不存在"},
        {{SerialOpenError::NoPermission, EACCES, 0, ""},
         "/dev/ttyUSB0: 没有权限（把用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录）"},
        {{SerialOpenError::Busy, EWOULDBLOCK, 0, ""}, "/dev/ttyUSB0: 被其他程序占用"},
        {{SerialOpenError::Busy, EBUSY, 4242, "minicom"}, "/dev/ttyUSB0: 被其他程序占用（进程 4242 minicom）"},
        {{SerialOpenError::NotSerialDevice, ENOTTY, 0, ""}, "/dev/ttyUSB0: 不是串口设备"},
        {{SerialOpenError::Other, EIO, 0, ""}, "/dev/ttyUSB0: 输入输出错误"},
        {{SerialOpenError::None, 0, 0, ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Comm::SerialOpenFailureText("/dev/ttyUSB0", c.failure), c.text);
}

// flock(1) takes the lock and runs sleep while holding it.
TEST(OpenReason, APortLockedByAnotherProcessNamesIt) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    const std::string device = std::filesystem::canonical(pair.a).string();
    pid_t holder = -1;
    // Its own group: the sleep it runs ends with it.
    testsupport::SpawnOptions group;
    group.ownProcessGroup = true;
    ASSERT_EQ(testsupport::Spawn(holder, {"flock", device, "sleep", "30"}, group), 0);
    SerialOpenFailure failure;
    std::string text;
    for (int i = 0; i < 200 && failure.reason != SerialOpenError::Busy; ++i) {
        text = Reason(pair.a, &failure);
        if (failure.reason != SerialOpenError::Busy) ::usleep(10000);
    }
    testsupport::StopProcess(holder, true);
    ASSERT_EQ(failure.reason, SerialOpenError::Busy);
    EXPECT_EQ(failure.holderPid, holder);
    EXPECT_EQ(text, pair.a + ": 被其他程序占用（进程 " + std::to_string(holder) + " flock）");
}

// A process that holds the device open under the shell's `exec 3<>`, then
// becomes sleep (a shell that execs keeps its pid): with or without a lock.
class ShellHolder {
public:
    ShellHolder(const std::string& device, const std::string& lock) {
        testsupport::SpawnOptions group;
        group.ownProcessGroup = true;
        group.nullStdin = true;
        testsupport::Spawn(pid, {"sh", "-c", "exec 3<>" + device + lock + "; exec sleep 30"}, group);
    }
    ~ShellHolder() { testsupport::StopProcess(pid, true); }
    // Once the shell has become sleep, the device is held (and locked).
    bool Holding() const {
        return testsupport::SpinUntil(
            [&] {
                std::string name;
                std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
                return name == "sleep";
            },
            5000);
    }
    pid_t pid = -1;
};

// Neither the lock nor TIOCEXCL keeps out a root program that takes neither:
// such a holder is found before the open, the port is refused and the
// reason names it. The far end of a pseudo-terminal (socat, which holds the
// master and, from openpty, the slave as well) is the line's other side.
TEST(OpenReason, AHolderWithoutALockIsFoundAndThePortRefused) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    EXPECT_FALSE(platform::FindDeviceHolder(pair.a).has_value()) << "socat is the far end, not a holder";
    EXPECT_FALSE(platform::FindDeviceHolder(pair.dir + "/ttyGone").has_value());

    ShellHolder holder(std::filesystem::canonical(pair.a).string(), "");
    ASSERT_TRUE(holder.Holding());
    const std::optional<platform::DeviceHolder> found = platform::FindDeviceHolder(pair.a);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, holder.pid);
    EXPECT_EQ(found->name, "sleep");

    SerialOpenFailure failure;
    const std::string text = Reason(pair.a, &failure);
    EXPECT_EQ(failure.reason, SerialOpenError::Busy);
    EXPECT_EQ(failure.holderPid, holder.pid);
    EXPECT_EQ(text, pair.a + ": 被其他程序占用（进程 " + std::to_string(holder.pid) + " sleep）");
}

// A holder whose descriptor of the device comes after 1500 others: the
// search reads a process's descriptors in more than one step and misses
// none.
TEST(OpenReason, AHolderWithManyDescriptorsIsFound) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    const std::string ready = pair.dir + "/holding";
    const char* script = "import os, sys, time\n"
                         "others = [os.open('/dev/null', os.O_RDONLY) for _ in range(1500)]\n"
                         "line = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                         "open(sys.argv[2], 'w').close()\n"
                         "time.sleep(30)\n";
    pid_t holder = -1;
    ASSERT_EQ(testsupport::Spawn(
                  holder, {"/usr/bin/python3", "-c", script, std::filesystem::canonical(pair.a).string(), ready}),
              0);
    const bool holding = testsupport::SpinUntil([&] { return std::filesystem::exists(ready); }, 5000);
    const std::optional<platform::DeviceHolder> found = platform::FindDeviceHolder(pair.a);
    testsupport::StopProcess(holder);
    ASSERT_TRUE(holding);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, holder);
}

// flock(1) takes the lock on the shell's descriptor and exits: the lock
// still names its pid. The reason names the living process that holds the
// device, not the dead one.
TEST(OpenReason, ALockWhoseTakerHasExitedNamesTheLivingHolder) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    ShellHolder holder(std::filesystem::canonical(pair.a).string(), "; flock -n 3 || exit 1");
    ASSERT_TRUE(holder.Holding());
    SerialOpenFailure failure;
    const std::string text = Reason(pair.a, &failure);
    EXPECT_EQ(failure.reason, SerialOpenError::Busy);
    EXPECT_EQ(failure.holderPid, holder.pid);
    EXPECT_EQ(text, pair.a + ": 被其他程序占用（进程 " + std::to_string(holder.pid) + " sleep）");
}

TEST(OpenReason, APortWithoutPermissionAsAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    const std::string device = std::filesystem::canonical(pair.a).string();
    ASSERT_EQ(::chown(device.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(pair.dir.c_str(), 0755), 0);  // the link is reachable, the device is not
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody: no supplementary groups, no privilege.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(100);
        }
        SerialOpenFailure failure;
        const int fd = platform::OpenSerialDevice(pair.a, failure);
        ::_exit(fd >= 0 ? 101 : static_cast<int>(failure.reason));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(SerialOpenError::NoPermission));
}

}  // namespace
