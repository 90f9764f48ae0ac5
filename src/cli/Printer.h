#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "msgtext/ExchangeStats.h"
#include "msgtext/MessageCodec.h"

namespace cli {

// One report of a channel, as the command line prints it.
struct Report {
    enum class Kind { Reply, Timeout, Receive } kind = Kind::Reply;  // Receive: data that answers no frame
    std::uint64_t number = 0;
    std::string timeStamp;
    const std::uint8_t* data = nullptr;  // valid only during the print
    std::int32_t length = 0;
    std::string sourceText;
    std::optional<std::chrono::nanoseconds> roundTrip;
    msgtext::ReplyCrc crc = msgtext::ReplyCrc::NotChecked;
    std::optional<bool> expected;  // with --expect: whether the reply matched
    // With --decode modbus: the frame that the entry answers, and the reply, in words.
    std::string requestWords;
    std::string words;
};

// Prints reports and the summary: as the reply view's entries followed by
// the round trip, or as one JSON object per line.
class Printer {
public:
    using Sink = std::function<void(std::string_view)>;

    Printer(bool json, bool asText, Sink out);

    void Print(const Report& report) const;
    void Summary(const msgtext::ExchangeStats& stats) const;

private:
    bool json;
    bool asText;
    Sink out;
};

// A span in milliseconds with three decimals, for the JSON objects.
std::string JsonMilliseconds(std::chrono::nanoseconds span);
// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

}  // namespace cli
