#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Request.h"

// `ovelin-cli modbus FUNCTION ...`: a Modbus request made from its fields
// by the request builder (the same as the window's "Modbus请求..." form),
// printed as hex, or sent as `send` sends it when a channel is given.
namespace cli {

struct ParsedModbus {
    std::optional<Request> send;  // a channel was given: send this
    std::string hex;              // no channel: this line is the output
    bool help = false;
    std::string error;
};

// `args` as ParseArguments takes them, "modbus" first; texts in the
// language in use.
ParsedModbus ParseModbusArguments(const std::vector<std::string>& args);

// The help's part about `modbus`, in the language in use.
std::string ModbusHelpText();

}  // namespace cli
