#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Request.h"

// `ovelin-cli run FILE ...`: a sequence file run step by step, each step's
// verdict printed as it comes, and an exit status (and JUnit file) for CI.
namespace cli {

struct RunRequest {
    std::string file;
    // None: the channel the file names.
    std::optional<ChannelKind> channel;
    exchange::Endpoint endpoint;
    std::vector<std::string> assignments;  // --set NAME=VALUE, in order
    std::string junitFile;                 // empty: no report
    std::string logFile;                   // empty: no log
    std::string libraryPath;               // for send-entry; empty: the window's library
    bool json = false;
};

struct ParsedRun {
    std::optional<RunRequest> request;
    std::string error;
};

// `args` as ParseArguments takes them, "run" first.
ParsedRun ParseRunArguments(const std::vector<std::string>& args);

// The help's part about `run`, in the language in use.
std::string RunHelpText();

}  // namespace cli
