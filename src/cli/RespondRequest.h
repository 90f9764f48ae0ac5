#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "responder/Responder.h"

// `ovelin-cli respond --rules FILE CHANNEL ...`: stands in for a device with
// a rules file, printing every request and reply until stopped.
namespace cli {

struct RespondRequest {
    std::string rulesFile;
    responder::Place place;
    std::string logFile;  // empty: no log
    std::optional<std::chrono::milliseconds> duration;
    // In place of the rules file's gap: the serial line's, or the TCP server's.
    std::optional<platform::QuietGap> gap;
    bool json = false;
};

struct ParsedRespond {
    std::optional<RespondRequest> request;
    std::string error;
};

// `args` as ParseArguments takes them, "respond" first.
ParsedRespond ParseRespondArguments(const std::vector<std::string>& args);

// The help's part about `respond`, in the language in use.
std::string RespondHelpText();

}  // namespace cli
