/*
 * Turns the command line's words into a Request, or into an error message in the language in use.
 * ParseArguments dispatches on the first word: help, version and checksums are answered directly,
 * and library goes to its own parser. Send and listen run an OptionScanner loop that fills the
 * request. After the loop come the checks that depend on several options, then the hex message is
 * assembled with its checksums appended. Only successful paths assign out.request. Each failure
 * writes out.error, either through fail or through the reference the helpers write into, and
 * returns at once.
 */
#include "cli/Request.h"

#include "cli/ModbusCommand.h"
#include "cli/RespondRequest.h"
#include "cli/RunRequest.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <QtGlobal>

#include "comm/CommFrame.h"
#include "exchange/Endpoint.h"
#include "l10n/Language.h"
#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Utilities.h"
#include "msgtext/Wording.h"

namespace cli {

namespace {

// An empty string is rejected, and only ASCII 0-9 count, so signs, spaces and a leading "+" all
// fail.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits only, saturating at the largest uint64.
std::optional<std::uint64_t> ParseCount(const std::string& text) {
    if (!AllDigits(text)) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value > (max - digit) / 10 holds exactly when value * 10 + digit would exceed the
        // maximum, so the check runs before the multiply and nothing ever wraps. A 21-digit input
        // saturates, and the callers' range checks then reject it.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint16_t> ParsePort(const std::string& text) {
    const std::optional<std::uint64_t> port = ParseCount(text);
    // "0" is rejected, and leading zeros are accepted: "00080" becomes 80.
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

// Seconds with up to three decimals ("2", "0.5").
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    // Without a dot, substr(0, npos) keeps the whole text. The whole part must be non-empty
    // digits, so ".5" and "2." both fail.
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (!AllDigits(whole) || (dot != std::string::npos && (!AllDigits(fraction) || fraction.size() > 3))) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> seconds = ParseCount(whole);
    constexpr std::uint64_t kLongest = std::numeric_limits<std::int32_t>::max() / 1000;  // a timer's range
    if (!seconds || *seconds > kLongest) return std::nullopt;
    // Pads the fraction to milliseconds: "0.5" gives "500" and 500 ms, "2" gives "000" and 2000
    // ms. ParseCount on exactly three digits cannot fail, so it is dereferenced directly.
    fraction.resize(3, '0');
    const auto ms = static_cast<std::int64_t>(*seconds * 1000 + *ParseCount(fraction));
    // Zero is rejected, so "0" and "0.000" fail and 0.001 is the smallest accepted value.
    if (ms == 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

// PORT[:BAUD[:PARITY[:DATA[:STOP]]]] into the serial line it names; the
// message says which piece is wrong.
bool SerialLine(const std::string& spec, exchange::Endpoint& endpoint, std::string& error) {
    // The choices text is worked out for whichever error came back, and only the Port, DataBits
    // and StopBits messages use it. The endpoint is written only on success.
    exchange::SerialSpec parsed = exchange::ParseSerialSpec(spec);
    const std::string choices = exchange::SerialSpecChoices(parsed.error);
    switch (parsed.error) {
        case exchange::SerialSpecError::None: endpoint = std::move(parsed.endpoint); return true;
        case exchange::SerialSpecError::TooManyPieces:
            error = msgtext::Tr(
                QT_TRANSLATE_NOOP("Ovelin", "--serial：“%1”的段太多（PORT[:BAUD[:PARITY[:DATA[:STOP]]]]）"), {spec});
            break;
        case exchange::SerialSpecError::Port:
            error =
                msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--serial：串口“%1”既不是设备路径（/dev/...），也不是 %2 之一"),
                            {parsed.piece, choices});
            break;
        case exchange::SerialSpecError::BaudRate:
            error =
                msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--serial：波特率“%1”不是以位每秒计的速率（大于 0 的整数）"),
                            {parsed.piece});
            break;
        case exchange::SerialSpecError::Parity:
            error = msgtext::Tr(
                QT_TRANSLATE_NOOP("Ovelin",
                                  "--serial：校验“%1”不是 无校验、奇校验、偶校验、0校验、1校验 或 N、O、E、S、M 之一"),
                {parsed.piece});
            break;
        case exchange::SerialSpecError::DataBits:
            error =
                msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--serial：数据位“%1”不是 %2 之一"), {parsed.piece, choices});
            break;
        case exchange::SerialSpecError::StopBits:
            error =
                msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--serial：停止位“%1”不是 %2 之一"), {parsed.piece, choices});
            break;
    }
    return false;
}

// IP:PORT into the peer it names.
bool Peer(const std::string& option, const std::string& text, exchange::Endpoint& endpoint, std::string& error) {
    // Splits at the last colon, so a text with more than one colon leaves a colon in the address
    // part, and the dotted-IPv4 check then rejects it. ip and port are written only when both
    // parts parse. The caller sets the endpoint's kind.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：“%2”不是 IP:端口"), {option, text});
        return false;
    }
    std::uint32_t ip = 0;
    if (!ParseDottedIp(text.substr(0, colon), ip)) {
        error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：“%2”不是点分十进制的 IPv4 地址"),
                            {option, text.substr(0, colon)});
        return false;
    }
    const std::optional<std::uint16_t> port = ParsePort(text.substr(colon + 1));
    if (!port) {
        error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：端口“%2”不是 1 到 65535 之间的数"),
                            {option, text.substr(colon + 1)});
        return false;
    }
    endpoint.ip = ip;
    endpoint.port = *port;
    return true;
}

