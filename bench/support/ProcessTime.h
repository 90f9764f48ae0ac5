#pragma once

// A program the benchmark runs as a whole process, timed from its start to
// its exit.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/Processes.h"

namespace benchsupport {

// Start to exit of `args` in milliseconds; negative when it did not start or
// did not exit with 0. What it prints is not what is measured: its output
// goes to /dev/null unless `options` say otherwise.
double TimeProcessMs(const std::vector<std::string>& args,
                     const testsupport::SpawnOptions& options = {.nullStdout = true});

// One of two programs timed by turns: its name in the failure message.
struct TimedProgram {
    const char* name;
    std::vector<std::string> args;
    testsupport::SpawnOptions options{.nullStdout = true};
};

inline double TimeProcessMs(const TimedProgram& program) { return TimeProcessMs(program.args, program.options); }

// Runs `first` and `second` by turns, `runs` times each, so that both see
// the same machine load; their start-to-exit times in milliseconds, in run
// order, each pair also handed to `eachRun` as it comes. Empty, after
// naming on stderr the run and the program that failed, when one does.
std::optional<std::pair<std::vector<double>, std::vector<double>>>
TimeByTurns(const TimedProgram& first, const TimedProgram& second, int runs,
            const std::function<void(int run, double firstMs, double secondMs)>& eachRun = {});

}  // namespace benchsupport
