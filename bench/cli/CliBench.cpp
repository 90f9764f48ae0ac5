// Prints the wall time of one UDP request/reply made by a whole process,
// start to exit: `ovelin-cli send --udp` beside a bare Python socket client
// (/usr/bin/python3 -c ...), both against an echo thread of this program.
// Runs alternate so that both see the same machine load; medians, p90 and
// the ratio of the medians.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/Processes.h"
#include "support/UdpEcho.h"

namespace {

using Clock = std::chrono::steady_clock;

// Start to exit of one process, in milliseconds; negative when it failed.
double TimeProcess(const std::vector<std::string>& args) {
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (testsupport::Spawn(pid, args, {.nullStdout = true}) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    testsupport::EchoThread echo;
    const std::string port = std::to_string(echo.port);
    const std::vector<std::string> cli = {OVELIN_CLI_PATH, "send", "--udp", "127.0.0.1:" + port, "01", "02", "03"};
    const std::vector<std::string> python = {"/usr/bin/python3", "-c",
                                             "import socket,sys\n"
                                             "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                                             "s.settimeout(1)\n"
                                             "s.sendto(b'\\x01\\x02\\x03',('127.0.0.1'," +
                                                 port +
                                                 "))\n"
                                                 "sys.exit(0 if s.recvfrom(8192)[0]==b'\\x01\\x02\\x03' else 1)\n"};

    // One of each first, unmeasured: page cache and dynamic loader warm.
    TimeProcess(cli);
    TimeProcess(python);
    std::vector<double> cliMs;
    std::vector<double> pythonMs;
    for (int i = 0; i < runs; ++i) {
        const double c = TimeProcess(cli);
        const double p = TimeProcess(python);
        if (c < 0 || p < 0) {
            std::fprintf(stderr, "run %d failed (ovelin-cli %s, python %s)\n", i, c < 0 ? "failed" : "ok",
                         p < 0 ? "failed" : "ok");
            return 1;
        }
        cliMs.push_back(c);
        pythonMs.push_back(p);
    }
    const double cliMedian = Percentile(cliMs, 0.5);
    const double pythonMedian = Percentile(pythonMs, 0.5);
    std::printf("one UDP request/reply as a whole process, start to exit, %d runs each\n", runs);
    std::printf("  ovelin-cli send --udp   median %7.2f ms   p90 %7.2f ms\n", cliMedian, Percentile(cliMs, 0.9));
    std::printf("  python3 socket client   median %7.2f ms   p90 %7.2f ms\n", pythonMedian, Percentile(pythonMs, 0.9));
    std::printf("  ratio of medians (ovelin-cli / python3): %.2f\n", cliMedian / pythonMedian);
    return 0;
}
