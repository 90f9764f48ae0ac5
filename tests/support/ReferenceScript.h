#pragma once

// Asking an implementation nobody here wrote (a Python package from Debian)
// for the answers a test compares with.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/Processes.h"
#include "support/TempDir.h"

namespace testsupport {

// Runs `/usr/bin/python3 SCRIPT IN OUT` (Debian's interpreter, which sees
// Debian's Python packages) with `lines` in IN, and returns the lines the
// script wrote to OUT. A script that fails, or has not ended within a
// minute, fails the test and gives nothing.
inline std::vector<std::string> RunReferenceScript(const std::string& script, const std::vector<std::string>& lines) {
    TempDir dir("ovelin-reference");
    EXPECT_FALSE(dir.path.empty());
    const std::string in = dir.path + "/in";
    const std::string out = dir.path + "/out";
    {
        std::ofstream file(in);
        for (const std::string& line : lines) file << line << '\n';
    }
    pid_t pid = -1;
    EXPECT_EQ(Spawn(pid, {"/usr/bin/python3", script, in, out}), 0) << script;
    int status = -1;
    for (int waited = 0; waited < 60000 && pid > 0; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        ::usleep(10000);
    }
    if (pid > 0) {
        StopProcess(pid);
        ADD_FAILURE() << script << " did not finish within a minute";
        return {};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << script << " failed";
        return {};
    }
    return FileLines(out);
}

}  // namespace testsupport