// Hex text in the window's rules into bytes; `what` names it in the message.
bool HexBytes(const std::string& text, const std::string& what, std::vector<std::uint8_t>& bytes, std::string& error) {
    const msgtext::ParseResult parsed = msgtext::ParseHexBytes(text, bytes);
    if (parsed.error != msgtext::ParseError::None) {
        // The message is "what: " followed by the window's translated warning for the parse error.
        error = what + ": " + l10n::Translate(msgtext::WarningText(parsed)).toStdString();
        return false;
    }
    return true;
}

// A frame that ends in the check value has its replies checked by it.
void ChecksReplies(Request& request, const Append& append) {
    // Each call overwrites the previous one, so when several checksums are appended, replies are
    // checked by the last one given with --crc or --checksum. --bcc never calls this.
    request.replyCheck = append.checksum;
    request.replyCheckOrder = append.order;
}

// NAME, or NAME:ORDER for the byte order against the checksum's usual one:
// low-first or high-first as the library file writes it, or LE or BE as
// the catalogue's list does (ASCII case ignored).
std::optional<Append> ChecksumOption(const std::string& text) {
    // Lowercases ASCII letters only, so "LE" and "High-First" match and other bytes are left as
    // they are.
    const auto lower = [](std::string word) {
        for (char& c : word) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return word;
    };
    std::string name = text;
    std::optional<msgtext::ByteOrder> order;
    // Only the text after the last colon is read as a byte order. A suffix that is no known order
    // word rejects the whole option rather than being taken as part of the name:
    // "CRC-16/MODBUS:be" works, and "CRC-16/MODBUS:x" fails.
    if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        const std::string word = lower(text.substr(colon + 1));
        if (word == "low-first" || word == "le") {
            order = msgtext::ByteOrder::LowFirst;
        } else if (word == "high-first" || word == "be") {
            order = msgtext::ByteOrder::HighFirst;
        } else {
            return std::nullopt;
        }
        name.resize(colon);
    }
    const msgtext::Checksum* checksum = msgtext::FindChecksum(name);
    if (checksum == nullptr) return std::nullopt;
    // The label is the catalogue's own name for the checksum, not the text the user typed, so
    // messages show one spelling.
    return Append{checksum, order.value_or(checksum->UsualOrder()), checksum->Name()};
}

