#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// Turns SIGINT and SIGTERM into calls on the GUI thread: the signal
// handler only writes the signal's number to a pipe, whose reading end the
// event loop watches. While the object lives it owns both signals (one such
// object per process); its destructor gives them back their earlier handling.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Runs on the GUI thread, once per signal; it must not destroy this object.
    using Handler = std::function<void(int signalNumber)>;

    explicit TerminationSignals(Handler onSignal);
    ~TerminationSignals() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
