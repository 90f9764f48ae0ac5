// The reply view of the real main window on the offscreen platform.
//
// Bursts: reports fed at full speed, one batch per event-loop pass, as
// socket notifications would come. Prints the reports handled per second and
// the longest gap seen by a 1 ms probe timer (how long the window could not
// react), and whether the view showed exactly the window's text once the
// burst ended. One case has the largest message the box takes (64000 bytes
// as hex text) typed in.
//
// Logging: the 8-byte and the 640-byte burst with every report appended to
// a log file and without, alternating, five rounds each; prints the median
// reports per second of each, the share that logging keeps, and the window
// thread's CPU time per report (the thread that writes the log's lines).
//
// Steady: a real UDP watch channel, the listen box checked, fed with 64-byte
// datagrams at a steady rate by a sender thread, in the hex view and in the
// text view (there each datagram holds 0 to 6 zero bytes, which the view
// leaves out, so entries differ in length and the limit's cut wanders
// through them as it does with real traffic). Prints the GUI thread's
// CPU time, the entries shown against the datagrams sent, and how often the
// view's whole document was laid out afresh.
//
//   bench_replyview [seconds per burst case] [seconds per steady case]
//   (defaults 2 and 10)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/OvelinDlg.h"
#include "msgtext/Console.h"
#include "msgtext/MessageCodec.h"
#include "support/Figures.h"
#include "support/Loopback.h"
#include "ui/DialogUnits.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;
using benchsupport::Median;
using benchsupport::NowNs;

struct Case {
    const char* name;
    int bytes;
    int batch;
    bool textView;
    bool longMessage;
    bool logging = false;  // every report appended to a log file
};

bool ViewIsExact(ui::COvelinWindow& window) {
    QElapsedTimer settle;
    settle.start();
    while (window.ReplyViewRepaintPending() && settle.elapsed() < 5000) QCoreApplication::processEvents();
    return window.ReplyViewWidgetText() == ui::ReplyViewText(window.Logic().replyText);
}

struct CaseResult {
    double reportsPerSecond = 0;
    double cpuMicrosecondsPerReport = 0;  // the GUI thread's
};

double ThreadCpuSeconds() { return static_cast<double>(NowNs(CLOCK_THREAD_CPUTIME_ID)) / 1e9; }

CaseResult RunCase(const Case& c, double seconds, bool print = true) {
    ui::COvelinWindow window;
    window.show();
    QCoreApplication::processEvents();
    app::COvelinDlg& logic = window.Logic();
    window.SetChecked(c::ViewHex, !c.textView);
    window.SetChecked(c::ViewAsc, c.textView);
    char logPath[] = "/tmp/ovelin-bench-log-XXXXXX";
    if (c.logging) {
        const int fd = mkstemp(logPath);
        if (fd >= 0) close(fd);
        logic.StartLog(logPath);
    }
    if (c.longMessage) {
        const std::vector<std::uint8_t> message(msgtext::kSendBufferSize, 0x5A);
        window.SetControlText(c::Message, msgtext::TidyText(message.data(), message.size()));
    }

    std::vector<std::uint8_t> payload(static_cast<std::size_t>(c.bytes));
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>('A' + i % 26);

    long long reports = 0;
    QElapsedTimer clock;
    QTimer feeder;
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < c.batch; ++i) {
            logic.OnReceive(nullptr, payload.data(), c.bytes, "ip:127.0.0.1 port:40000");
        }
        reports += c.batch;
    });

    qint64 lastProbe = 0;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastProbe);
        lastProbe = now;
    });

    const double cpuBefore = ThreadCpuSeconds();
    clock.start();
    feeder.start();
    probe.start();
    const qint64 end = static_cast<qint64>(seconds * 1e9);
    while (clock.nsecsElapsed() < end) QCoreApplication::processEvents(QEventLoop::AllEvents);
    feeder.stop();
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    probe.stop();
    const bool exact = ViewIsExact(window);
    if (c.logging) {
        logic.StopLog();
        unlink(logPath);
    }

    if (print || !exact) {
        std::printf("%-36s %9lld reports in %.2f s = %8.0f reports/s, longest stall %6.1f ms, view exact: %s\n", c.name,
                    reports, elapsed, static_cast<double>(reports) / elapsed, static_cast<double>(longestGap) / 1e6,
                    exact ? "yes" : "NO");
    }
    return {static_cast<double>(reports) / elapsed, cpu * 1e6 / static_cast<double>(std::max(reports, 1LL))};
}

// Returns the share of the reports per second that logging keeps.
double CompareLogging(const char* name, int bytes, double seconds) {
    constexpr int kRounds = 6;
    std::vector<double> offRates, onRates, offCpu, onCpu;
    for (int round = 0; round < kRounds; ++round) {
        // Off-on, then on-off: neither side always runs second.
        const bool order[2] = {round % 2 == 1, round % 2 == 0};
        for (const bool logging : order) {
            const Case c{name, bytes, 1, false, false, logging};
            const CaseResult r = RunCase(c, seconds, false);
            (logging ? onRates : offRates).push_back(r.reportsPerSecond);
            (logging ? onCpu : offCpu).push_back(r.cpuMicrosecondsPerReport);
        }
    }
    const double keeps = Median(onRates) / Median(offRates);
    std::printf(
        "logging, %-26s off %8.0f / on %8.0f reports/s (medians of %d runs of %.1f s, alternating), keeps %3.0f %%; "
        "GUI thread %.2f -> %.2f us per report\n",
        name, Median(offRates), Median(onRates), kRounds, seconds, 100.0 * keeps, Median(offCpu), Median(onCpu));
    return keeps;
}

