#include "cli/Request.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <QtGlobal>

#include "comm/CommFrame.h"
#include "comm/serial/NetSerial.h"
#include "l10n/Language.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Utilities.h"

namespace cli {

namespace {

using Serial = Comm::CNetSerial;

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits only, saturating at the largest uint64.
std::optional<std::uint64_t> ParseCount(const std::string& text) {
    if (!AllDigits(text)) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint16_t> ParsePort(const std::string& text) {
    const std::optional<std::uint64_t> port = ParseCount(text);
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

// Seconds with up to three decimals ("2", "0.5").
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (!AllDigits(whole) || (dot != std::string::npos && (!AllDigits(fraction) || fraction.size() > 3))) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> seconds = ParseCount(whole);
    constexpr std::uint64_t kLongest = std::numeric_limits<std::int32_t>::max() / 1000;  // a timer's range
    if (!seconds || *seconds > kLongest) return std::nullopt;
    fraction.resize(3, '0');
    const auto ms = static_cast<std::int64_t>(*seconds * 1000 + *ParseCount(fraction));
    if (ms == 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

std::string JoinNames(const auto& names) {
    std::string text;
    for (const char* name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

template <typename Table>
bool InTable(const Table& names, const std::string& piece) {
    return Comm::serialline::FindName(names, piece) >= 0;
}

// PORT[:BAUD[:PARITY[:DATA[:STOP]]]] into the window's serial line
// description, each piece checked against the serial channel's own tables so
// that the message can say which piece is wrong. Empty pieces take the
// window's defaults.
bool SerialAddress(const std::string& spec, std::string& address, std::string& error) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = spec.find(':', start);
        pieces.push_back(spec.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (pieces.size() > 5) {
        error = "--serial: too many pieces in '" + spec + "' (PORT[:BAUD[:PARITY[:DATA[:STOP]]]])";
        return false;
    }
    pieces.resize(5);
    // The window's defaults.
    const char* defaults[5] = {"", Serial::baudRateNames[Comm::serialline::kDefaultBaudIndex], Serial::parityNames[0],
                               Serial::dataBitsNames[0], Serial::stopBitsNames[0]};
    for (std::size_t i = 1; i < 5; ++i) {
        if (pieces[i].empty()) pieces[i] = defaults[i];
    }
    if (!InTable(Serial::serialPortNames, pieces[0]) && (pieces[0].empty() || pieces[0].front() != '/')) {
        error = "--serial: port '" + pieces[0] + "' is neither a device path (/dev/...) nor one of " +
            JoinNames(Serial::serialPortNames);
        return false;
    }
    if (!Comm::serialline::ParseBaudRate(pieces[1])) {
        error = "--serial: baud rate '" + pieces[1] + "' is not a rate in bits per second (a whole number above 0)";
        return false;
    }
    const std::string letters = Serial::parityLetters;
    if (!InTable(Serial::parityNames, pieces[2]) &&
        (pieces[2].size() != 1 || letters.find(pieces[2]) == std::string::npos)) {
        // The channel's parity names are Chinese: English lists the letters only.
        error = "--serial: parity '" + pieces[2] + "' is not one of " +
            l10n::Translate(QT_TRANSLATE_NOOP("Ovelin", "无校验, 奇校验, 偶校验, 0校验, 1校验 or N, O, E, S, M"))
                .toStdString();
        return false;
    }
    if (!InTable(Serial::dataBitsNames, pieces[3])) {
        error = "--serial: data bits '" + pieces[3] + "' is not one of " + JoinNames(Serial::dataBitsNames);
        return false;
    }
    if (!InTable(Serial::stopBitsNames, pieces[4])) {
        error = "--serial: stop bits '" + pieces[4] + "' is not one of " + JoinNames(Serial::stopBitsNames);
        return false;
    }
    address = pieces[0] + ":" + pieces[1] + ":" + pieces[2] + ":" + pieces[3] + ":" + pieces[4];
    return true;
}

// IP:PORT into the peer text the window builds from its address boxes.
bool PeerAddress(const std::string& option, const std::string& text, std::string& address, std::string& error) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        error = option + ": '" + text + "' is not IP:PORT";
        return false;
    }
    std::uint32_t ip = 0;
    if (!ParseDottedIp(text.substr(0, colon), ip)) {
        error = option + ": '" + text.substr(0, colon) + "' is not a dotted decimal IPv4 address";
        return false;
    }
    const std::optional<std::uint16_t> port = ParsePort(text.substr(colon + 1));
    if (!port) {
        error = option + ": port '" + text.substr(colon + 1) + "' is not a number from 1 to 65535";
        return false;
    }
    address = msgtext::HostOrderIpText(ip) + ":" + std::to_string(*port);
    return true;
}

// Hex text in the window's rules into bytes; `what` names it in the message.
bool HexBytes(const std::string& text, const std::string& what, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::vector<std::uint8_t> buffer(msgtext::kSendBufferSize);
    const msgtext::ParseResult parsed = msgtext::ParseHexText(text, buffer.data(), buffer.size());
    if (parsed.error != msgtext::ParseError::None) {
        error = what + ": " + l10n::Translate(msgtext::WarningText(parsed)).toStdString();
        return false;
    }
    buffer.resize(parsed.length);
    bytes = std::move(buffer);
    return true;
}

}  // namespace

bool ParseDottedIp(const std::string& text, std::uint32_t& ip) {
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot - start);
        if (part.size() > 3 || !AllDigits(part) || std::stoi(part) > 255 || ++parts > 4) return false;
        value = value << 8 | static_cast<std::uint32_t>(std::stoi(part));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts != 4) return false;
    ip = value;
    return true;
}

LanguageArguments TakeLanguage(const std::vector<std::string>& args) {
    LanguageArguments out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        optionsEnded = optionsEnded || arg == "--";
        std::optional<std::string> code;
        if (!optionsEnded && arg == "--lang") {
            if (i + 1 >= args.size()) {
                out.error = "--lang needs a value (zh or en)";
                return out;
            }
            code = args[++i];
        } else if (!optionsEnded && arg.rfind("--lang=", 0) == 0) {
            code = arg.substr(7);
        }
        if (!code) {
            out.rest.push_back(arg);
            continue;
        }
        const std::optional<l10n::Language> language = l10n::LanguageFromCode(*code);
        if (!language) {
            out.error = "--lang: '" + *code + "' is not zh or en";
            return out;
        }
        out.language = *language;
    }
    return out;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
    ParsedArguments out;
    Request request;
    std::string& error = out.error;
    const auto fail = [&out](std::string text) {
        out.error = std::move(text);
        return out;
    };

