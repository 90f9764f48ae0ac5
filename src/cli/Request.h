#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line's request: what `ovelin-cli` was asked to do, checked
// and typed before anything is opened or sent.
namespace cli {

enum class Command { Send, Listen, Help, Version };
enum class ChannelKind { Serial, Udp, Tcp };

struct Request {
    Command command = Command::Help;
    ChannelKind channel = ChannelKind::Udp;
    // The channel's address text as the window builds it: the serial line
    // description (port:baud:parity:data:stop), the peer (dotted IP:port),
    // or for UDP listening the local port.
    std::string address;
    std::vector<std::uint8_t> message;  // check values appended already
    std::optional<std::vector<std::uint8_t>> expect;
    std::uint32_t timeoutMs = 1000;  // clamped as the window clamps it
    std::uint32_t count = 1;         // send: frames of the loop
    std::uint32_t delayMs = 1000;    // send: period of the loop
    std::optional<std::uint64_t> listenCount;
    std::optional<std::chrono::milliseconds> duration;
    bool asText = false;
    bool json = false;
};

// Either a request or one line saying what is wrong with the arguments.
struct ParsedArguments {
    std::optional<Request> request;
    std::string error;
};

// `args` without the program name.
ParsedArguments ParseArguments(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();

// Dotted decimal only: four numbers 0..255 of one to three digits.
bool ParseDottedIp(const std::string& text, std::uint32_t& ip);

}  // namespace cli
