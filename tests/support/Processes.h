#pragma once

// Ending the helper processes a test started (socat, flock).
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

// Asks `pid` (or, with `group`, its whole process group) to end, and reaps
// it. A process that has not ended after two seconds (one that took the
// request while still setting up its handlers, say) is killed: a test never
// waits on its helpers without end.
inline void StopProcess(pid_t pid, bool group = false) {
    if (pid <= 0) return;
    const pid_t target = group ? -pid : pid;
    ::kill(target, SIGTERM);
    for (int waited = 0; waited < 2000; waited += 10) {
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) return;
        ::usleep(10000);
    }
    ::kill(target, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace testsupport