// library list | show NAME | import FILE | export FILE, with --library FILE
// and --group NAME.
ParsedArguments ParseLibraryArguments(const std::vector<std::string>& args) {
    ParsedArguments out;
    const auto fail = [&out](std::string text) {
        out.error = std::move(text);
        return out;
    };
    Request request;
    request.command = Command::Library;
    std::vector<std::string> words;
    // Words and options may come in any order, and "--" makes everything after it a word. A
    // repeated --library or --group keeps its last value.
    OptionScanner options(args, 1, true);
    while (options.Next()) {
        const std::string& arg = options.Name();
        if (options.AtWord()) {
            words.push_back(arg);
            continue;
        }
        // --help counts only as a plain flag: "--help=x" falls through to the unknown-option
        // error.
        if (arg == "--help" && options.IsFlag()) {
            request.command = Command::Help;
            out.request = request;
            return out;
        }
        if (arg != "--library" && arg != "--group") return fail(options.UnknownText());
        std::string value;
        if (!options.Value(value)) return fail(options.NeedsValueText());
        if (value.empty()) return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1 的值是空的"), {arg}));
        (arg == "--library" ? request.libraryPath : request.groupName) = value;
    }
    const std::string usage = "list | show NAME | import FILE | export FILE";
    if (words.empty()) {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "library 需要一个动作：%1"), {usage}));
    }
    const std::string& action = words[0];
    const bool list = action == "list";
    if (!list && action != "show" && action != "import" && action != "export") {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "library 不认识动作“%1”（%2）"), {action, usage}));
    }
    // list takes exactly one word, and the other actions take exactly two with a non-empty second.
    // So "library show" and "library list extra" both fail here.
    if (words.size() != (list ? 1u : 2u) || (!list && words[1].empty())) {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "library %1 的参数不对（%2）"), {action, usage}));
    }
    if (action == "list") {
        request.libraryAction = LibraryAction::List;
    } else if (action == "show") {
        request.libraryAction = LibraryAction::Show;
        request.entryName = words[1];
    } else {
        request.libraryAction = action == "import" ? LibraryAction::Import : LibraryAction::Export;
        request.file = words[1];
    }
    out.request = std::move(request);
    return out;
}

}  // namespace

// at starts one before first so that the first Next() lands on index first. For first == 0 this
// relies on size_t wrapping, which is defined for unsigned types.
OptionScanner::OptionScanner(const std::vector<std::string>& arguments, std::size_t first, bool ownWords)
    : args(arguments), at(first - 1), takesWords(ownWords) { }

bool OptionScanner::Next() {
    if (++at >= args.size()) return false;
    name = args[at];
    inlineValue.reset();
    // Only a leading double dash marks an option: "-x" is treated like a hex word. After "--" has
    // been seen, even double-dash arguments become words.
    const bool option = name.rfind("--", 0) == 0;
    // The "--" itself is consumed by recursing to the argument after it. Scanners that take no
    // words leave it as an ordinary option name.
    if (takesWords && !optionsEnded && name == "--") {
        optionsEnded = true;
        return Next();
    }
    atWord = takesWords && (optionsEnded || !option);
    // Words are never split at '=', and neither are non-option arguments of scanners that take no
    // words.
    if (atWord || !option) return true;
    // Splits at the first '=': "--count=5" becomes the name "--count" with the inline value "5".
    // The inline value is cleared for each argument, so it never carries over to the next one.
    if (const std::size_t eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
    }
    return true;
}

bool OptionScanner::Value(std::string& value) {
    if (inlineValue) {
        value = *inlineValue;
        return true;
    }
    // With no inline value, the next argument is taken whatever it looks like: in "--count
    // --json", the text "--json" becomes the count. Only running out of arguments fails.
    if (at + 1 >= args.size()) return false;
    value = args[++at];
    return true;
}

std::string OptionScanner::NeedsValueText() const {
    return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1 需要一个值"), {name});
}

std::string OptionScanner::UnknownText() const {
    // %2 is the command word in args[0], so the message names the command whose options were
    // searched.
    return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%2 不认识选项“%1”"), {Given(), args[0]});
}

