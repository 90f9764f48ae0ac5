// Prints how many exchanges a second `ovelin-cli run` makes against a UDP
// echo thread of this program (a sequence of one send-and-expect step
// repeated N times, with a transaction counter), beside a bare
// `ovelin-cli send --count N --delay 0` loop against the same echo, each
// as a whole process from start to exit. Runs alternate so that both see
// the same machine load; medians and their ratio. The send loop keeps its
// shortest period of 10 ms between frames; the run sends each step's frame
// as soon as the one before has ended, so it makes ten times as many
// exchanges, and a bare blocking socket against the same echo gives the
// ceiling of either. Then the same sequence in the real window's sequence
// panel (offscreen), from "运行" to the run's end: every step also makes
// its reply-view entry, statistics row and step row.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/DialogHost.h"
#include "msgtext/Console.h"
#include "support/Figures.h"
#include "support/Loopback.h"
#include "support/ProcessTime.h"
#include "support/TempDir.h"
#include "support/UdpEcho.h"
#include "ui/OvelinWindow.h"
#include "ui/SequencePanel.h"

namespace {

using benchsupport::Median;
using Clock = std::chrono::steady_clock;

// Exchanges per second of processes that made `exchanges` each in `ms`.
std::vector<double> Rates(const std::vector<double>& ms, int exchanges) {
    std::vector<double> rates;
    for (double each : ms) rates.push_back(exchanges / (each / 1000));
    return rates;
}

// Steps per second of the window's sequence panel running `file` on the
// window's channel, from the press of "运行" to the run's end; negative when
// a step failed or the run did not end.
double WindowRate(ui::COvelinWindow& window, const std::string& file, int steps) {
    ui::SequencePanel& panel = window.Sequences();
    if (!panel.Open(file)) return -1;
    // The event loop as the program runs it, with no sleep between its turns.
    QSignalSpy ended(&panel, &ui::SequencePanel::runEnded);
    const Clock::time_point start = Clock::now();
    if (!panel.Run()) return -1;
    if (ended.isEmpty() && !ended.wait(600000)) return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const QString passed = QStringLiteral("通过 %1  失败 0").arg(steps);
    return panel.SummaryText().startsWith(passed) ? steps / seconds : -1;
}

}  // namespace

// Exchanges per second of a blocking socket sending and reading back the
// same frames, nothing else in between.
double BareSocketRate(std::uint16_t port, int exchanges) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = testsupport::Loopback(port);
    const timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    unsigned char frame[4] = {0x01, 0, 0, 0x03};
    unsigned char reply[64];
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < exchanges; ++i) {
        frame[1] = static_cast<unsigned char>(i >> 8);
        frame[2] = static_cast<unsigned char>(i);
        ::sendto(fd, frame, sizeof frame, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (::recv(fd, reply, sizeof reply, 0) != sizeof frame) {
            ::close(fd);
            return -1;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return exchanges / seconds;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int exchanges = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int steps = 10 * exchanges;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    testsupport::EchoThread echo;
    const std::string peer = "127.0.0.1:" + std::to_string(echo.port);
    testsupport::TempDir dir("ovelin-bench-sequence");
    const std::string file = dir.path + "/echo.toml";
    std::ofstream(file) << "format = \"ovelin-sequence\"\nversion = 1\n"
                           "[[step]]\nrepeat = "
                        << steps
                        << "\ncounter = \"n\"\ncounter-bytes = 2\n"
                           "  [[step.step]]\n  send = \"01 {n} 03\"\n  expect = \"01 {n} 03\"\n";
    const benchsupport::TimedProgram run = {"run", {OVELIN_CLI_PATH, "run", file, "--udp", peer}};
    const benchsupport::TimedProgram send = {"send",
                                             {OVELIN_CLI_PATH, "send", "--udp", peer, "--count",
                                              std::to_string(exchanges), "--delay", "0", "01", "02", "03"}};
    const auto ms = benchsupport::TimeByTurns(run, send, runs);
    if (!ms) return 1;
    const std::vector<double> runRates = Rates(ms->first, steps);
    const std::vector<double> sendRates = Rates(ms->second, exchanges);
    const double runMedian = Median(runRates);
    const double sendMedian = Median(sendRates);
    const double bare = BareSocketRate(echo.port, steps);
    std::printf("exchanges with a UDP echo thread, whole process start to exit, median of %d runs\n", runs);
    std::printf("  ovelin-cli run, repeat %d with a counter     %9.1f steps/s\n", steps, runMedian);
    std::printf("  ovelin-cli send --count %d --delay 0          %9.1f frames/s\n", exchanges, sendMedian);
    std::printf("  bare blocking socket, %d exchanges          %9.1f exchanges/s\n", steps, bare);
    std::printf("  run / send: %.0f %%\n", 100.0 * runMedian / sendMedian);

    // The terminal's copy of each frame is not what is measured.
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    ui::COvelinWindow window;
    window.show();
    qobject_cast<QAbstractButton*>(window.Control(app::ctl::ChannelUdp))->click();
    window.SetIpAddress(app::ctl::DestIp, 0x7F000001);
    qobject_cast<QLineEdit*>(window.Control(app::ctl::DestPort))->setText(QString::number(echo.port));
    std::vector<double> windowRates;
    std::vector<long> resident;
    for (int i = 0; i < runs; ++i) {
        const double w = WindowRate(window, file, steps);
        if (w < 0) {
            std::fprintf(stderr, "window run %d failed: %s\n", i,
                         window.Sequences().SummaryText().toStdString().c_str());
            return 1;
        }
        windowRates.push_back(w);
        resident.push_back(testsupport::ResidentKiB());
    }
    const double windowMedian = Median(windowRates);
    std::printf("the window's sequence panel (offscreen), same file, \"运行\" to the end, median of %d runs\n", runs);
    std::printf("  window, repeat %d with a counter             %9.1f steps/s\n", steps, windowMedian);
    std::printf("  window / send: %.0f %%   window / run: %.0f %%\n", 100.0 * windowMedian / sendMedian,
                100.0 * windowMedian / runMedian);
    std::printf("  resident memory after each window run:");
    for (long kib : resident) std::printf(" %ld", kib);
    std::printf(" KiB\n");
    return 0;
}
