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
#include <string>

#include "SerialPeers.h"
#include "comm/serial/SerialOpenReason.h"
#include "platform/SerialDevice.h"
#include "support/Processes.h"
#include "support/QtApp.h"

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
        {{SerialOpenError::Other, EIO, 0, ""}, "/dev/ttyUSB0: Input/output error"},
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

// A program that takes the device without a lock (TIOCEXCL only) is found
// among the processes that have it open.
TEST(OpenReason, AHolderWithoutALockIsFoundThroughItsDescriptors) {
    serialtest::PtyPair pair;
    ASSERT_TRUE(pair.Ready());
    const std::optional<platform::DeviceHolder> holder = platform::FindDeviceHolder(pair.a);
    ASSERT_TRUE(holder.has_value());  // socat has the pty open, unlocked
    EXPECT_EQ(holder->name, "socat");
    EXPECT_FALSE(platform::FindDeviceHolder(pair.dir + "/ttyGone").has_value());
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
