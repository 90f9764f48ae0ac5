#pragma once

// Starting and ending the helper processes of tests and benchmarks (socat,
// flock, the Modbus slave, the programs a benchmark times), and what they
// take of the machine.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct SpawnOptions {
    // Each chosen stream is /dev/null in the child; the others are the caller's.
    bool nullStdin = false;
    bool nullStdout = false;
    bool nullStderr = false;
    // When set, standard output goes to this file (created or emptied).
    const char* stdoutFile = nullptr;
    // In a process group of its own, so that StopProcess(pid, true) also
    // ends the children it forks.
    bool ownProcessGroup = false;
};

// Starts argv[0] (looked up in PATH unless it holds a slash) with this
// process's environment. Returns posix_spawn's error, 0 on success; `pid` is
// the child's, or -1 when it did not start.
inline int Spawn(pid_t& pid, const std::vector<std::string>& argv, const SpawnOptions& options = {}) {
    pid = -1;
    if (argv.empty()) return EINVAL;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.nullStdin) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.nullStdout) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (options.nullStderr) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (options.stdoutFile != nullptr) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutFile, O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownProcessGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t child = -1;
    const int error = ::posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0) pid = child;
    return error;
}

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

// Resident memory of process `pid` (this one when 0) in KiB, from its
// /proc status; -1 when it cannot be read.
inline long ResidentKiB(pid_t pid = 0) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace testsupport
