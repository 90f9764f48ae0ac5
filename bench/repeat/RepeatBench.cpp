// The repeat loop as the user runs it: the real window (offscreen) in loop
// mode over UDP to a local peer of the bench's own. The peer is a thread that
// stamps each datagram on CLOCK_MONOTONIC as recvfrom returns it and echoes
// it, so every frame completes at once and the loop is paced by timer 1
// alone. Each frame carries the same bytes (the loop resends the buffer), so
// loss is counted: frames at the peer and replies in the window against the
// count asked for.
//
// Printed per run: frames asked / at the peer / replies shown, the median
// period, the median, p99 and largest |period - D|, and the drift of the last
// frame from (N - 1) x D; for the window, its thread's CPU time per frame.
// Each window run is followed by a bare run (a precise QTimer doing one sendto
// per tick on the same loop): the floor that the machine's scheduling sets,
// to tell the window's own cost from it.
//
//   bench_repeat [runs]   (default 3; delays 10 ms x 200 frames, 100 ms x 50)

#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/OvelinDlg.h"
#include "msgtext/Console.h"
#include "support/EventLoop.h"
#include "support/Figures.h"
#include "support/Loopback.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;

using benchsupport::NowNs;
using benchsupport::RunEventLoop;

// CPU time of the GUI thread, which runs the loop, the channel and the
// reply view.
class CpuMeter {
public:
    void Reset() { start = NowNs(CLOCK_THREAD_CPUTIME_ID); }
    double Ms() const { return static_cast<double>(NowNs(CLOCK_THREAD_CPUTIME_ID) - start) / 1e6; }

private:
    long long start = 0;
};

// Stamps and echoes every datagram until stopped.
class Peer {
public:
    Peer() {
        fd = testsupport::BoundLoopbackSocket(SOCK_DGRAM, 0);
        port = testsupport::LocalPortOf(fd);
        timeval tick{0, 50'000};  // lets the thread see the stop request
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        worker = std::thread([this] { Run(); });
    }
    ~Peer() {
        stop = true;
        worker.join();
        close(fd);
    }
    std::vector<long long> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<long long> out;
        out.swap(stamps);
        return out;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return stamps.size();
    }
    std::uint16_t port = 0;

private:
    void Run() {
        unsigned char buffer[2048];
        while (!stop) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            const long long at = NowNs();
            {
                std::lock_guard<std::mutex> lock(mutex);
                stamps.push_back(at);
            }
            sendto(fd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&from), len);
        }
    }
    int fd = -1;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<long long> stamps;
    std::thread worker;
};

// By nearest rank, as this bench has always printed it (not the rounding of
// benchsupport::Percentile): the p99 of 200 periods is the second largest.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(index, v.size() - 1)];
}

void Report(const char* what, unsigned delayMs, unsigned frames, const std::vector<long long>& stamps, int replies) {
    std::vector<double> periods;
    std::vector<double> errors;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double period = static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6;
        periods.push_back(period);
        errors.push_back(std::fabs(period - delayMs));
    }
    const double drift = stamps.size() >= 2
        ? static_cast<double>(stamps.back() - stamps.front()) / 1e6 - static_cast<double>((stamps.size() - 1) * delayMs)
        : 0;
    const std::string shown = replies < 0 ? "-" : std::to_string(replies);
    std::printf("%-6s D=%3u ms  frames %u / peer %zu / replies %s  lost %lld  period median %.3f ms  "
                "|err| median %.3f p99 %.3f max %.3f ms  drift %+.2f ms\n",
                what, delayMs, frames, stamps.size(), shown.c_str(),
                static_cast<long long>(frames) - static_cast<long long>(stamps.size()), Percentile(periods, 0.5),
                Percentile(errors, 0.5), Percentile(errors, 0.99),
                errors.empty() ? 0.0 : *std::max_element(errors.begin(), errors.end()), drift);
    std::fflush(stdout);
}

void RunWindow(ui::COvelinWindow& window, Peer& peer, CpuMeter& cpu, unsigned delayMs, unsigned frames) {
    window.SetControlText(c::RepeatCount, std::to_string(frames));
    window.SetControlText(c::RepeatDelay, std::to_string(delayMs));
    auto* send = qobject_cast<QAbstractButton*>(window.Control(c::Send));
    peer.Take();
    cpu.Reset();
    send->click();
    const int budget = static_cast<int>(frames * delayMs) + 10000;
    RunEventLoop(budget, [&] { return send->text() == QStringLiteral("发送") && peer.Count() >= frames; });
    RunEventLoop(2000, [&] { return window.Logic().replyCount >= static_cast<int>(frames); });
    Report("window", delayMs, frames, peer.Take(), window.Logic().replyCount);
    std::printf("         GUI thread: %.3f ms CPU per frame\n", cpu.Ms() / frames);
}

// The floor on this machine: a bare precise QTimer on the same event loop
// sending the same datagram with one sendto per tick (replies not read).
void RunBare(Peer& peer, unsigned delayMs, unsigned frames) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = testsupport::Loopback(peer.port);
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned sent = 0;
    auto sendOne = [&] {
        if (sent < frames) {
            ++sent;
            sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    };
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, sendOne);
    peer.Take();
    timer.start(static_cast<int>(delayMs));
    sendOne();
    RunEventLoop(static_cast<int>(frames * delayMs) + 10000, [&] { return peer.Count() >= frames; });
    timer.stop();
    Report("bare", delayMs, frames, peer.Take(), -1);
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    ui::InstallMessageBoxPresenter();

    Peer peer;
    CpuMeter cpu;
    ui::COvelinWindow window;
    window.show();
    qobject_cast<QAbstractButton*>(window.Control(c::ChannelUdp))->click();
    qobject_cast<QAbstractButton*>(window.Control(c::ModeLoop))->click();
    window.SetIpAddress(c::DestIp, 0x7F000001);
    window.SetControlText(c::DestPort, std::to_string(peer.port));
    window.SetControlText(c::Message, "01 02 03 04 05 06 07 08");

    for (int run = 0; run < runs; ++run) {
        RunWindow(window, peer, cpu, 10, 200);
        RunBare(peer, 10, 200);
        RunWindow(window, peer, cpu, 100, 50);
        RunBare(peer, 100, 50);
    }
    return 0;
}