bool GapOption(const std::string& value, platform::QuietGap& gap, std::string& error) {
    if (value == "auto") {
        gap = platform::QuietGap{true};
        return true;
    }
    const std::optional<std::uint64_t> ms = ParseCount(value);
    // The upper limit is the platform's constant. Saturated input fails the same check, so the
    // message's range is the one enforced here.
    if (!ms || *ms == 0 || *ms > static_cast<std::uint64_t>(platform::kLongestQuietGapMs)) {
        error =
            msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--gap：“%1”不是 1 到 10000 之间的毫秒数，也不是 auto"), {value});
        return false;
    }
    // gap is written only on success.
    gap = platform::QuietGap{false, static_cast<int>(*ms)};
    return true;
}

bool ChannelOption(const std::string& option, const std::string& value, ChannelKind& kind, exchange::Endpoint& endpoint,
                   std::string& error) {
    if (option == "--serial") {
        kind = ChannelKind::Serial;
        return SerialLine(value, endpoint, error);
    }
    // Any option other than --serial and --tcp is taken as UDP, and UDP here always needs IP:PORT.
    // There is no listen-port form like the one ParseArguments accepts.
    kind = option == "--tcp" ? ChannelKind::Tcp : ChannelKind::Udp;
    endpoint.kind = option == "--tcp" ? exchange::ChannelKind::Tcp : exchange::ChannelKind::Udp;
    return Peer(option, value, endpoint, error);
}

bool AppendChecksums(const std::vector<Append>& appends, std::vector<std::uint8_t>& message, std::string& error) {
    for (const Append& append : appends) {
        // Each checksum is checked for room before it is appended. On failure the message keeps
        // the checksums that were appended earlier in the list.
        if (message.size() + append.checksum->Size() > msgtext::kSendBufferSize) {
            // A ParseResult is built with only TooLong set, so that the window's own warning text
            // can be reused for this case.
            msgtext::ParseResult tooLong;
            tooLong.error = msgtext::ParseError::TooLong;
            error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "加上 %1 的报文"), {append.label}) + ": " +
                l10n::Translate(msgtext::WarningText(tooLong)).toStdString();
            return false;
        }
        msgtext::AppendChecksum(message, *append.checksum, append.order);
    }
    return true;
}

