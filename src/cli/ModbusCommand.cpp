/*
 * Turns a modbus command's arguments into a Modbus request frame built from fields. It then either
 * prints the frame's hex or rewrites the command as an equivalent send command line and parses
 * that. Number options write straight into RequestFields through member pointers. Value lists are
 * only collected during the scan and parsed after it, so --word-order applies wherever it appears.
 * Channel and other send options are copied into the send argument list unchanged, while checksum
 * and library options are refused because the frame carries its own checksum.
 */
#include "cli/ModbusCommand.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <utility>

#include "l10n/Language.h"
#include "modbus/RequestBuilder.h"
#include "modbus/ValueText.h"
#include "msgtext/Wording.h"

namespace cli {

namespace {

struct FunctionWord {
    const char* word;
    std::uint8_t code;
};

// Each command word maps to its function code; FunctionWords lists the words in this order for
// error messages.
constexpr std::array<FunctionWord, 9> kFunctions{{
    {"read-coils", modbus::fc::kReadCoils},
    {"read-discrete-inputs", modbus::fc::kReadDiscreteInputs},
    {"read-holding", modbus::fc::kReadHoldingRegisters},
    {"read-input", modbus::fc::kReadInputRegisters},
    {"write-coil", modbus::fc::kWriteSingleCoil},
    {"write-register", modbus::fc::kWriteSingleRegister},
    {"write-coils", modbus::fc::kWriteMultipleCoils},
    {"write-registers", modbus::fc::kWriteMultipleRegisters},
    {"read-write", modbus::fc::kReadWriteMultipleRegisters},
}};

std::string FunctionWords() {
    std::string words;
    // Joins the words with ", ": "read-coils, read-discrete-inputs, ...".
    for (const FunctionWord& f : kFunctions) words += (words.empty() ? "" : ", ") + std::string(f.word);
    return words;
}

// Every language other than English gets the builder's Chinese wording.
modbus::Language BuilderLanguage() {
    return l10n::CurrentLanguage() == l10n::Language::English ? modbus::Language::English : modbus::Language::Chinese;
}

// The options that make the frame; the rest belong to sending it.
struct FieldOption {
    const char* name;
    // A member pointer lets one branch set whichever field the option names: "--count 5" assigns
    // fields.count = 5.
    std::int64_t modbus::RequestFields::*field;
};
constexpr std::array<FieldOption, 5> kNumberOptions{{
    {"--unit", &modbus::RequestFields::unit},
    {"--address", &modbus::RequestFields::address},
    {"--count", &modbus::RequestFields::count},
    {"--write-address", &modbus::RequestFields::writeAddress},
    {"--transaction-id", &modbus::RequestFields::transactionId},
}};

struct ValueOption {
    const char* name;
    modbus::ValueKind kind;
};
constexpr std::array<ValueOption, 3> kValueOptions{{
    {"--values", modbus::ValueKind::Word},
    {"--int32", modbus::ValueKind::Int32},
    {"--float", modbus::ValueKind::Float},
}};

// What sending takes from the frame: the checksum is the frame's own.
constexpr std::array<const char*, 5> kRefused{"--crc", "--bcc", "--checksum", "--name", "--library"};

}  // namespace

ParsedModbus ParseModbusArguments(const std::vector<std::string>& args) {
    ParsedModbus out;
    // Stores the message and returns a copy of `out`, so each error path is a single return
    // statement.
    const auto fail = [&out](std::string text) {
        out.error = std::move(text);
        return out;
    };
    // --help anywhere wins before anything else is checked, even an unknown function word.
    for (const std::string& arg : args) {
        if (arg == "--help") {
            out.help = true;
            return out;
        }
    }
    // args[1] must be the function word; options are scanned from index 2.
    if (args.size() < 2) {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "modbus 需要一个功能：%1"), {FunctionWords()}));
    }
    modbus::RequestFields fields;
    const FunctionWord* function = nullptr;
    for (const FunctionWord& f : kFunctions) {
        if (args[1] == f.word) function = &f;
    }
    if (function == nullptr) {
        return fail(
            msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "modbus 不认识功能“%1”（%2）"), {args[1], FunctionWords()}));
    }
    fields.function = function->code;

    std::optional<modbus::Framing> framing;
    bool transactionIdGiven = false;
    modbus::WordOrder order = modbus::WordOrder::ABCD;
    struct GivenValues {
        const ValueOption* option;
        std::string text;
    };
    std::vector<GivenValues> valueTexts;
    std::optional<ChannelKind> channel;
    std::vector<std::string> sendArgs{"send"};
    OptionScanner options(args, 2, false);
    while (options.Next()) {
        const std::string& arg = options.Name();
        std::string v;

        // At most one of the two searches can match, because no option name appears in both
        // tables.
        const auto number = std::find_if(kNumberOptions.begin(), kNumberOptions.end(),
                                         [&](const FieldOption& o) { return arg == o.name; });
        const auto values = std::find_if(kValueOptions.begin(), kValueOptions.end(),
                                         [&](const ValueOption& o) { return arg == o.name; });
        if (number != kNumberOptions.end()) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            const std::optional<std::int64_t> parsed = modbus::ParseNumber(v);
            if (!parsed) {
                return fail(
                    msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：“%2”不是十进制数或 0x 开头的十六进制数"), {arg, v}));
            }
            fields.*(number->field) = *parsed;
            // This records that a transaction id was given at all, even 0; the TCP channel check
            // and the frame choice below depend on it.
            transactionIdGiven = transactionIdGiven || arg == "--transaction-id";
        } else if (values != kValueOptions.end()) {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            valueTexts.push_back({&*values, v});
        } else if (arg == "--word-order") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            if (v != "ABCD" && v != "CDAB") {
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--word-order：“%1”不是 ABCD 或 CDAB"), {v}));
            }
            order = v == "ABCD" ? modbus::WordOrder::ABCD : modbus::WordOrder::CDAB;
        } else if (arg == "--framing") {
            if (!options.Value(v)) return fail(options.NeedsValueText());
            if (v != "rtu" && v != "tcp") {
                return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--framing：“%1”不是 rtu 或 tcp"), {v}));
            }
            framing = v == "rtu" ? modbus::Framing::Rtu : modbus::Framing::Tcp;
        } else if (arg == "--repeat") {
            // The loop's count: --count is the request's.
            if (!options.Value(v)) return fail(options.NeedsValueText());
            // --repeat becomes send's --count, because --count here is the Modbus read count:
            // "--repeat 3" adds "--count 3".
            sendArgs.insert(sendArgs.end(), {"--count", v});
        } else if (std::find(kRefused.begin(), kRefused.end(), arg) != kRefused.end()) {
            return fail(
                msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "modbus 不用 %1：报文由字段生成，RTU 帧自带 CRC"), {arg}));
        } else if (arg.rfind("--", 0) != 0) {
            return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "modbus 由字段生成报文，不带“%1”"), {arg}));
        } else {
            // Sending: the channel and the options `send` has.
            if (arg == "--serial") channel = ChannelKind::Serial;
            if (arg == "--udp") channel = ChannelKind::Udp;
            if (arg == "--tcp") channel = ChannelKind::Tcp;
            sendArgs.push_back(options.Given());
            if (options.IsFlag() &&
                (arg == "--serial" || arg == "--udp" || arg == "--tcp" || arg == "--timeout" || arg == "--delay" ||
                 arg == "--expect" || arg == "--log")) {
                if (!options.Value(v)) return fail(options.NeedsValueText());
                sendArgs.push_back(v);
            }
        }
    }

    // Over TCP the channel adds the header and counts the transaction ids.
    const bool overTcp = channel == ChannelKind::Tcp;
    // A TCP channel rejects RTU framing and a given transaction id, and a serial channel rejects
    // TCP framing; UDP accepts either framing.
    if (overTcp && framing == modbus::Framing::Rtu) {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--tcp 发送 Modbus TCP 帧，不是 --framing rtu")));
    }
    if (channel == ChannelKind::Serial && framing == modbus::Framing::Tcp) {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--serial 发送 Modbus RTU 帧，不是 --framing tcp")));
    }
    if (overTcp && transactionIdGiven) {
        return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "--transaction-id：--tcp 通道自己逐帧给出事务号")));
    }
    // Without --framing, the TCP channel implies tcp framing and every other case, including no
    // channel, implies rtu.
    fields.framing = framing.value_or(overTcp ? modbus::Framing::Tcp : modbus::Framing::Rtu);
    // Lists are appended in the order given: "--values 1,2 --float 3.5" yields two words, then the
    // float's two registers. A bad list fails with its option's name.
    for (const GivenValues& given : valueTexts) {
        const modbus::ParsedValues parsed =
            modbus::ParseValues(given.text, given.option->kind, order, BuilderLanguage());
        if (!parsed.error.empty()) {
            return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1：%2"), {given.option->name, parsed.error}));
        }
        fields.values.insert(fields.values.end(), parsed.values.begin(), parsed.values.end());
    }
    const modbus::BuiltRequest built = modbus::BuildRequest(fields, BuilderLanguage());
    if (built.error != modbus::BuildError::None) return fail(built.message);
    // Modbus TCP without a transaction id leaves the header to the channel
    // (--modbus-tcp), as the window's form does.
    const std::span<const std::uint8_t> frame = fields.framing == modbus::Framing::Tcp && !transactionIdGiven
        ? modbus::UnitAndPdu(built, fields.framing)
        : std::span<const std::uint8_t>(built.bytes);
    // The trailing space is dropped, so the printed line and the send argument end on the last
    // byte.
    std::string hex = modbus::RequestText(frame);
    if (!hex.empty() && hex.back() == ' ') hex.pop_back();

    // Without a channel, any collected send option is an error that names the first one; otherwise
    // only the hex is printed, followed by a newline.
    if (!channel) {
        if (sendArgs.size() > 1) {
            return fail(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1 只用于发送：请给出通道：--serial、--udp 或 --tcp"),
                                    {sendArgs[1]}));
        }
        out.hex = hex + "\n";
        return out;
    }
    if (overTcp) sendArgs.push_back("--modbus-tcp");
    sendArgs.push_back("--");
    sendArgs.push_back(hex);
    ParsedArguments parsed = ParseArguments(sendArgs);
    if (!parsed.request) return fail(parsed.error);
    out.send = std::move(parsed.request);
    return out;
}

