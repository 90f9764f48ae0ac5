// Time from process start to the main window shown, and the resident memory
// once it is shown. The parent starts this program again as a child that
// builds the real window on the offscreen platform (as the program does at
// start-up) and reports when it is shown; the time runs from just before the
// fork to that moment, so it covers exec, loading and toolkit start.
//
//   bench_startup [runs]   (default 15)

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msgtext/Console.h"
#include "support/Figures.h"
#include "support/Processes.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/OvelinWindow.h"

namespace {

using benchsupport::Median;
using benchsupport::NowNs;

int Child(int argc, char** argv, int reportFd) {
    QApplication application(argc, argv);
    QApplication::setFont(ui::DialogFont());
    QApplication::setWindowIcon(ui::AppIcon());
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    ui::InstallMessageBoxPresenter();
    ui::COvelinWindow window;
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();  // the first paint
    const long long shown = NowNs();
    const long rss = testsupport::ResidentKiB();
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld %ld\n", shown, rss);
    if (write(reportFd, line, static_cast<std::size_t>(n)) != n) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv, std::atoi(argv[2]));

    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 15;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<double> ms;
    std::vector<double> mb;
    for (int run = 0; run < runs; ++run) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        const long long start = NowNs();
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/proc/self/exe", argv[0], "--child", fd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[128] = {};
        std::size_t got = 0;
        ssize_t n = 0;
        while ((n = read(fds[0], buffer + got, sizeof buffer - 1 - got)) > 0) got += static_cast<std::size_t>(n);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        long long shown = 0;
        long rss = 0;
        if (std::sscanf(buffer, "%lld %ld", &shown, &rss) != 2) {
            std::fprintf(stderr, "run %d: the child reported nothing (status %d)\n", run, status);
            return 1;
        }
        ms.push_back(static_cast<double>(shown - start) / 1e6);
        mb.push_back(static_cast<double>(rss) / 1024.0);
    }
    std::printf("startup to window shown (offscreen), %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", runs,
                Median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::printf("resident memory once shown: median %.1f MB, max %.1f MB\n", Median(mb),
                *std::max_element(mb.begin(), mb.end()));
    return 0;
}
