#include <QCoreApplication>

#include <string>
#include <vector>

#include "cli/LibraryCommands.h"
#include "cli/ModbusCommand.h"
#include "cli/Request.h"
#include "cli/RespondRequest.h"
#include "cli/RespondSession.h"
#include "cli/RunRequest.h"
#include "cli/RunSession.h"
#include "cli/Session.h"
#include "l10n/Language.h"
#include "msgtext/Checksum.h"
#include "msgtext/Wording.h"
#include "platform/io/ErrorOutput.h"
#include "platform/io/StdoutWriter.h"

namespace {

// What a reader that is slow (or stopped) may cost the exit at most.
constexpr int kOutputFlushMs = 5000;

void Out(std::string_view text) { platform::StdoutQueue::Instance().Push(std::string(text)); }

int Finish(int status) {
    platform::StdoutQueue::Instance().Flush(kOutputFlushMs);
    return status;
}

void UsageError(const std::string& error) {
    platform::WriteStderr("ovelin-cli: " + error + "\n" +
                          msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "（ovelin-cli --help 列出所有选项）")) + "\n");
}

// Standard output is written by a thread of its own, so a slow reader
// never holds up the event loop (and the round trips it measures).
// Reports it had to drop are counted in their place.
void CountDroppedReports(bool json) {
    platform::StdoutQueue::Instance().SetDropNote([json](std::size_t dropped) {
        return json
            ? "{\"event\":\"lost\",\"count\":" + std::to_string(dropped) + "}\n"
            : msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "（输出太慢，丢失了 %1 条报告）"), {std::to_string(dropped)}) +
                "\n\n";
    });
}

void ErrorLine(std::string_view line) { platform::WriteStderr("ovelin-cli: " + std::string(line) + "\n"); }

// Runs `request` in a session of its kind (send or listen, run, respond)
// until it ends; its exit status.
template <typename Session, typename Request>
int RunToEnd(const Request& request) {
    CountDroppedReports(request.json);
    Session session(request, Out, ErrorLine);
    return Finish(session.Run());
}

// A command's session, or its usage error when its arguments make no request.
template <typename Session, typename Parsed>
int RunParsed(const Parsed& parsed) {
    if (!parsed.request) {
        UsageError(parsed.error);
        return cli::kExitUsage;
    }
    return RunToEnd<Session>(*parsed.request);
}

// Prints the request the fields make, or sends it as `send` does.
int Modbus(const std::vector<std::string>& args) {
    const cli::ParsedModbus parsed = cli::ParseModbusArguments(args);
    if (parsed.help) {
        Out(cli::HelpText());
        return Finish(cli::kExitAnswered);
    }
    if (!parsed.error.empty()) {
        UsageError(parsed.error);
        return cli::kExitUsage;
    }
    if (!parsed.send) {
        Out(parsed.hex);
        return Finish(cli::kExitAnswered);
    }
    return RunToEnd<cli::Session>(*parsed.send);
}

}  // namespace

int main(int argc, char** argv) {
    const cli::LanguageArguments language = cli::TakeLanguage({argv + 1, argv + argc});
    if (!language.error.empty()) {
        UsageError(language.error);
        return cli::kExitUsage;
    }
    // No display and no widgets: the channels need only the event loop. The
    // application comes first, as the translations load into it.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    // Qt's own texts never reach the command line's output.
    l10n::UseLanguage(language.language, l10n::ToolkitTexts::Unused);

    if (!language.rest.empty() && language.rest.front() == "run") {
        return RunParsed<cli::RunSession>(cli::ParseRunArguments(language.rest));
    }
    if (!language.rest.empty() && language.rest.front() == "respond") {
        return RunParsed<cli::RespondSession>(cli::ParseRespondArguments(language.rest));
    }
    if (!language.rest.empty() && language.rest.front() == "modbus") return Modbus(language.rest);
    cli::ParsedArguments parsed = cli::ParseArguments(language.rest);
    if (!parsed.request) {
        UsageError(parsed.error);
        return cli::kExitUsage;
    }
    switch (parsed.request->command) {
        case cli::Command::Help: Out(cli::HelpText()); return Finish(cli::kExitAnswered);
        case cli::Command::Version: Out(cli::VersionText()); return Finish(cli::kExitAnswered);
        case cli::Command::Checksums: Out(msgtext::ChecksumListText()); return Finish(cli::kExitAnswered);
        case cli::Command::Library: return Finish(cli::RunLibraryCommand(*parsed.request, Out, ErrorLine));
        case cli::Command::Send:
        case cli::Command::Listen: break;
    }
    if (!parsed.request->entryName.empty()) {
        std::string error;
        if (!cli::TakeLibraryEntry(*parsed.request, error)) {
            ErrorLine(error);
            return cli::kExitUsage;
        }
    }
    return RunToEnd<cli::Session>(*parsed.request);
}