// Runs the window's event loop, waiting for events as the program does.
void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sends 64-byte datagrams to the port at a steady rate until stopped.
class Sender {
public:
    Sender(std::uint16_t port, int perSecond) {
        worker = std::thread([this, port, perSecond] {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const sockaddr_in to = testsupport::Loopback(port);
            std::uint8_t datagram[64];
            for (std::size_t i = 0; i < sizeof datagram; ++i) datagram[i] = static_cast<std::uint8_t>(i * 7);
            const long long period = 1'000'000'000LL / perSecond;
            long long next = NowNs(CLOCK_MONOTONIC);
            while (!stop.load()) {
                const long long n = sent.load();
                for (long long i = 0; i < 7; ++i) datagram[i] = i < n % 7 ? 0 : static_cast<std::uint8_t>('a' + i);
                if (sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0) {
                    sent.fetch_add(1);
                }
                next += period;
                const timespec at{static_cast<time_t>(next / 1'000'000'000LL),
                                  static_cast<long>(next % 1'000'000'000LL)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            }
            close(fd);
        });
    }
    ~Sender() {
        stop.store(true);
        worker.join();
    }
    long long Sent() const { return sent.load(); }

private:
    std::atomic<bool> stop{false};
    std::atomic<long long> sent{0};
    std::thread worker;
};

void RunSteady(int perSecond, double seconds, bool textView) {
    ui::COvelinWindow window;
    window.show();
    QCoreApplication::processEvents();
    app::COvelinDlg& logic = window.Logic();
    auto click = [&](int id) { static_cast<QAbstractButton*>(window.Control(id))->click(); };

    std::uint16_t port = 0;
    {
        const int probe = testsupport::BoundLoopbackSocket(SOCK_DGRAM);
        port = testsupport::LocalPortOf(probe);
        close(probe);
    }
    click(c::ChannelUdp);
    if (textView) click(c::ViewAsc);
    window.SetControlText(c::WatchPort, std::to_string(port));
    click(c::Listen);
    if (!window.IsChecked(c::Listen) || window.GetControlText(c::ReplyView) != "") {
        std::printf("steady %d/s: listening on port %u failed\n", perSecond, port);
        return;
    }

    Sender sender(port, perSecond);
    RunEventLoopFor(2000);  // the view fills to its limit
    const long long sentBefore = sender.Sent();
    const std::int32_t shownBefore = logic.replyCount;
    const long long rebuildsBefore = window.ReplyViewFullRebuilds();
    const long long cpuBefore = NowNs(CLOCK_THREAD_CPUTIME_ID);
    RunEventLoopFor(static_cast<int>(seconds * 1000));
    const double cpu = static_cast<double>(NowNs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore) / 1e9;
    const long long rebuilds = window.ReplyViewFullRebuilds() - rebuildsBefore;
    const long long sent = sender.Sent() - sentBefore;
    const long long shown = logic.replyCount - shownBefore;
    const bool exact = ViewIsExact(window);

    std::printf("steady UDP watch, %s, 64 bytes, %4d/s for %.0f s: GUI thread CPU %6.3f s, %lld sent, %lld shown, "
                "full rebuilds %lld, view exact: %s\n",
                textView ? "text" : "hex", perSecond, seconds, cpu, sent, shown, rebuilds, exact ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    QApplication::setFont(ui::DialogFont());
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    const double seconds = argc >= 2 ? std::max(0.2, std::atof(argv[1])) : 2.0;
    const double steadySeconds = argc >= 3 ? std::max(1.0, std::atof(argv[2])) : 10.0;

    const Case cases[] = {
        {"hex, 8 bytes, 1 per pass", 8, 1, false, false},
        {"hex, 8 bytes, 50 per pass", 8, 50, false, false},
        {"text, 64 bytes, 1 per pass", 64, 1, true, false},
        {"hex, 640 bytes, 1 per pass", 640, 1, false, false},
        {"hex, 8 bytes, 1 per pass, long message", 8, 1, false, true},
    };
    for (const Case& c : cases) RunCase(c, seconds);
    const double keeps8 = CompareLogging("hex, 8 bytes, 1 per pass", 8, seconds / 2);
    const double keeps640 = CompareLogging("hex, 640 bytes, 1 per pass", 640, seconds / 2);
    std::printf("logging keeps %.0f %% of the reports/s at 8 bytes, %.0f %% at 640 bytes\n", 100.0 * keeps8,
                100.0 * keeps640);
    for (bool textView : {false, true}) {
        for (int perSecond : {250, 1000}) RunSteady(perSecond, steadySeconds, textView);
    }
    return 0;
}
