// Reports fed at full speed into the real main window on the offscreen
// platform, one batch per event-loop pass, as socket notifications would
// come. Prints the reports handled per second and the longest gap seen by a
// 1 ms probe timer (how long the window could not react), and whether the
// view showed exactly the window's text once the burst ended.
//
//   bench_replyview [seconds per case]   (default 2)

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/OvelinDlg.h"
#include "msgtext/Console.h"
#include "ui/DialogUnits.h"
#include "ui/OvelinWindow.h"

namespace {

struct Case {
    const char* name;
    int bytes;
    int batch;
    bool textView;
};

void RunCase(const Case& c, double seconds) {
    ui::COvelinWindow window;
    window.show();
    QCoreApplication::processEvents();
    app::COvelinDlg& logic = window.Logic();
    window.SetChecked(app::ctl::ViewHex, !c.textView);
    window.SetChecked(app::ctl::ViewAsc, c.textView);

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

    clock.start();
    feeder.start();
    probe.start();
    const qint64 end = static_cast<qint64>(seconds * 1e9);
    while (clock.nsecsElapsed() < end) QCoreApplication::processEvents(QEventLoop::AllEvents);
    feeder.stop();
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();

    QElapsedTimer settle;
    settle.start();
    while (window.ReplyViewRepaintPending() && settle.elapsed() < 5000) QCoreApplication::processEvents();
    QString expected = QString::fromStdString(logic.replyText);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const bool exact = window.ReplyViewWidgetText() == expected;

    std::printf("%-28s %9lld reports in %.2f s = %8.0f reports/s, longest stall %6.1f ms, view exact: %s\n", c.name,
                reports, elapsed, static_cast<double>(reports) / elapsed, static_cast<double>(longestGap) / 1e6,
                exact ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    QApplication::setFont(ui::DialogFont());
    msgtext::SetConsoleSink([](std::string_view) {}, false);
    const double seconds = argc >= 2 ? std::max(0.2, std::atof(argv[1])) : 2.0;

    const Case cases[] = {
        {"hex, 8 bytes, 1 per pass", 8, 1, false},
        {"hex, 8 bytes, 50 per pass", 8, 50, false},
        {"text, 64 bytes, 1 per pass", 64, 1, true},
        {"hex, 640 bytes, 1 per pass", 640, 1, false},
    };
    for (const Case& c : cases) RunCase(c, seconds);
    return 0;
}
