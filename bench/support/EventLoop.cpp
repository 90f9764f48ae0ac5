/*
 * Runs a Qt event loop on the caller's thread, and a timer's callback quits it once the condition
 * holds or the deadline passes.
 */
#include "support/EventLoop.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace benchsupport {

void RunEventLoop(int ms, const std::function<bool()>& done) {
    const auto finished = [&] { return done && done(); };
    QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (finished() || deadline.hasExpired()) loop.quit();
    });
    check.start(20);
    // A condition that already holds skips exec, so the loop is never entered.
    if (!finished()) loop.exec();
}

}  // namespace benchsupport
