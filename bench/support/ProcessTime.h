#pragma once

// A program the benchmark runs as a whole process, timed from its start to
// its exit.
#include <string>
#include <vector>

#include "support/Processes.h"

namespace benchsupport {

// Start to exit of `args` in milliseconds; negative when it did not start or
// did not exit with 0. What it prints is not what is measured: its output
// goes to /dev/null unless `options` say otherwise.
double TimeProcessMs(const std::vector<std::string>& args,
                     const testsupport::SpawnOptions& options = {.nullStdout = true});

}  // namespace benchsupport
