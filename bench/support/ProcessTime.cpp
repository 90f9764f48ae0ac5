/*
 * Times child processes from just before they are spawned until they are reaped, and runs two
 * programs alternately to collect both sets of times. TimeByTurns calls TimeProcessMs for each
 * program in every run and gives up at the first failure.
 */
#include "support/ProcessTime.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>

namespace benchsupport {

double TimeProcessMs(const std::vector<std::string>& args, const testsupport::SpawnOptions& options) {
    using Clock = std::chrono::steady_clock;
    // The clock starts before Spawn, so process creation counts toward the measured time.
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (testsupport::Spawn(pid, args, options) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A child that exits nonzero or ends by a signal yields -1, the same as a failed spawn.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

std::optional<std::pair<std::vector<double>, std::vector<double>>>
TimeByTurns(const TimedProgram& first, const TimedProgram& second, int runs,
            const std::function<void(int run, double firstMs, double secondMs)>& eachRun) {
    std::pair<std::vector<double>, std::vector<double>> ms;
    // When runs is zero or negative, the loop is skipped and two empty vectors are returned, not
    // nullopt.
    for (int i = 0; i < runs; ++i) {
        const double a = TimeProcessMs(first);
        const double b = TimeProcessMs(second);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "run %d failed (%s %s, %s %s)\n", i, first.name, a < 0 ? "failed" : "ok", second.name,
                         b < 0 ? "failed" : "ok");
            return std::nullopt;
        }
        ms.first.push_back(a);
        ms.second.push_back(b);
        // eachRun is called only after both times are stored, so it sees run i complete.
        if (eachRun) eachRun(i, a, b);
    }
    return ms;
}

}  // namespace benchsupport
