// What a loop costs: the real window (offscreen) runs "循环发收" every 10 ms
// against a UDP echo on loopback for a fixed time. The echo is a child
// process, so that getrusage(RUSAGE_SELF) counts the program alone: its CPU
// time over the wall time, as a percentage of one core. The statistics row
// is counted each time its text changes, which is when it is repainted.
//
//   bench_loopcost [seconds per run] [runs]   (default 5 s, 3 runs)

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>

#include "app/OvelinDlg.h"
#include "msgtext/Console.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;

// Echoes every datagram on a loopback port until killed; returns its pid.
pid_t StartEcho(std::uint16_t& port) {
    const int fd = testsupport::BoundLoopbackSocket(SOCK_DGRAM, 0);
    port = testsupport::LocalPortOf(fd);
    const pid_t pid = fork();
    if (pid == 0) {
        unsigned char buffer[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n >= 0) sendto(fd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        }
    }
    close(fd);
    return pid;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 3;
    std::uint16_t port = 0;
    const pid_t echo = StartEcho(port);

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    ui::InstallMessageBoxPresenter();

    ui::COvelinWindow window;
    window.show();
    long statsChanges = 0;
    if (auto* stats = qobject_cast<QLineEdit*>(window.Control(c::Stats))) {
        QObject::connect(stats, &QLineEdit::textChanged, [&] { ++statsChanges; });
    }
    qobject_cast<QAbstractButton*>(window.Control(c::ChannelUdp))->click();
    qobject_cast<QAbstractButton*>(window.Control(c::ModeLoop))->click();
    window.SetIpAddress(c::DestIp, 0x7F000001);
    window.SetControlText(c::DestPort, std::to_string(port));
    window.SetControlText(c::Message, "01 02 03 04 05 06 07 08");
    window.SetControlText(c::RepeatCount, "1000000");
    window.SetControlText(c::RepeatDelay, "10");
    auto* send = qobject_cast<QAbstractButton*>(window.Control(c::Send));

    for (int run = 0; run < runs; ++run) {
        send->click();
        benchsupport::RunEventLoop(500);  // past the start
        statsChanges = 0;
        const int repliesBefore = window.Logic().replyCount;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = CpuSeconds();
        benchsupport::RunEventLoop(seconds * 1000);
        const double cpu = CpuSeconds() - cpuBefore;
        const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const int replies = window.Logic().replyCount - repliesBefore;
        send->click();  // 停止
        benchsupport::RunEventLoop(300);
        std::printf("10 ms loop, %.1f s: CPU %.1f %% of a core  replies %d (%.1f/s)  stats row repaints %.1f/s\n",
                    elapsed, 100.0 * cpu / elapsed, replies, replies / elapsed, statsChanges / elapsed);
        std::fflush(stdout);
    }
    kill(echo, SIGKILL);
    waitpid(echo, nullptr, 0);
    return 0;
}