bool ParseDottedIp(const std::string& text, std::uint32_t& ip) {
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        // When no dot is left, dot - start wraps around to a huge count, and substr clamps it to
        // the rest of the text.
        const std::string part = text.substr(start, dot - start);
        // Each part must be 1 to 3 digits and at most 255. The digit check runs before stoi, so
        // stoi never sees an empty or oversized part, and a fifth part fails the ++parts check.
        // Leading zeros are read as decimal: "010" is 10.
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
    // Removes "--lang X" and "--lang=X" from anywhere before "--" and keeps every other argument,
    // in order, in rest. The "--" itself is kept too, so the command parsers still see it. When
    // the option is repeated, the last valid code wins.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        optionsEnded = optionsEnded || arg == "--";
        std::optional<std::string> code;
        if (!optionsEnded && arg == "--lang") {
            // On an error, rest holds only the arguments scanned so far, and the function returns
            // at once.
            if (i + 1 >= args.size()) {
                out.error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--lang 需要一个值（zh 或 en）"));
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
            out.error = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--lang：“%1”不是 zh 或 en"), {*code});
            return out;
        }
        out.language = *language;
    }
    return out;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
    ParsedArguments out;
    Request request;
    // SerialLine, Peer, HexBytes and GapOption write their messages through this reference, so
    // those paths can simply return out.
    std::string& error = out.error;
    const auto fail = [&out](std::string text) {
        out.error = std::move(text);
        return out;
    };

    if (args.empty()) {
        return fail(msgtext::Tr(
            QT_TRANSLATE_NOOP("Ovelin", "没有给出命令（send、listen、run、checksums、library、--help 或 --version）")));
    }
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
    } else if (args[0] == "checksums") {
        if (args.size() > 1) {
            // "checksums --help" is answered by re-parsing as a plain --help. Any other extra word
            // is an error.
            if (args[1] == "--help") return ParseArguments({"--help"});
            return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "checksums 不带参数（“%1”）"), {args[1]}));
        }
        request.command = Command::Checksums;
        out.request = request;
        return out;
    } else if (args[0] == "library") {
        return ParseLibraryArguments(args);
    } else {
        return fail(
            msgtext::Tr(QT_TRANSLATE_NOOP(
                            "Ovelin", "不认识的命令“%1”（send、listen、run、checksums、library、--help 或 --version）"),
                        {args[0]}));
    }
    // The send-only branches below test sending, so under listen those options fall through to the
    // unknown-option error.
    const bool sending = request.command == Command::Send;

    std::vector<std::string> hexPieces;
    std::optional<std::string> expectText;
    std::optional<platform::QuietGap> quietGap;
    OptionScanner options(args, 1, true);
    while (options.Next()) {
        const std::string& arg = options.Name();
        if (options.AtWord()) {
            if (!sending) return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "listen 不带报文（“%1”）"), {arg}));
            hexPieces.push_back(arg);
            continue;
        }
        std::string v;
        if (arg == "--help") {
            request.command = Command::Help;
            out.request = request;
            return out;
        } else if (arg == "--serial" || arg == "--udp" || arg == "--tcp") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            // A channel option is accepted only once, and a second one fails after its value has
            // been taken.
            if (options.AnotherChannel())
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "只能给一个通道：--serial、--udp 或 --tcp")));
            if (arg == "--serial") {
                request.channel = ChannelKind::Serial;
                if (!SerialLine(v, request.endpoint, error)) return out;
            } else if (arg == "--tcp" || sending) {
                request.channel = arg == "--tcp" ? ChannelKind::Tcp : ChannelKind::Udp;
                request.endpoint.kind = arg == "--tcp" ? exchange::ChannelKind::Tcp : exchange::ChannelKind::Udp;
                if (!Peer(arg, v, request.endpoint, error)) return out;
            } else {
                request.channel = ChannelKind::Udp;
                const std::optional<std::uint16_t> port = ParsePort(v);
                if (!port)
                    return fail(
                        msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--udp：监听端口“%1”不是 1 到 65535 之间的数"), {v}));
                request.endpoint.kind = exchange::ChannelKind::UdpListen;
                request.endpoint.port = *port;
            }
        } else if ((arg == "--crc" || arg == "--bcc") && sending && options.IsFlag()) {
            // The window's two buttons: "CRC校验" with its default, and "BCC".
            const bool crc = arg == "--crc";
            const msgtext::Checksum& checksum = crc ? msgtext::ModbusCrc() : *msgtext::FindChecksum("BCC");
            request.appends.push_back({&checksum, checksum.UsualOrder(), crc ? "CRC" : "BCC", crc});
            if (crc) ChecksReplies(request, request.appends.back());
        } else if (arg == "--checksum" && sending) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            const std::optional<Append> append = ChecksumOption(v);
            if (!append) {
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin",
                                                          "--checksum：没有叫“%1”的校验（ovelin-cli "
                                                          "checksums 列出所有校验；字节序 :low-first 或 "
                                                          ":high-first）"),
                                        {v}));
            }
            request.appends.push_back(*append);
            // Every --checksum replaces the reply check, so the last one given decides how replies
            // are checked.
            ChecksReplies(request, *append);
        } else if ((arg == "--library" || arg == "--name") && sending) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            if (v.empty()) return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1 的值是空的"), {arg}));
            (arg == "--library" ? request.libraryPath : request.entryName) = v;
        } else if (arg == "--timeout" && sending) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            const std::optional<std::uint64_t> ms = ParseCount(v);
            if (!ms) return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--timeout：“%1”不是毫秒数"), {v}));
            // Values beyond uint32 saturate to UINT32_MAX before ClampReplyTimeoutMs pulls the
            // result into its range, so a huge number and UINT32_MAX behave the same.
            request.timeoutMs =
                Comm::ClampReplyTimeoutMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(*ms, UINT32_MAX)));
        } else if (arg == "--count") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            const std::optional<std::uint64_t> n = ParseCount(v);
            // Zero is rejected for both commands. Send is limited to uint32, while listen takes
            // any uint64, including a saturated 21-digit value.
            if (!n || *n == 0 || (sending && *n > UINT32_MAX)) {
                return fail(
                    msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--count：“%1”不是 1 到 4294967295 之间的整数"), {v}));
            }
            if (sending) {
                request.count = static_cast<std::uint32_t>(*n);
            } else {
                request.listenCount = *n;
            }
        } else if (arg == "--delay" && sending) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            const std::optional<std::uint64_t> ms = ParseCount(v);
            // Zero is allowed here, unlike --count, and the limit is INT32_MAX milliseconds.
            if (!ms || *ms > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                return fail(
                    msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--delay：“%1”不是毫秒数（0 到 2147483647）"), {v}));
            }
            request.delayMs = static_cast<std::uint32_t>(*ms);
        } else if (arg == "--expect" && sending) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            // Kept as text and parsed after the loop, so a malformed --expect is reported only
            // once the channel and message are known to be valid.
            expectText = v;
        } else if (arg == "--duration" && !sending) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            request.duration = ParseSeconds(v);
            if (!request.duration) {
                return fail(
                    msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--duration：“%1”不是秒数（0.001 到 2147483）"), {v}));
            }
        } else if (arg == "--decode" && sending) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            if (v != "modbus")
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--decode：不认识“%1”（只有 modbus）"), {v}));
            request.decodeModbus = true;
        } else if (arg == "--gap") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            // emplace creates the gap before parsing so GapOption can write into it. The gap is
            // applied after the loop because --gap may come before --serial.
            if (!GapOption(v, quietGap.emplace(), error)) return out;
        } else if (arg == "--log") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            if (v.empty()) return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--log：文件名是空的")));
            request.logFile = v;
        } else if (arg == "--modbus-tcp" && options.IsFlag()) {
            request.endpoint.modbusTcp = true;
        } else if (arg == "--asc" && options.IsFlag()) {
            request.asText = true;
        } else if (arg == "--json" && options.IsFlag()) {
            request.json = true;
        } else {
            return fail(options.UnknownText());
        }
    }
    if (!options.ChannelGiven())
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "请给出通道：--serial、--udp 或 --tcp")));
    // Checked after the loop so that --modbus-tcp may come before or after --tcp.
    if (request.endpoint.modbusTcp && request.channel != ChannelKind::Tcp) {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--modbus-tcp 只用于 --tcp 通道")));
    }
    if (quietGap) {
        if (request.channel != ChannelKind::Serial)
            return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--gap 只用于 --serial")));
        request.endpoint.gap = *quietGap;
    }

    if (sending) {
        // --name and hex words rule each other out, --library needs --name, and one of the two
        // message sources must be present.
        if (!request.entryName.empty() && !hexPieces.empty()) {
            return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--name 和十六进制报文只能给一个（“%1”）"),
                                    {hexPieces.front()}));
        }
        if (!request.libraryPath.empty() && request.entryName.empty()) {
            return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--library 要和 --name 一起给出")));
        }
        if (hexPieces.empty() && request.entryName.empty()) {
            return fail(msgtext::Tr(QT_TRANSLATE_NOOP(
                "Ovelin", "没有给出报文（十六进制字节，例如 01 03 00 00 00 01，或 --name 报文库里的名称）")));
        }
        if (!hexPieces.empty()) {
            std::string text;
            // Joining the pieces with single spaces makes "01 03" given as one argument and "01"
            // "03" given as two produce the same text.
            for (const std::string& piece : hexPieces) text += (text.empty() ? "" : " ") + piece;
            if (!HexBytes(text, msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文")), request.message, error)) return out;
            // Checksums are appended here only to a hex message. With --name the appends stay in
            // the request for whoever builds the library entry's bytes.
            if (!AppendChecksums(request.appends, request.message, error)) return out;
        }
        if (expectText) {
            request.expect.emplace();
            // The expected reply is parsed by the same hex rules as the message, but no checksums
            // are added to it.
            if (!HexBytes(*expectText, "--expect", *request.expect, error)) return out;
        }
    }
    out.request = std::move(request);
    return out;
}

