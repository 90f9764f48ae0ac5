#include "support/ProcessTime.h"

#include <sys/wait.h>

#include <chrono>

namespace benchsupport {

double TimeProcessMs(const std::vector<std::string>& args, const testsupport::SpawnOptions& options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (testsupport::Spawn(pid, args, options) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace benchsupport