// Lists the functions with their codes, the field options with their defaults, and how a channel
// turns printing into sending.
std::string ModbusHelpText() {
    return msgtext::Tr(QT_TRANSLATE_NOOP(
        "Ovelin",
        "\n"
        "ovelin-cli modbus FUNCTION [字段] [通道 [选项]]\n"
        "  用字段生成 Modbus 请求（与窗口的“Modbus请求...”相同）：没有通道时打印\n"
        "  它的十六进制，给出通道时像 send 那样发送它。FUNCTION：read-coils (01)、\n"
        "  read-discrete-inputs (02)、read-holding (03)、read-input (04)、\n"
        "  write-coil (05)、write-register (06)、write-coils (0F)、\n"
        "  write-registers (10)、read-write (17)。数可写成十进制或 0x 开头的十六进制。\n"
        "  --unit N           单元号（1）\n"
        "  --address N        起始地址（0）；read-write 为读的地址\n"
        "  --count N          读的数量（1）\n"
        "  --write-address N  read-write 写的地址\n"
        "  --values LIST      写的值，以逗号或空格分开：寄存器 -32768..65535，线圈 0 或 1\n"
        "  --int32 LIST       32 位整数，每个占两个寄存器\n"
        "  --float LIST       浮点数（IEEE 754 单精度），每个占两个寄存器\n"
        "  --word-order ABCD|CDAB\n"
        "                     32 位值的字序：ABCD 高字在前（默认），CDAB 低字在前\n"
        "  --framing rtu|tcp  rtu：加上 CRC（默认）；tcp：单元号和 PDU，由\n"
        "                     --modbus-tcp 加上 MBAP 头\n"
        "  --transaction-id N tcp：打印带 MBAP 头的整帧，事务号为 N\n"
        "  通道 --serial 发送 RTU 帧，--tcp 以 --modbus-tcp 发送；--repeat N 发送 N 次，\n"
        "  其余选项同 send（--timeout、--delay、--expect、--json、--log ...）。\n"
        "  ovelin-cli modbus read-holding --unit 1 --address 0 --count 2\n"
        "  ovelin-cli modbus write-registers --address 0x10 --float 3.5 --word-order CDAB --tcp 127.0.0.1:502\n"));
}

}  // namespace cli
