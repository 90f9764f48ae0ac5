/*
 * Turns the arguments of `respond` into a RespondRequest, or into one line saying what is wrong.
 * ParseRespondArguments walks them with an OptionScanner that takes no words of its own. It fills
 * the request's place, files, duration and gap option by option, and stops at the first bad one.
 * The checks that need the whole command line (a rules file, one channel, and a gap only where
 * frames have one) run after the scan, so options may come in any order. RespondHelpText holds the
 * command's part of the help.
 */
#include "cli/RespondRequest.h"

#include <QtGlobal>

#include <charconv>

#include "cli/Request.h"
#include "msgtext/Wording.h"

namespace cli {

namespace {

// The whole text must be decimal digits: from_chars takes no sign or space, and `rest != end`
// rejects "80x". "65536" parses but fails the range, and "" fails at once. "0" is returned as 0,
// and the caller rejects it.
std::optional<std::uint16_t> PortNumber(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || rest != end || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

ParsedRespond ParseRespondArguments(const std::vector<std::string>& args) {
    ParsedRespond out;
    RespondRequest request;
    const auto fail = [&out](std::string text) {
        out.error = std::move(text);
        return out;
    };
    // args[0] is "respond", so the scan starts at 1. With no words of its own, a bare word or "--"
    // is reported as an unknown option.
    OptionScanner options(args, 1, false);
    while (options.Next()) {
        const std::string& arg = options.Name();
        std::string v;
        if (arg == "--serial" || arg == "--udp" || arg == "--tcp-listen") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            // Counted only after the value is read, so a first `--udp` with no value is reported
            // as needing a value.
            if (options.AnotherChannel())
                return fail(
                    msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "只能给一个通道：--serial、--udp 或 --tcp-listen")));
            if (arg == "--serial") {
                ChannelKind kind = ChannelKind::Serial;
                exchange::Endpoint endpoint;
                // ChannelOption writes its message into out.error, so returning `out` carries it.
                // The kind it sets is not needed, because `where` says Serial.
                if (!ChannelOption(arg, v, kind, endpoint, out.error)) return out;
                request.place.where = responder::Where::Serial;
                request.place.device = endpoint.device;
                request.place.line = endpoint.line;
                continue;
            }
            std::string portText = v;
            if (arg == "--tcp-listen") {
                request.place.where = responder::Where::TcpServer;
                if (const std::size_t colon = v.rfind(':'); colon != std::string::npos) {
                    std::uint32_t ip = 0;
                    request.place.address = v.substr(0, colon);
                    if (!ParseDottedIp(request.place.address, ip))
                        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：“%2”不是 IPv4 地址"),
                                                {arg, request.place.address}));
                    portText = v.substr(colon + 1);
                }
            } else {
                request.place.where = responder::Where::Udp;
            }
            // Port 0 passes PortNumber but is refused here, so the range in the message is 1 to
            // 65535.
            const std::optional<std::uint16_t> port = PortNumber(portText);
            if (!port || *port == 0)
                return fail(
                    msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：端口“%2”不在 1 到 65535 之间"), {arg, portText}));
            request.place.port = *port;
        } else if (arg == "--rules" || arg == "--log") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            // "--rules=" or `--log ""` would otherwise store an empty name, and an empty log name
            // means no log.
            if (v.empty()) return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：文件名是空的"), {arg}));
            (arg == "--rules" ? request.rulesFile : request.logFile) = v;
        } else if (arg == "--duration") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            double seconds = 0;
            const auto [rest, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
            // `!(seconds > 0)` also rejects a NaN that from_chars can parse. The upper bound is 31
            // days, 2678400 s.
            if (v.empty() || ec != std::errc() || rest != v.data() + v.size() || !(seconds > 0) ||
                seconds > 31 * 24 * 3600.0)
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：“%2”不是正的秒数"), {arg, v}));
            // Rounded to the nearest millisecond: 1.5 gives 1500.5 and then 1500 ms.
            request.duration = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0 + 0.5));
        } else if (arg == "--gap") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            // emplace makes the gap before GapOption fills it. On failure the message is already
            // in out.error.
            if (!GapOption(v, request.gap.emplace(), out.error)) return out;
        } else if (arg == "--json" && options.IsFlag()) {
            request.json = true;
        } else {
            return fail(options.UnknownText());
        }
    }
    if (request.rulesFile.empty()) return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "respond 需要 --rules FILE")));
    if (!options.ChannelGiven())
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "respond 需要一个通道：--serial、--udp 或 --tcp-listen")));
    // These checks come after the scan, so `--gap` may come before the channel option that makes
    // it invalid.
    if (request.gap && request.place.where == responder::Where::Udp)
        return fail(
            msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--gap 只用于 --serial 或 --tcp-listen：UDP 的帧是数据报")));
    // The characters are the line's.
    if (request.gap && request.gap->modbusCharacters && request.place.where != responder::Where::Serial)
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--gap auto 只用于 --serial")));
    out.request = std::move(request);
    return out;
}

std::string RespondHelpText() {
    return msgtext::Tr(QT_TRANSLATE_NOOP(
        "Ovelin",
        "\n"
        "ovelin-cli respond --rules FILE (--serial PORT[:...] | --udp PORT | --tcp-listen [ADDR:]PORT) [选项]\n"
        "  按规则文件 FILE（TOML，见 README）应答收到的帧，代替设备。每个请求和应答\n"
        "  打印一行；Ctrl+C、SIGTERM 或 --duration 结束，最后打印每条规则的命中数。\n"
        "  --udp PORT          在本机 UDP 端口上应答，每个数据报答给它的发送者\n"
        "  --tcp-listen [ADDR:]PORT  作为 TCP 服务器应答多个客户端；ADDR 默认\n"
        "                      127.0.0.1，0.0.0.0 监听所有地址\n"
        "  --gap MS|auto       代替规则文件的 gap：串口或 TCP 上静默 MS 毫秒（1..10000）\n"
        "                      结束一帧；auto：串口上 3.5 个字符的时间\n"
        "  --duration S        S 秒后结束\n"
        "  --json              每个请求、应答一行 JSON 对象，最后是统计\n"
        "  --log FILE          同 send\n"
        "  退出状态：0 正常结束；2 规则文件有错（全部列出，带行号和列号）或通道打不开。\n"
        "  ovelin-cli respond --rules modbus-rtu-slave.rules.toml --serial /tmp/ttyOvelinB\n"));
}

}  // namespace cli
