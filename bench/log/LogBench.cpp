// Prints the CPU that a listening ovelin-cli spends per reply under a paced
// UDP flood of 1 000 and 10 000 datagrams a second, with `--log FILE` and
// without. A run's CPU is the process's user and system time, that of the
// children it started and reaped included, less the median of idle runs of
// the same length; divided by the replies the run reported. Runs alternate
// so that all see the same machine load; medians of each.
//
//   bench_log [runs] [seconds of flood per run] [ovelin-cli to measure]

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/Loopback.h"
#include "support/Processes.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Outcome {
    double cpuMs = -1;  // negative: the run failed
    long replies = 0;
    long logLines = 0;
};

double CpuMs(const rusage& usage) {
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long FileSize(const std::string& path) {
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : 0;
}

// A UDP port that nothing is bound to a moment ago.
std::uint16_t FreeUdpPort() {
    const int fd = testsupport::BoundLoopbackSocket(SOCK_DGRAM);
    const std::uint16_t port = testsupport::LocalPortOf(fd);
    ::close(fd);
    return port;
}

// One listening run: started, probed until it prints, flooded at `rate`
// datagrams a second (none: idle) for `seconds`, then ended by SIGTERM.
Outcome ListenRun(const std::string& program, const std::string& dir, int rate, bool log, double seconds) {
    const std::uint16_t port = FreeUdpPort();
    const std::string out = dir + "/out.json";
    const std::string logFile = dir + "/exchanges.log";
    ::unlink(logFile.c_str());
    std::vector<std::string> args = {program, "listen", "--udp", std::to_string(port), "--json"};
    if (log) args.insert(args.end(), {"--log", logFile});
    pid_t pid = -1;
    if (testsupport::Spawn(pid, args, {.nullStdin = true, .stdoutFile = out.c_str()}) != 0) return {};

    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = testsupport::Loopback(port);
    const unsigned char frame[] = {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};
    const auto send = [&] {
        ::sendto(sender, frame, sizeof frame, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    // Listening once the first probe is printed.
    const Clock::time_point giveUp = Clock::now() + 10s;
    while (FileSize(out) == 0 && Clock::now() < giveUp) {
        send();
        std::this_thread::sleep_for(20ms);
    }
    const Clock::time_point start = Clock::now();
    const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long sent = 0;
    for (Clock::time_point now = start; now - start < length; now = Clock::now()) {
        const auto due = static_cast<long>(rate * std::chrono::duration<double>(now - start).count());
        for (; sent < due; ++sent) send();
        std::this_thread::sleep_for(100us);
    }
    ::close(sender);
    std::this_thread::sleep_for(300ms);
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};

    Outcome o;
    std::smatch m;
    const std::string printed = testsupport::ReadFile(out);
    if (!std::regex_search(printed, m, std::regex(R"("event":"summary".*"replies":(\d+))"))) return {};
    o.replies = std::stol(m[1]);
    if (log) o.logLines = static_cast<long>(testsupport::FileLines(logFile).size());
    o.cpuMs = CpuMs(usage);
    return o;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 2.0;
    const std::string program = argc > 3 ? argv[3] : OVELIN_CLI_PATH;
    testsupport::TempDir dir("ovelin-logbench");
    if (dir.path.empty()) return 1;

    constexpr int kRates[] = {1000, 10000};
    struct Series {
        int rate;
        bool log;
        std::vector<double> cpuMs;
        std::vector<double> replies;
        std::vector<double> logLines;
    };
    std::vector<Series> series;
    for (const int rate : kRates) {
        series.push_back({rate, false, {}, {}, {}});
        series.push_back({rate, true, {}, {}, {}});
    }
    std::vector<double> idleMs;

    ListenRun(program, dir.path, 0, true, 0.5);  // page cache and dynamic loader warm
    for (int i = 0; i < runs; ++i) {
        const Outcome idle = ListenRun(program, dir.path, 0, false, seconds);
        if (idle.cpuMs < 0) {
            std::fprintf(stderr, "idle run %d failed\n", i);
            return 1;
        }
        idleMs.push_back(idle.cpuMs);
        for (Series& s : series) {
            const Outcome o = ListenRun(program, dir.path, s.rate, s.log, seconds);
            if (o.cpuMs < 0 || o.replies == 0) {
                std::fprintf(stderr, "run %d at %d/s (log %s) failed\n", i, s.rate, s.log ? "on" : "off");
                return 1;
            }
            s.cpuMs.push_back(o.cpuMs);
            s.replies.push_back(static_cast<double>(o.replies));
            s.logLines.push_back(static_cast<double>(o.logLines));
        }
    }

    const double idle = Median(idleMs);
    std::printf("%s\n", program.c_str());
    std::printf("listening ovelin-cli under a paced UDP flood: %.1f s per run, %d runs each, medians\n", seconds, runs);
    std::printf("  idle run (no flood): %.1f ms CPU\n", idle);
    std::printf("  %-9s %-4s %9s %9s %10s %14s\n", "rate", "log", "replies", "logged", "CPU ms", "CPU/reply us");
    std::vector<double> perReply;
    for (const Series& s : series) {
        std::vector<double> each;
        for (std::size_t i = 0; i < s.cpuMs.size(); ++i) each.push_back((s.cpuMs[i] - idle) * 1e3 / s.replies[i]);
        perReply.push_back(Median(each));
        std::printf("  %6d/s  %-4s %9.0f %9.0f %10.1f %14.2f\n", s.rate, s.log ? "on" : "off", Median(s.replies),
                    Median(s.logLines), Median(s.cpuMs), perReply.back());
    }
    for (std::size_t r = 0; r < std::size(kRates); ++r) {
        const double off = perReply[2 * r];
        const double on = perReply[2 * r + 1];
        std::printf("  at %5d/s: CPU per logged line %+.2f us, logging costs %+.0f %% per reply\n", kRates[r], on - off,
                    (on - off) * 100 / off);
    }
    std::printf("  (target at 10000/s: logging costs at most +25 %% per reply)\n");
    return 0;
}
