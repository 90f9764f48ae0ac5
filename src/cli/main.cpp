#include <QCoreApplication>

#include <string>
#include <vector>

#include "cli/Request.h"
#include "cli/Session.h"
#include "platform/StdoutWriter.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParsedArguments parsed = cli::ParseArguments(args);
    if (!parsed.request) {
        platform::WriteStderr("ovelin-cli: " + parsed.error + "\n(ovelin-cli --help lists the options)\n");
        return cli::kExitUsage;
    }
    switch (parsed.request->command) {
        case cli::Command::Help: platform::WriteStdout(cli::HelpText()); return cli::kExitAnswered;
        case cli::Command::Version: platform::WriteStdout(cli::VersionText()); return cli::kExitAnswered;
        case cli::Command::Send:
        case cli::Command::Listen: break;
    }
    // No display and no widgets: the channels need only the event loop.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    cli::Session session(
        *parsed.request, [](std::string_view text) { platform::WriteStdout(text); },
        [](std::string_view line) { platform::WriteStderr("ovelin-cli: " + std::string(line) + "\n"); });
    return session.Run();
}
