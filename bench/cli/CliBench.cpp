// Prints the wall time of one UDP request/reply made by a whole process,
// start to exit: `ovelin-cli send --udp` beside a bare Python socket client
// (/usr/bin/python3 -c ...), both against an echo thread of this program.
// Runs alternate so that both see the same machine load; medians, p90 and
// the ratio of the medians.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/Figures.h"
#include "support/ProcessTime.h"
#include "support/UdpEcho.h"

using benchsupport::Median;
using benchsupport::Percentile;
using benchsupport::TimeProcessMs;

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    testsupport::EchoThread echo;
    const std::string port = std::to_string(echo.port);
    const benchsupport::TimedProgram cli = {"ovelin-cli",
                                            {OVELIN_CLI_PATH, "send", "--udp", "127.0.0.1:" + port, "01", "02", "03"}};
    const benchsupport::TimedProgram python = {"python",
                                               {"/usr/bin/python3", "-c",
                                                "import socket,sys\n"
                                                "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                                                "s.settimeout(1)\n"
                                                "s.sendto(b'\\x01\\x02\\x03',('127.0.0.1'," +
                                                    port +
                                                    "))\n"
                                                    "sys.exit(0 if s.recvfrom(8192)[0]==b'\\x01\\x02\\x03' else 1)\n"}};

    // One of each first, unmeasured: page cache and dynamic loader warm.
    TimeProcessMs(cli);
    TimeProcessMs(python);
    const auto ms = benchsupport::TimeByTurns(cli, python, runs);
    if (!ms) return 1;
    const auto& [cliMs, pythonMs] = *ms;
    const double cliMedian = Median(cliMs);
    const double pythonMedian = Median(pythonMs);
    std::printf("one UDP request/reply as a whole process, start to exit, %d runs each\n", runs);
    std::printf("  ovelin-cli send --udp   median %7.2f ms   p90 %7.2f ms\n", cliMedian, Percentile(cliMs, 0.9));
    std::printf("  python3 socket client   median %7.2f ms   p90 %7.2f ms\n", pythonMedian, Percentile(pythonMs, 0.9));
    std::printf("  ratio of medians (ovelin-cli / python3): %.2f\n", cliMedian / pythonMedian);
    return 0;
}
