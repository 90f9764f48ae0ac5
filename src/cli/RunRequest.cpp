/*
 * Turns the arguments of `run` into a RunRequest, or into one line saying what is wrong. The
 * scanner takes words, and exactly one word, the sequence file, is allowed. The options choose at
 * most one channel, the report, log and library files, the --set assignments and two flags, and
 * the first bad one stops the scan. After the scan the file is required, and --modbus-tcp is
 * refused only when a channel other than --tcp was given.
 */
#include "cli/RunRequest.h"

#include <QtGlobal>

#include "msgtext/Wording.h"

namespace cli {

ParsedRun ParseRunArguments(const std::vector<std::string>& args) {
    ParsedRun out;
    RunRequest request;
    const auto fail = [&out](std::string text) {
        out.error = std::move(text);
        return out;
    };
    bool haveFile = false;
    // Takes words, so after "--" even a name starting with "--" is the sequence file.
    OptionScanner options(args, 1, true);
    while (options.Next()) {
        const std::string& arg = options.Name();
        if (options.AtWord()) {
            if (haveFile)
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "run 只运行一个序列文件（又给了“%1”）"), {arg}));
            request.file = arg;
            haveFile = true;
            continue;
        }
        std::string v;
        if (arg == "--serial" || arg == "--udp" || arg == "--tcp") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            if (options.AnotherChannel())
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "只能给一个通道：--serial、--udp 或 --tcp")));
            // request.channel is set only once ChannelOption succeeds; with no channel option it
            // stays empty.
            ChannelKind kind = ChannelKind::Udp;
            if (!ChannelOption(arg, v, kind, request.endpoint, out.error)) return out;
            request.channel = kind;
        } else if (arg == "--set" || arg == "--junit" || arg == "--log" || arg == "--library") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            if (arg == "--set") {
                // Each --set is kept in order, repeats included; its NAME=VALUE form is not
                // checked here.
                request.assignments.push_back(v);
            } else if (v.empty()) {
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：文件名是空的"), {arg}));
            } else {
                (arg == "--junit" ? request.junitFile : arg == "--log" ? request.logFile : request.libraryPath) = v;
            }
        } else if (arg == "--modbus-tcp" && options.IsFlag()) {
            // May come before or after --tcp; the pairing is checked after the scan.
            request.endpoint.modbusTcp = true;
        } else if (arg == "--json" && options.IsFlag()) {
            request.json = true;
        } else {
            return fail(options.UnknownText());
        }
    }
    if (!haveFile) return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "run 需要一个序列文件")));
    // With no channel option, --modbus-tcp passes here whatever channel the sequence file names.
    if (request.endpoint.modbusTcp && request.channel && *request.channel != ChannelKind::Tcp) {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--modbus-tcp 只用于 --tcp 通道")));
    }
    out.request = std::move(request);
    return out;
}

std::string RunHelpText() {
    return msgtext::Tr(
        QT_TRANSLATE_NOOP("Ovelin",
                          "\n"
                          "ovelin-cli run FILE [通道] [选项]\n"
                          "  逐步运行序列文件 FILE（TOML，见 README），每步结束时打印 PASS、FAIL 或\n"
                          "  SKIP。通道省略时用文件的 [channel]。文件里的错误（带行号和列号）全部\n"
                          "  列出后退出，不打开通道，不发送。\n"
                          "  --set NAME=VALUE   改写文件 [set] 里的值（可多次）\n"
                          "  --junit FILE       写 JUnit XML 报告（每步一个 testcase）\n"
                          "  --json             每步一行 JSON 对象，最后是统计\n"
                          "  --log FILE         同 send\n"
                          "  --modbus-tcp       同 send；也可写在文件的 [channel] 里：modbus-tcp = true\n"
                          "  --library FILE     send-entry 步骤取条目的报文库（默认：窗口的报文库）\n"
                          "  Ctrl+C 在正在收发的帧结束后停止；再按一次不等它，该步记为 STOP（中断）。\n"
                          "  写出已有的报告，退出状态 1。\n"
                          "  退出状态：0 每步都通过；1 有一步失败或被停止；2 文件或通道不能用。\n"
                          "  ovelin-cli run --serial /dev/ttyUSB0 --set unit=5 --junit report.xml seq.toml\n"));
}

}  // namespace cli
