// Prints, against pymodbus's RTU slave on a socat pty pair at 9600 8N1
// (socat, mbpoll and Debian's python3-pymodbus must be installed):
//   process - the wall time of one read of holding register 0 as a whole
//             process, start to exit: `ovelin-cli send --serial ... --crc`
//             and `mbpoll -1`, alternating, every run and the medians
//   start   - start-up and exit alone, nothing read: `ovelin-cli --help`
//             and `mbpoll -h`, alternating, and the medians
//   reply   - the serial channel's round trip of the same read, its reply
//             ended by its Modbus length and, alternating, by the quiet gap
//             of 50 ms as before the length was known

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "comm/serial/NetSerial.h"
#include "msgtext/Console.h"
#include "support/Figures.h"
#include "support/ProcessTime.h"
#include "support/Processes.h"
#include "support/SerialPeers.h"

namespace {

using benchsupport::Median;
using benchsupport::TimeProcessMs;
using Clock = std::chrono::steady_clock;

const std::vector<std::uint8_t> kRead = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};

// The machine's load averages (1, 5, 15 minutes): a process's start-up is
// mostly CPU, which other work on the machine stretches.
std::string LoadAverages() {
    std::string one, five, fifteen;
    std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Hears the reply of the read as plain traffic.
class Reply : public Comm::ICommListener {
public:
    void OnReceive(Comm::IComm*, const std::uint8_t* data, std::int32_t length, std::string) override {
        bytes.assign(data, data + length);
        at = Clock::now();
        if (quit) quit();
    }
    std::vector<std::uint8_t> bytes;
    Clock::time_point at{};
    std::function<void()> quit;
};

// From the request to the reply's delivery, in milliseconds; negative
// without the whole reply. By its length: the channel sends the read as a
// frame, so its reply ends as the channel ends it. By the gap: the read
// goes to the driver without the reply's end, as every frame did before.
double TimeReply(Comm::CNetSerial& channel, Reply& reply, bool byLength) {
    reply.bytes.clear();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    reply.quit = [&loop] { loop.quit(); };
    const Clock::time_point start = Clock::now();
    if (byLength) {
        channel.Send(Comm::CommFrame{true, kRead.data(), static_cast<std::int32_t>(kRead.size()), 1000, &reply});
    } else {
        channel.Driver().RequestTransmit(kRead.data(), kRead.size());
    }
    loop.exec();
    reply.quit = nullptr;
    if (reply.bytes != std::vector<std::uint8_t>{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}) return -1;
    return std::chrono::duration<double, std::milli>(reply.at - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QCoreApplication app(argc, argv);
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    serialtest::PtyPair pair;
    if (!pair.Ready()) {
        std::fprintf(stderr, "socat made no pty pair\n");
        return 1;
    }
    serialtest::Child slave({"/usr/bin/python3", OVELIN_MODBUS_SLAVE, pair.b});
    const testsupport::SpawnOptions quiet{.nullStdout = true, .nullStderr = true};
    const benchsupport::TimedProgram cli = {
        "ovelin-cli",
        {OVELIN_CLI_PATH, "send", "--serial", pair.a, "--crc", "--timeout", "1000", "01", "03 00 00 00 01"},
        quiet};
    const benchsupport::TimedProgram mbpoll = {
        "mbpoll",
        {"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-r", "1", "-c", "1", "-1", pair.a},
        quiet};
    // Until the slave listens; then one of each unmeasured, caches warm.
    bool ready = false;
    for (int i = 0; i < 40 && !ready; ++i) ready = TimeProcessMs(cli) >= 0;
    if (!ready || TimeProcessMs(mbpoll) < 0) {
        std::fprintf(stderr, "the slave does not answer ovelin-cli and mbpoll\n");
        return 1;
    }

    std::printf("load average %s\n", LoadAverages().c_str());
    std::printf("one read of holding register 0 at 9600 8N1 as a whole process, start to exit (ms)\n");
    std::printf("  run  ovelin-cli   mbpoll\n");
    const auto read = benchsupport::TimeByTurns(
        cli, mbpoll, runs, [](int run, double c, double m) { std::printf("  %3d  %10.2f  %7.2f\n", run + 1, c, m); });
    if (!read) return 1;
    const auto& [cliMs, mbpollMs] = *read;
    std::printf("  median  ovelin-cli %.2f ms   mbpoll %.2f ms   ratio %.2f\n", Median(cliMs), Median(mbpollMs),
                Median(cliMs) / Median(mbpollMs));
    std::printf("  load average %s\n", LoadAverages().c_str());

    const auto alone = benchsupport::TimeByTurns({"ovelin-cli --help", {OVELIN_CLI_PATH, "--help"}},
                                                 {"mbpoll -h", {"mbpoll", "-h"}}, runs);
    if (!alone) return 1;
    std::printf("start-up and exit alone, nothing read, %d runs each (ms)\n", runs);
    std::printf("  median  ovelin-cli --help %.2f ms   mbpoll -h %.2f ms\n", Median(alone->first),
                Median(alone->second));

    // The same read through the serial channel in this process: the reply
    // ended by its length, and by the 50 ms gap as before.
    Comm::CNetSerial channel;
    Reply reply;
    channel.AddListener(&reply);
    if (!channel.Open(pair.a + ":9600:N:8:1") || !channel.Start()) {
        std::fprintf(stderr, "the serial channel did not open %s\n", pair.a.c_str());
        return 1;
    }
    std::vector<double> lengthMs;
    std::vector<double> gapMs;
    for (int i = 0; i < runs; ++i) {
        const double byLength = TimeReply(channel, reply, true);
        const double byGap = TimeReply(channel, reply, false);
        if (byLength < 0 || byGap < 0) {
            std::fprintf(stderr, "round trip %d: no whole reply\n", i);
            return 1;
        }
        lengthMs.push_back(byLength);
        gapMs.push_back(byGap);
    }
    std::printf("round trip of the read in the serial channel, %d runs each (ms)\n", runs);
    std::printf("  reply ended by its Modbus length  median %7.2f  max %7.2f\n", Median(lengthMs),
                *std::max_element(lengthMs.begin(), lengthMs.end()));
    std::printf("  reply ended by the 50 ms gap      median %7.2f  max %7.2f\n", Median(gapMs),
                *std::max_element(gapMs.begin(), gapMs.end()));
    return 0;
}
