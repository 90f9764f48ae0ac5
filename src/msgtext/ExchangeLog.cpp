#include "msgtext/ExchangeLog.h"

#include "msgtext/ExchangeStats.h"

namespace msgtext {

namespace {

std::string_view Arrow(LogDirection direction) {
    switch (direction) {
        case LogDirection::Sent: return ">>";
        case LogDirection::Received: return "<<";
        case LogDirection::Timeout: return "!!";
        case LogDirection::Words: return "##";
    }
    return "??";
}

// The view's source text may lead with a tab and an arrow; the log names
// only the sender.
std::string_view SenderOf(std::string_view source) {
    const std::size_t start = source.find("ip:");
    return start == std::string_view::npos ? source : source.substr(start);
}

// Writes `value` as exactly `width` decimal digits (leading zeros), as far
// as it fits; returns the end.
char* Digits(char* out, int value, int width) {
    unsigned rest = value < 0 ? 0u : static_cast<unsigned>(value);
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return out + width;
}

}  // namespace

void AppendExchangeLogLine(std::string& line, const LogEvent& event) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // "YYYY/MM/DD hh:mm:ss.uuuuuu": written digit by digit, since a line is
    // made for every report of a burst.
    const platform::LocalTime& t = event.at;
    char stamp[26];
    char* s = Digits(stamp, t.year, 4);
    *s++ = '/';
    s = Digits(s, t.month, 2);
    *s++ = '/';
    s = Digits(s, t.day, 2);
    *s++ = ' ';
    s = Digits(s, t.hour, 2);
    *s++ = ':';
    s = Digits(s, t.minute, 2);
    *s++ = ':';
    s = Digits(s, t.second, 2);
    *s++ = '.';
    s = Digits(s, t.microsecond, 6);
    line.append(stamp, s);
    for (const std::string_view piece : {event.channel, event.peer, Arrow(event.direction)}) {
        if (piece.empty()) continue;
        line += ' ';
        line += piece;
    }
    line += ' ';
    if (event.direction == LogDirection::Words) {
        line += event.words;
        line += '\n';
        return;
    }
    if (event.roundTrip) {
        line += MillisecondsText(*event.roundTrip);
        line += " ms ";
    }
    line += std::to_string(event.bytes.size());
    line += " bytes";
    if (!event.bytes.empty()) {
        // " XX" per byte, filled in place.
        const std::size_t start = line.size();
        line.resize(start + 3 * event.bytes.size());
        char* out = line.data() + start;
        for (const std::uint8_t byte : event.bytes) {
            out[0] = ' ';
            out[1] = kDigits[byte >> 4];
            out[2] = kDigits[byte & 0x0F];
            out += 3;
        }
    }
    const std::string_view sender = SenderOf(event.source);
    if (!sender.empty()) {
        line += ' ';
        line += sender;
    }
    line += '\n';
}

std::string ExchangeLogLine(const LogEvent& event) {
    std::string line;
    line.reserve(96 + event.peer.size() + event.source.size() + 3 * event.bytes.size());
    AppendExchangeLogLine(line, event);
    return line;
}

}  // namespace msgtext
