#pragma once

// The real ovelin-cli program run as a process while the test's event loop
// keeps turning.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>
#include <vector>

#include "support/QtApp.h"

namespace clitest {

using testsupport::SpinUntil;

inline const char* const kCli = OVELIN_BINARY_DIR "/src/cli/ovelin-cli";

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline QStringList Args(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    return list;
}

// Runs the program while the event loop keeps turning (the test's own
// sockets need it), until it ends or `timeoutMs` passes.
class Cli {
public:
    explicit Cli(const std::vector<std::string>& args,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        testsupport::QtApp();
        process.setProcessEnvironment(environment);
        process.start(kCli, Args(args));
    }
    ~Cli() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool Started() { return process.waitForStarted(5000); }
    qint64 Pid() const { return process.processId(); }
    std::string OutSoFar() {
        out += process.readAllStandardOutput().toStdString();
        return out;
    }
    Outcome Wait(int timeoutMs = 20000) {
        SpinUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
        Outcome o;
        o.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
        o.exitCode = process.exitCode();
        o.out = OutSoFar();
        o.err = process.readAllStandardError().toStdString();
        return o;
    }

private:
    QProcess process;
    std::string out;
};

inline Outcome RunCli(const std::vector<std::string>& args, int timeoutMs = 20000) { return Cli(args).Wait(timeoutMs); }

}  // namespace clitest