// The send and listen parts come first, then the run, respond and modbus parts, in that order.
std::string HelpText() {
    // Pieces the translation tools take one by one; the commands, the
    // option names and the examples are the same in every language.
    return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin",
                                         "用法：\n"
                                         "  ovelin-cli send 通道 [选项] HEX...\n"
                                         "  ovelin-cli send 通道 [选项] [--library FILE] --name [GROUP/]NAME\n"
                                         "  ovelin-cli listen 通道 [选项]\n"
                                         "  ovelin-cli checksums\n"
                                         "  ovelin-cli library list | show NAME | import FILE | export FILE\n"
                                         "  ovelin-cli --help | --version\n"
                                         "\n"
                                         "像 Ovelin 窗口那样发送报文，把每个回复或超时打印成窗口里带编号和时间的\n"
                                         "条目，附上往返时间，最后打印统计：发送（发出的帧）  回复  超时\n"
                                         "CRC错（CRC 不对的回复）  往返（毫秒）。\n"
                                         "\n"
                                         "通道（只给一个）：\n"
                                         "  --serial PORT[:BAUD[:PARITY[:DATA[:STOP]]]]\n"
                                         "                     PORT 设备路径（/dev/ttyUSB0）或 COM1..COM4；\n"
                                         "                     BAUD 驱动接受的任何速率，如窗口列出的\n"
                                         "                     1200..4000000（9600）；\n"
                                         "                     PARITY 无校验 奇校验 偶校验 0校验 1校验 或 N O E S M\n"
                                         "                     （无校验）；DATA 8 或 7（8）；STOP 1 或 2（1）\n"
                                         "  --udp IP:PORT      send：UDP 对端（点分十进制 IP）\n"
                                         "  --udp PORT         listen：本机的 UDP 端口\n"
                                         "  --tcp IP:PORT      TCP 对端\n")) +
        msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin",
                                      "\n"
                                      "send 的选项：\n"
                                      "  HEX...             十六进制字节对组成的报文；几个参数之间以空格相连\n"
                                      "                     （最多 64000 字节）\n"
                                      "  --crc, --bcc       像按钮那样追加 CRC-16/Modbus 或 BCC；以自身 CRC\n"
                                      "                     结尾的帧，它的回复也检查 CRC\n"
                                      "  --checksum NAME[:ORDER]\n"
                                      "                     追加校验表里的 NAME（见 checksums；--crc 即\n"
                                      "                     --checksum CRC-16/MODBUS），按它通常的字节序，\n"
                                      "                     或按 ORDER：low-first（LE）或 high-first（BE）；\n"
                                      "                     以自身校验结尾的帧，它的回复也按它检查\n"
                                      "  --name NAME        发送报文库里的报文 NAME 或 GROUP/NAME，连同它的\n"
                                      "                     校验，代替 HEX\n"
                                      "  --library FILE     报文库文件（窗口的报文库：\n"
                                      "                     ~/.config/ovelin/library.toml）\n"
                                      "  --modbus-tcp       和 --tcp 一起：HEX 是单元号和 PDU，加上 MBAP 头\n"
                                      "                     （事务号逐帧加一）再发送；回复按 MBAP 长度分帧，\n"
                                      "                     事务号相同才算回复\n"
                                      "  --timeout MS       回复超时，100..3600000（1000）\n"
                                      "  --count N          把帧发送 N 次（1）\n"
                                      "  --delay MS         循环的周期（1000）；一帧要等前一帧收到回复或超时\n"
                                      "  --expect HEX       每个回复都必须正好是这些字节\n"
                                      "  --asc              以文本显示回复\n"
                                      "  --json             每行一个 JSON 对象：n、time、rtt_ms、bytes、len、\n"
                                      "                     source、event（reply、timeout、receive），最后是统计\n"
                                      "  --log FILE         把每个发出的帧（>>）、回复（<<）和超时（!!）各记一行，\n"
                                      "                     追加到 FILE，与窗口的 --log 相同\n")) +
        msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin",
                                      "  --gap MS|auto      串口：线路静默 MS 毫秒（1..10000，50）结束回复；auto\n"
                                      "                     为按波特率算的 3.5 个字符；Modbus RTU 请求的回复\n"
                                      "                     一完整（CRC 正确）就结束，不等静默\n")) +
        msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin",
                                      "  --decode modbus    在每个条目下用文字写出它的 Modbus RTU 请求和回复：\n"
                                      "                     单元、功能、地址、数量、数值、异常码；--log 也记下\n")) +
        msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin",
                                      "\n"
                                      "listen 的选项：\n"
                                      "  --duration S       S 秒后停止\n"
                                      "  --count N          收到 N 块数据后停止\n"
                                      "  --asc, --json      同 send\n"
                                      "  --log FILE         把收到的每块数据（<<）各记一行，追加到 FILE\n"
                                      "  Ctrl+C 或 SIGTERM 结束监听。\n"
                                      "\n"
                                      "checksums：列出校验表：名称、位数、对 ASCII “123456789”的校验值、\n"
                                      "通常的字节序（LE 低字节在前，BE 高字节在前）和别名。\n"
                                      "\n"
                                      "library（--library FILE 选报文库文件，默认是窗口的报文库）：\n"
                                      "  list               每条报文一行：GROUP/NAME、制表符、发送的字节\n"
                                      "  show NAME          以报文库文件的格式显示这条报文，及它发送的字节\n"
                                      "  import FILE        把宏文件（.tmf）或 Packet Sender 导出的报文列表\n"
                                      "                     导入为新的分组（--group NAME，默认是文件名）\n"
                                      "  export FILE        导出整个报文库或 --group 这一组：FILE 以 .tmf\n"
                                      "                     结尾时为宏文件，否则为报文库文件\n"
                                      "\n"
                                      "可放在任何位置：\n"
                                      "  --lang LANG        zh（默认）或 en：说明、统计和消息的语言；条目\n"
                                      "                     保持窗口显示的样子\n"
                                      "\n"
                                      "循环中按 Ctrl+C，在正在收发的帧结束后停止；再按一次立即停止。\n"
                                      "\n"
                                      "退出状态：0 每帧都收到回复（且与 --expect 相符）；1 有超时、CRC 不对\n"
                                      "的回复或与 --expect 不符的回复，或导入、导出时有报文未能转换；2 用法\n"
                                      "错误，报文库里没有这个名称，或通道、记录文件、报文库打不开。\n"
                                      "\n"
                                      "示例：\n")) +
        R"(  ovelin-cli send --serial /dev/ttyUSB0:9600:E --crc 01 03 00 00 00 01
  ovelin-cli send --udp 192.168.1.181:11000 --count 10 --delay 100 --json 01 02 03
  ovelin-cli send --tcp 127.0.0.1:502 --expect "00 01" 00 01
  ovelin-cli send --tcp 127.0.0.1:502 --modbus-tcp 01 03 00 00 00 02
  ovelin-cli listen --udp 12000 --duration 60
  ovelin-cli send --serial /dev/ttyUSB0 --checksum CRC-16/XMODEM 01 02 03
  ovelin-cli library import macros.tmf
  ovelin-cli send --udp 127.0.0.1:11000 --name macros/Reset
)" + RunHelpText() +
        RespondHelpText() + ModbusHelpText();
}

std::string VersionText() { return "ovelin-cli (" + msgtext::ProductTitle() + ") " + msgtext::VersionText(0) + "\n"; }

}  // namespace cli