    if (args.empty()) return fail("no command given (send, listen, --help or --version)");
    if (args[0] == "--help" || args[0] == "-h") {
        request.command = Command::Help;
        out.request = request;
        return out;
    }
    if (args[0] == "--version") {
        request.command = Command::Version;
        out.request = request;
        return out;
    }
    if (args[0] == "send") {
        request.command = Command::Send;
    } else if (args[0] == "listen") {
        request.command = Command::Listen;
    } else {
        return fail("unknown command '" + args[0] + "' (send, listen, --help or --version)");
    }
    const bool sending = request.command == Command::Send;

    std::vector<std::string> hexPieces;
    std::vector<std::string> appends;  // "--crc" and "--bcc" in the order given
    std::optional<std::string> expectText;
    int channels = 0;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            if (!sending) return fail("listen takes no message ('" + arg + "')");
            hexPieces.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const auto value = [&](std::string& v) {
            if (inlineValue) {
                v = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        const auto flag = [&] { return !inlineValue.has_value(); };

        std::string v;
        if (arg == "--help") {
            request.command = Command::Help;
            out.request = request;
            return out;
        } else if (arg == "--serial" || arg == "--udp" || arg == "--tcp") {
            if (!value(v)) return fail(arg + " needs a value");
            if (++channels > 1) return fail("give exactly one channel: --serial, --udp or --tcp");
            if (arg == "--serial") {
                request.channel = ChannelKind::Serial;
                if (!SerialAddress(v, request.address, error)) return out;
            } else if (arg == "--tcp" || sending) {
                request.channel = arg == "--tcp" ? ChannelKind::Tcp : ChannelKind::Udp;
                if (!PeerAddress(arg, v, request.address, error)) return out;
            } else {
                request.channel = ChannelKind::Udp;
                const std::optional<std::uint16_t> port = ParsePort(v);
                if (!port) return fail("--udp: listen port '" + v + "' is not a number from 1 to 65535");
                request.address = std::to_string(*port);
            }
        } else if ((arg == "--crc" || arg == "--bcc") && sending && flag()) {
            appends.push_back(arg);
        } else if (arg == "--timeout" && sending) {
            if (!value(v)) return fail("--timeout needs a value");
            const std::optional<std::uint64_t> ms = ParseCount(v);
            if (!ms) return fail("--timeout: '" + v + "' is not a number of milliseconds");
            request.timeoutMs =
                Comm::ClampReplyTimeoutMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(*ms, UINT32_MAX)));
        } else if (arg == "--count") {
            if (!value(v)) return fail("--count needs a value");
            const std::optional<std::uint64_t> n = ParseCount(v);
            if (!n || *n == 0 || (sending && *n > UINT32_MAX)) {
                return fail("--count: '" + v + "' is not a whole number from 1 to 4294967295");
            }
            if (sending) {
                request.count = static_cast<std::uint32_t>(*n);
            } else {
                request.listenCount = *n;
            }
        } else if (arg == "--delay" && sending) {
            if (!value(v)) return fail("--delay needs a value");
            const std::optional<std::uint64_t> ms = ParseCount(v);
            if (!ms || *ms > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                return fail("--delay: '" + v + "' is not a number of milliseconds (0 to 2147483647)");
            }
            request.delayMs = static_cast<std::uint32_t>(*ms);
        } else if (arg == "--expect" && sending) {
            if (!value(v)) return fail("--expect needs a value");
            expectText = v;
        } else if (arg == "--duration" && !sending) {
            if (!value(v)) return fail("--duration needs a value");
            request.duration = ParseSeconds(v);
            if (!request.duration) return fail("--duration: '" + v + "' is not a number of seconds (0.001 to 2147483)");
        } else if (arg == "--log") {
            if (!value(v)) return fail("--log needs a value");
            if (v.empty()) return fail("--log: the file name is empty");
            request.logFile = v;
        } else if (arg == "--asc" && flag()) {
            request.asText = true;
        } else if (arg == "--json" && flag()) {
            request.json = true;
        } else {
            return fail("unknown option '" + args[i] + "' for " + args[0]);
        }
    }
    if (channels == 0) return fail("give a channel: --serial, --udp or --tcp");

