#include "msgtext/ExchangeLog.h"

#include <cstdio>

#include "msgtext/ExchangeStats.h"

namespace msgtext {

namespace {

std::string_view Arrow(LogDirection direction) {
    switch (direction) {
        case LogDirection::Sent: return ">>";
        case LogDirection::Received: return "<<";
        case LogDirection::Timeout: return "!!";
    }
    return "??";
}

// The view's source text may lead with a tab and an arrow; the log names
// only the sender.
std::string_view SenderOf(std::string_view source) {
    const std::size_t start = source.find("ip:");
    return start == std::string_view::npos ? source : source.substr(start);
}

}  // namespace

std::string ExchangeLogLine(const LogEvent& event) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char stamp[64];
    const platform::LocalTime& t = event.at;
    std::snprintf(stamp, sizeof stamp, "%.4d/%.2d/%.2d %.2d:%.2d:%.2d.%.6d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.microsecond);
    std::string line;
    line.reserve(96 + event.peer.size() + event.source.size() + 3 * event.bytes.size());
    line += stamp;
    line += "  ";
    line += event.channel;
    line += ' ';
    line += event.peer;
    line += "  ";
    line += Arrow(event.direction);
    line += "  ";
    if (event.roundTrip) {
        line += MillisecondsText(*event.roundTrip);
        line += " ms  ";
    }
    line += std::to_string(event.bytes.size());
    line += " 字节";
    if (!event.bytes.empty()) line += ' ';
    for (const std::uint8_t byte : event.bytes) {
        line += ' ';
        line += kDigits[byte >> 4];
        line += kDigits[byte & 0x0F];
    }
    const std::string_view sender = SenderOf(event.source);
    if (!sender.empty()) {
        line += "  ";
        line += sender;
    }
    line += '\n';
    return line;
}

}  // namespace msgtext