    if (sending) {
        if (hexPieces.empty()) return fail("no message given (hex bytes such as 01 03 00 00 00 01)");
        std::string text;
        for (const std::string& piece : hexPieces) text += (text.empty() ? "" : " ") + piece;
        // As the window's buttons do: parse, append the check value's text, and
        // the send parses the whole text again.
        if (!HexBytes(text, "message", request.message, error)) return out;
        for (const std::string& append : appends) {
            const std::uint8_t* data = request.message.data();
            const std::size_t length = request.message.size();
            text += append == "--crc" ? msgtext::Crc16Text(msgtext::Crc16Modbus(data, length))
                                      : msgtext::BccText(msgtext::Bcc(data, length));
            if (!HexBytes(text, "message with " + append.substr(2), request.message, error)) return out;
        }
        if (expectText) {
            request.expect.emplace();
            if (!HexBytes(*expectText, "--expect", *request.expect, error)) return out;
        }
    }
    out.request = std::move(request);
    return out;
}

std::string HelpText() {
    // Only the pieces that carry Chinese need a translation.
    return R"(Usage:
  ovelin-cli send CHANNEL [options] HEX...
  ovelin-cli listen CHANNEL [options]
  ovelin-cli --help | --version

)" +
        l10n::Translate(QT_TRANSLATE_NOOP("Ovelin",
                                          "Sends a message as the Ovelin window does and prints every reply or\n"
                                          "time-out as the window's numbered, time-stamped entry with its round trip,\n"
                                          "then a summary: 发送 (frames sent)  回复 (replies)  超时 (time-outs)\n"
                                          "CRC错 (replies with a wrong CRC)  往返 (round trips in ms).\n"))
            .toStdString() +
        R"(
Channels (exactly one):
  --serial PORT[:BAUD[:PARITY[:DATA[:STOP]]]]
                     PORT a device path (/dev/ttyUSB0) or COM1..COM4;
                     BAUD any rate the driver takes, such as the window's
                     1200..4000000 (9600);
)" +
        l10n::Translate(QT_TRANSLATE_NOOP("Ovelin",
                                          "                     PARITY 无校验 奇校验 偶校验 0校验 1校验 or N O E S M "
                                          "(无校验);\n"))
            .toStdString() +
        R"(                     DATA 8 or 7 (8); STOP 1 or 2 (1)
  --udp IP:PORT      send: the UDP peer (dotted decimal IP)
  --udp PORT         listen: the local UDP port
  --tcp IP:PORT      the TCP peer

send options:
  HEX...             the message as hex digit pairs; several arguments are
                     joined by spaces (at most 64000 bytes)
  --crc, --bcc       append the CRC-16/Modbus or the BCC, as the buttons do;
                     a reply to a frame that ends in its CRC is checked too
  --timeout MS       reply time-out, 100..3600000 (1000)
  --count N          send the frame N times (1)
  --delay MS         period of the loop (1000); a frame waits for the one
                     before it to be answered or to time out
  --expect HEX       every reply must be exactly these bytes
  --asc              show replies as text
  --json             one JSON object per line: n, time, rtt_ms, bytes, len,
                     source, event (reply, timeout, receive), then a summary
  --log FILE         append a line for every frame sent (>>), reply (<<) and
                     time-out (!!) to FILE, as the window's --log does

listen options:
  --duration S       stop after S seconds
  --count N          stop after N chunks
  --asc, --json      as for send
  --log FILE         append a line for every chunk received (<<) to FILE
  Ctrl+C or SIGTERM ends listening.

Anywhere on the line:
  --lang LANG        zh (the default) or en: the language of the notes, the
                     summary and the messages; the entries stay as the
                     window shows them

Ctrl+C during a loop stops after the frame in flight; a second one at once.

Exit status: 0 every frame answered (and as expected); 1 a time-out or an
unexpected reply; 2 a usage error or a channel that cannot be opened.

Examples:
  ovelin-cli send --serial /dev/ttyUSB0:9600:E --crc 01 03 00 00 00 01
  ovelin-cli send --udp 192.168.1.181:11000 --count 10 --delay 100 --json 01 02 03
  ovelin-cli send --tcp 127.0.0.1:502 --expect "00 01" 00 01
  ovelin-cli listen --udp 12000 --duration 60
)";
}

std::string VersionText() { return "ovelin-cli (" + msgtext::ProductTitle() + ") " + msgtext::VersionText(0) + "\n"; }

}  // namespace cli
