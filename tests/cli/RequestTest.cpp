/*
 * Tests the command-line parsers that turn argument lists into request structures, plus two JSON
 * formatting helpers. Most tests feed a list of words to ParseArguments, or to the respond, run or
 * modbus parsers, and check either the request fields or the one-line error text. Several tests
 * are tables of cases run in a loop, with each failure tagged by the argument that caused it.
 * TakeLanguage is tested separately because it pulls --lang out of the words before any command
 * parser sees them.
 */
#include "cli/Request.h"

#include <gtest/gtest.h>

#include "cli/ModbusCommand.h"
#include "cli/Printer.h"
#include "cli/RespondRequest.h"
#include "cli/RunRequest.h"
#include "comm/serial/SerialLine.h"
#include "msgtext/Checksum.h"

namespace {

using cli::ChannelKind;
using cli::Command;
using Bytes = std::vector<std::uint8_t>;

// Parses a list of words that is expected to be valid. On failure it records the parser's error
// and returns a default Request, so the checks that follow fail on their fields and do not crash
// on an empty optional.
cli::Request Parse(const std::vector<std::string>& args) {
    const cli::ParsedArguments parsed = cli::ParseArguments(args);
    EXPECT_TRUE(parsed.request.has_value()) << parsed.error;
    return parsed.request.value_or(cli::Request{});
}

// The parity goes to the channel by its letter, however it was named; a
// COMn names its /dev/ttyS device.
TEST(CliRequest, SerialPiecesTakeTheWindowsDefaults) {
    // Each case holds the --serial spec, the device it should open and the full line settings.
    // Empty fields keep the defaults, so "/tmp/p::M::2" keeps 9600 baud and 8 data bits. "COM2"
    // maps to /dev/ttyS1, one below its number.
    const struct {
        const char* spec;
        const char* device;
        platform::SerialLineSettings line;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0", {9600, 'N', 8, 1}},
        {"COM2:19200", "/dev/ttyS1", {19200, 'N', 8, 1}},
        {"/tmp/p:115200:E", "/tmp/p", {115200, 'E', 8, 1}},
        {"/tmp/p:4800:偶校验:7:2", "/tmp/p", {4800, 'E', 7, 2}},
        {"/tmp/p::M::2", "/tmp/p", {9600, 'M', 8, 2}},
        // Any rate the driver takes, listed in the window or not.
        {"/dev/ttyUSB0:230400", "/dev/ttyUSB0", {230400, 'N', 8, 1}},
        {"/dev/ttyUSB0:250000:E", "/dev/ttyUSB0", {250000, 'E', 8, 1}},
        {"/dev/ttyUSB0:4000000", "/dev/ttyUSB0", {4000000, 'N', 8, 1}},
        {"/dev/ttyUSB0:300", "/dev/ttyUSB0", {300, 'N', 8, 1}},
    };
    // Each spec is sent with the one-byte message "01". The settings are compared through their
    // formatted text rather than field by field.
    for (const auto& c : cases) {
        const cli::Request r = Parse({"send", "--serial", c.spec, "01"});
        EXPECT_EQ(r.channel, ChannelKind::Serial) << c.spec;
        // Both the command's own channel kind and the endpoint's kind are checked, because they
        // are separate fields.
        EXPECT_EQ(r.endpoint.kind, exchange::ChannelKind::Serial) << c.spec;
        EXPECT_EQ(r.endpoint.device, c.device) << c.spec;
        EXPECT_EQ(platform::FormatLineSettings(r.endpoint.line), platform::FormatLineSettings(c.line)) << c.spec;
    }
}

TEST(CliRequest, SendOptions) {
    // The hex message can span several words, and they are joined in order. Six data bytes plus
    // the two CRC bytes from --crc give eight bytes.
    cli::Request r = Parse({"send", "--udp=10.0.0.7:502", "01 03", "00 00", "0001", "--crc"});
    EXPECT_EQ(r.command, Command::Send);
    EXPECT_EQ(r.endpoint.kind, exchange::ChannelKind::Udp);
    EXPECT_EQ(r.endpoint.ip, 0x0A000007u);
    EXPECT_EQ(r.endpoint.port, 502);
    EXPECT_EQ(r.message, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    // These are the defaults when no option is given: 1000 ms timeout, one send, 1000 ms delay, no
    // expected reply and no log file.
    EXPECT_EQ(r.timeoutMs, 1000u);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.delayMs, 1000u);
    EXPECT_FALSE(r.expect.has_value());
    EXPECT_EQ(r.logFile, "");

    // Check values append in the order given, each over what is there so far.
    r = Parse({"send", "--tcp", "127.0.0.1:7", "--bcc", "--crc", "01 02 04"});
    EXPECT_EQ(r.channel, ChannelKind::Tcp);
    ASSERT_EQ(r.message.size(), 6u);
    // --bcc goes first, so it XORs only the data: 01^02^04 = 07 becomes byte 3. --crc then covers
    // those four bytes and adds two more, giving six.
    EXPECT_EQ(r.message[3], 0x07);

    // "--" ends option parsing, so "-1" is read as the message and not as an option.
    r = Parse({"send", "--udp", "1.2.3.4:5", "--timeout", "0", "--count", "3", "--delay", "0", "--expect", "0a 0B",
               "--asc", "--json", "--log", "x.log", "--", "-1"});
    EXPECT_EQ(r.timeoutMs, 100u);  // the window's clamp
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(r.delayMs, 0u);
    EXPECT_EQ(r.expect, (Bytes{0x0A, 0x0B}));
    EXPECT_TRUE(r.asText);
    EXPECT_TRUE(r.json);
    EXPECT_EQ(r.logFile, "x.log");
    EXPECT_EQ(r.message, Bytes{0xFF});  // "-1" as the window reads the pair
    // A timeout above the upper limit is clamped to 3600000 ms instead of being refused.
    EXPECT_EQ(Parse({"send", "--udp", "1.2.3.4:5", "--timeout", "99999999999", "01"}).timeoutMs, 3600000u);
}

// --checksum appends a catalogue entry by its name or an alias, in its usual
// order, as "CRC校验" does with the entry chosen beside it; the reply is
// checked by the last of --checksum and --crc, while --bcc only appends.
TEST(CliRequest, ChecksumsAppendInTheOrderGivenAndChooseTheReplyCheck) {
    // These lookups use full catalogue names. The cases below use aliases and short names that
    // must resolve to the same entries.
    const msgtext::Checksum* xmodem = msgtext::FindChecksum("CRC-16/XMODEM");
    const msgtext::Checksum* crc32 = msgtext::FindChecksum("CRC-32/ISO-HDLC");
    const struct {
        std::vector<std::string> options;
        Bytes message;
        const msgtext::Checksum* replyCheck;
    } cases[] = {
        // "123456789" and its published check values, on the line each in its usual order.
        {{"--checksum", "xmodem"}, {0x31, 0xC3}, xmodem},
        {{"--checksum=CRC-32"}, {0x26, 0x39, 0xF4, 0xCB}, crc32},
        {{"--checksum", "CRC-16/MODBUS"}, {0x37, 0x4B}, &msgtext::ModbusCrc()},
        {{"--crc"}, {0x37, 0x4B}, &msgtext::ModbusCrc()},
        {{"--bcc"}, {0x31}, &msgtext::ModbusCrc()},
        {{"--checksum", "lrc", "--bcc"}, {0x23, 0x23 ^ 0x31}, msgtext::FindChecksum("LRC")},
        {{"--checksum", "xmodem", "--crc"}, {0x31, 0xC3, 0x03, 0xC6}, &msgtext::ModbusCrc()},
    };
    // These are the ASCII digits "123456789", the standard check input for the catalogue's CRCs.
    const Bytes digits = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"send", "--udp", "1.2.3.4:5", "313233343536373839"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const cli::Request r = Parse(args);
        Bytes expected = digits;
        expected.insert(expected.end(), c.message.begin(), c.message.end());
        EXPECT_EQ(r.message, expected) << c.options[0];
        EXPECT_EQ(r.replyCheck, c.replyCheck) << c.options[0];
        // The reply check's byte order defaults to its catalogue entry's usual order. This
        // dereference relies on every case having a non-null reply check.
        EXPECT_EQ(r.replyCheckOrder, c.replyCheck->UsualOrder()) << c.options[0];
    }

    // The other byte order, asked for by its name in the library file or in
    // the catalogue's list; the replies are checked in that order too.
    using msgtext::ByteOrder;
    // An order suffix after ":" overrides the usual order. The suffix ignores case and accepts
    // both the word forms and BE/LE.
    const struct {
        const char* option;
        Bytes checksum;
        ByteOrder order;
    } orders[] = {
        {"CRC-16/MODBUS:high-first", {0x4B, 0x37}, ByteOrder::HighFirst},
        {"xmodem:LE", {0xC3, 0x31}, ByteOrder::LowFirst},
        {"crc-32:be", {0xCB, 0xF4, 0x39, 0x26}, ByteOrder::HighFirst},
        {"xmodem:High-First", {0x31, 0xC3}, ByteOrder::HighFirst},
    };
    for (const auto& o : orders) {
        const cli::Request r = Parse({"send", "--udp", "1.2.3.4:5", "--checksum", o.option, "313233343536373839"});
        Bytes expected = digits;
        expected.insert(expected.end(), o.checksum.begin(), o.checksum.end());
        EXPECT_EQ(r.message, expected) << o.option;
        EXPECT_EQ(r.replyCheckOrder, o.order) << o.option;
    }
}

TEST(CliRequest, LibraryCommandsAndSendByName) {
    // With --name, the message comes from the library later. The checksum options are therefore
    // kept as a list of appends, not applied to the message yet.
    cli::Request r =
        Parse({"send", "--udp", "1.2.3.4:5", "--library", "/tmp/l.toml", "--name", "Modbus/Read", "--crc"});
    EXPECT_EQ(r.libraryPath, "/tmp/l.toml");
    EXPECT_EQ(r.entryName, "Modbus/Read");
    EXPECT_TRUE(r.message.empty());  // read from the library before the send
    ASSERT_EQ(r.appends.size(), 1u);
    EXPECT_EQ(r.appends[0].checksum, &msgtext::ModbusCrc());

    r = Parse({"library", "import", "a.tmf", "--group=Imported", "--library", "x.toml"});
    EXPECT_EQ(r.command, Command::Library);
    EXPECT_EQ(r.libraryAction, cli::LibraryAction::Import);
    EXPECT_EQ(r.file, "a.tmf");
    EXPECT_EQ(r.groupName, "Imported");
    EXPECT_EQ(r.libraryPath, "x.toml");
    // After "--", a word that starts with dashes is taken as the entry name.
    r = Parse({"library", "show", "--", "--odd name"});
    EXPECT_EQ(r.libraryAction, cli::LibraryAction::Show);
    EXPECT_EQ(r.entryName, "--odd name");
    EXPECT_EQ(Parse({"library", "list"}).libraryAction, cli::LibraryAction::List);
    EXPECT_EQ(Parse({"library", "export", "out.tmf"}).libraryAction, cli::LibraryAction::Export);
    EXPECT_EQ(Parse({"checksums"}).command, Command::Checksums);
}

// The quiet gap reaches the serial endpoint: milliseconds, or 3.5
// characters at the line's rate; the driver's 50 ms without the option.
// --decode modbus asks for the words.
TEST(CliRequest, GapAndDecodeOptions) {
    // With no --gap, the gap is a value-initialised QuietGap, neither character-based nor a set
    // number of milliseconds.
    EXPECT_EQ(Parse({"send", "--serial", "/dev/x", "01"}).endpoint.gap, platform::QuietGap{});
    EXPECT_EQ(Parse({"send", "--serial", "/dev/x", "--gap", "200", "01"}).endpoint.gap,
              (platform::QuietGap{false, 200}));
    // --gap can come before the channel option, and listen accepts it as well as send.
    EXPECT_EQ(Parse({"listen", "--gap=10000", "--serial", "/dev/x"}).endpoint.gap, (platform::QuietGap{false, 10000}));
    EXPECT_TRUE(Parse({"send", "--serial", "/dev/x", "--gap", "auto", "01"}).endpoint.gap.modbusCharacters);
    EXPECT_FALSE(Parse({"send", "--serial", "/dev/x", "01"}).decodeModbus);
    EXPECT_TRUE(Parse({"send", "--decode=modbus", "--serial", "/dev/x", "01"}).decodeModbus);
}

// respond reads --gap as send does, for the serial line or the TCP
// server; a datagram has no gap, and only a line has characters.
TEST(CliRequest, RespondGapIsReadAsSendReadsIt) {
    using Args = std::vector<std::string>;
    // Each case gives the channel words, the --gap value, and either the gap expected in the
    // request or the exact error text. The "auto" value requires a serial line. UDP refuses any
    // --gap.
    const struct {
        Args channel;
        std::string gap;
        std::optional<platform::QuietGap> taken;
        std::string error;
    } cases[] = {
        {{"--serial", "/dev/x"}, "200", platform::QuietGap{false, 200}, ""},
        {{"--serial", "/dev/x"}, "auto", platform::QuietGap{true}, ""},
        {{"--tcp-listen", "1502"}, "10000", platform::QuietGap{false, 10000}, ""},
        {{"--serial", "/dev/x"}, "0", std::nullopt, "--gap：“0”不是 1 到 10000 之间的毫秒数，也不是 auto"},
        {{"--tcp-listen", "1502"}, "auto", std::nullopt, "--gap auto 只用于 --serial"},
        {{"--udp", "9000"}, "20", std::nullopt, "--gap 只用于 --serial 或 --tcp-listen：UDP 的帧是数据报"},
    };
    for (const auto& c : cases) {
        Args args = {"respond", "--rules", "r.toml", "--gap=" + c.gap};
        args.insert(args.end(), c.channel.begin(), c.channel.end());
        const cli::ParsedRespond parsed = cli::ParseRespondArguments(args);
        EXPECT_EQ(parsed.error, c.error) << c.channel[0] << " " << c.gap;
        // When parsing fails, the gap is compared as nullopt, so one field covers both the success
        // cases and the refusals.
        EXPECT_EQ(parsed.request ? parsed.request->gap : std::nullopt, c.taken) << c.channel[0] << " " << c.gap;
    }
    // Without --gap, respond leaves the gap unset. This differs from send, whose endpoint always
    // has a QuietGap value.
    EXPECT_EQ(cli::ParseRespondArguments({"respond", "--rules", "r.toml", "--udp", "9000"}).request->gap, std::nullopt);
}

TEST(CliRequest, ListenOptions) {
    // --duration is given in seconds with a fraction: 1.5 becomes 1500 ms. A value finer than a
    // millisecond, such as 1.0001, is refused in the table below.
    cli::Request r = Parse({"listen", "--udp", "12000", "--duration", "1.5", "--count", "7", "--log=/tmp/a b.log"});
    EXPECT_EQ(r.command, Command::Listen);
    EXPECT_EQ(r.endpoint.kind, exchange::ChannelKind::UdpListen);
    EXPECT_EQ(r.endpoint.port, 12000);
    EXPECT_EQ(r.duration, std::chrono::milliseconds(1500));
    EXPECT_EQ(r.listenCount, 7u);
    EXPECT_EQ(r.logFile, "/tmp/a b.log");
    // listen accepts --tcp as a client connection as well as --udp as a listening port.
    r = Parse({"listen", "--tcp", "192.168.001.010:80"});
    EXPECT_EQ(r.endpoint.kind, exchange::ChannelKind::Tcp);
    // Octets with leading zeros are read as decimal, so "001" is 1 and "010" is 10.
    EXPECT_EQ(r.endpoint.ip, 0xC0A8010Au);  // 192.168.1.10, as the window's address box reads it
    EXPECT_EQ(r.endpoint.port, 80);
}

// Every refusal names what is wrong in one line.
TEST(CliRequest, BadArgumentsSayWhy) {
    // tooLong is 64001 bytes of hex, one over the 64000-byte limit. justFits is exactly 64000, so
    // it passes alone but fails once a checksum is appended.
    const std::string tooLong(64001 * 2, 'A');
    const std::string justFits(64000 * 2, 'A');
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "没有给出命令"},
        {{"fetch"}, "不认识的命令“fetch”"},
        {{"send", "01"}, "请给出通道"},
        {{"send", "--udp", "1.2.3.4:5", "--tcp", "1.2.3.4:5", "01"}, "只能给一个通道"},
        {{"send", "--udp", "1.2.3.4:5"}, "没有给出报文"},
        {{"send", "--udp", "1.2.3.4:5", "G1"}, "数据\"G1\"不识别"},
        {{"send", "--udp", "1.2.3.4:5", "012"}, "数据长度应为偶数个"},
        {{"send", "--udp", "1.2.3.4:5", tooLong}, "数据长度不能超过64000个字节"},
        {{"send", "--udp", "1.2.3.4:5", "--crc", justFits}, "加上 CRC 的报文: 数据长度不能超过64000个字节"},
        {{"send", "--udp", "1.2.3.4:5", "--expect", "1", "01"}, "--expect: 数据长度应为偶数个"},
        {{"send", "--udp", "1.2.3.4:0", "01"}, "端口“0”不是 1 到 65535 之间的数"},
        {{"send", "--udp", "1.2.3.4:65536", "01"}, "端口“65536”"},
        {{"send", "--udp", "1.2.3.4:-5", "01"}, "端口“-5”"},
        {{"send", "--udp", "1.2.3.4", "01"}, "不是 IP:端口"},
        {{"send", "--udp", "1.2.3:5", "01"}, "“1.2.3”不是点分十进制的 IPv4 地址"},
        {{"send", "--udp", "256.1.1.1:5", "01"}, "“256.1.1.1”不是点分十进制"},
        {{"send", "--tcp", "localhost:5", "01"}, "“localhost”不是点分十进制"},
        {{"send", "--udp", "1.2.3.4.5:5", "01"}, "不是点分十进制"},
        {{"send", "--udp", " 1.2.3.4:5", "01"}, "不是点分十进制"},
        {{"listen", "--udp", "70000"}, "监听端口“70000”"},
        {{"send", "--serial", "ttyUSB0", "01"}, "串口“ttyUSB0”既不是设备路径"},
        {{"send", "--serial", "/dev/x:96o1", "01"}, "波特率“96o1”不是以位每秒计的速率"},
        {{"send", "--serial", "/dev/x:0", "01"}, "波特率“0”不是"},
        {{"send", "--serial", "/dev/x:-9600", "01"}, "波特率“-9600”不是"},
        {{"send", "--serial", "/dev/x:99999999999", "01"}, "波特率“99999999999”不是"},
        {{"send", "--serial", "/dev/x:9600:X", "01"}, "校验“X”不是"},
        {{"send", "--serial", "/dev/x:9600:N:6", "01"}, "数据位“6”"},
        {{"send", "--serial", "/dev/x:9600:N:8:3", "01"}, "停止位“3”"},
        {{"send", "--serial", "/dev/x:9600:N:8:1:9", "01"}, "的段太多"},
        {{"send", "--udp", "1.2.3.4:5", "--count", "0", "01"}, "--count：“0”"},
        {{"send", "--udp", "1.2.3.4:5", "--timeout", "1s", "01"}, "--timeout：“1s”"},
        {{"send", "--udp", "1.2.3.4:5", "--delay", "-1", "01"}, "--delay：“-1”"},
        {{"send", "--udp", "1.2.3.4:5", "--timeout"}, "--timeout 需要一个值"},
        {{"send", "--udp", "1.2.3.4:5", "01", "--log"}, "--log 需要一个值"},
        {{"listen", "--udp", "12000", "--log"}, "--log 需要一个值"},
        {{"send", "--udp", "1.2.3.4:5", "--log=", "01"}, "--log：文件名是空的"},
        {{"listen", "--udp", "12000", "--log", ""}, "--log：文件名是空的"},
        {{"send", "--udp", "1.2.3.4:5", "--duration", "1", "01"}, "不认识选项“--duration”"},
        {{"send", "--udp", "1.2.3.4:5", "--json=yes", "01"}, "不认识选项“--json=yes”"},
        {{"listen", "--udp", "12000", "--crc"}, "不认识选项“--crc”"},
        {{"listen", "--udp", "12000", "01"}, "listen 不带报文"},
        {{"listen", "--udp", "12000", "--duration", "0"}, "--duration：“0”"},
        {{"listen", "--udp", "12000", "--duration", "1.0001"}, "--duration：“1.0001”"},
        {{"send", "--udp", "1.2.3.4:5", "--checksum", "CRC-17", "01"}, "--checksum：没有叫“CRC-17”的校验"},
        {{"send", "--udp", "1.2.3.4:5", "01", "--checksum"}, "--checksum 需要一个值"},
        {{"send", "--udp", "1.2.3.4:5", "--checksum", "modbus:sideways", "01"}, "没有叫“modbus:sideways”的校验"},
        {{"send", "--udp", "1.2.3.4:5", "--checksum", ":be", "01"}, "没有叫“:be”的校验"},
        {{"send", "--udp", "1.2.3.4:5", "--checksum", "crc-32", justFits}, "加上 CRC-32/ISO-HDLC 的报文: 数据长度"},
        {{"send", "--udp", "1.2.3.4:5", "--name", "a", "01"}, "--name 和十六进制报文只能给一个"},
        {{"send", "--udp", "1.2.3.4:5", "--library", "x.toml", "01"}, "--library 要和 --name 一起给出"},
        {{"send", "--udp", "1.2.3.4:5", "--name="}, "--name 的值是空的"},
        {{"listen", "--udp", "12000", "--name", "a"}, "不认识选项“--name”"},
        {{"checksums", "x"}, "checksums 不带参数（“x”）"},
        {{"library"}, "library 需要一个动作"},
        {{"library", "remove", "x"}, "library 不认识动作“remove”"},
        {{"library", "show"}, "library show 的参数不对"},
        {{"library", "list", "x"}, "library list 的参数不对"},
        {{"library", "import", "a.tmf", "--group"}, "--group 需要一个值"},
        {{"library", "list", "--name", "x"}, "library 不认识选项“--name”"},
        {{"send", "--serial", "/dev/x", "--gap", "0", "01"}, "--gap：“0”不是 1 到 10000 之间的毫秒数，也不是 auto"},
        {{"send", "--serial", "/dev/x", "--gap", "10001", "01"}, "--gap：“10001”"},
        {{"send", "--serial", "/dev/x", "--gap", "Auto", "01"}, "--gap：“Auto”"},
        {{"listen", "--serial", "/dev/x", "--gap"}, "--gap 需要一个值"},
        {{"send", "--udp", "1.2.3.4:5", "--gap", "20", "01"}, "--gap 只用于 --serial"},
        {{"send", "--udp", "1.2.3.4:5", "--decode", "modbus-tcp", "01"}, "--decode：不认识“modbus-tcp”（只有 modbus）"},
    };
    // Each case must produce no request, an error containing the expected fragment, and no newline
    // in that error.
    for (const auto& c : cases) {
        const cli::ParsedArguments parsed = cli::ParseArguments(c.args);
        // The last argument is cut to 40 characters because the oversized hex cases are over
        // 128000 characters long.
        const std::string shown = c.args.empty() ? "(none)" : c.args.back().substr(0, 40);
        EXPECT_FALSE(parsed.request.has_value()) << shown;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << shown << ": " << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << shown;
    }
}

// Every command reads its options alike: `--name VALUE` or `--name=VALUE`
// split at the first "=", a value that looks like an option taken as the
// value, a flag given a value refused as given, one channel. They differ in
// what a bare word and "--" are: send's message, run's file, or an option
// that respond and modbus do not know.
TEST(CliRequest, CommandsReadOptionsAlikeAndTheirOwnWordsApart) {
    struct Outcome {
        std::string error;
        std::string logFile;
        std::string runFile;
    };
    // Sends the words to the parser named by the first word and gathers the error, log file and
    // run file in one shape. For modbus, only the error is read.
    const auto scan = [](const std::vector<std::string>& args) -> Outcome {
        if (args[0] == "run") {
            const cli::ParsedRun run = cli::ParseRunArguments(args);
            return run.request ? Outcome{"", run.request->logFile, run.request->file} : Outcome{run.error, "", ""};
        }
        if (args[0] == "respond") {
            const cli::ParsedRespond respond = cli::ParseRespondArguments(args);
            return respond.request ? Outcome{"", respond.request->logFile, ""} : Outcome{respond.error, "", ""};
        }
        if (args[0] == "modbus") return {cli::ParseModbusArguments(args).error, "", ""};
        const cli::ParsedArguments parsed = cli::ParseArguments(args);
        return parsed.request ? Outcome{"", parsed.request->logFile, ""} : Outcome{parsed.error, "", ""};
    };
    using Args = std::vector<std::string>;
    const Args send = {"send", "--udp", "1.2.3.4:5"};
    const Args respond = {"respond", "--rules", "r.toml", "--udp", "9000"};
    // Takes the base list by value so that send and respond stay unchanged between cases.
    const auto with = [](Args args, const Args& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Each case lists the expected error, log file and run file. An empty error means parsing
    // succeeded.
    const struct {
        Args args;
        Outcome expected;
    } cases[] = {
        {with(send, {"--log=a=b", "01"}), {"", "a=b", ""}},
        {{"run", "s.toml", "--log=a=b"}, {"", "a=b", "s.toml"}},
        {with(respond, {"--log=a=b"}), {"", "a=b", ""}},
        {with(send, {"--log", "--json", "01"}), {"", "--json", ""}},
        {{"run", "--log", "--json", "s.toml"}, {"", "--json", "s.toml"}},
        {with(respond, {"--log", "--json"}), {"", "--json", ""}},
        {with(send, {"--json=1", "01"}), {"send 不认识选项“--json=1”", "", ""}},
        {{"run", "s.toml", "--json=1"}, {"run 不认识选项“--json=1”", "", ""}},
        {with(respond, {"--json=1"}), {"respond 不认识选项“--json=1”", "", ""}},
        {with(send, {"01", "--log"}), {"--log 需要一个值", "", ""}},
        {{"run", "s.toml", "--log"}, {"--log 需要一个值", "", ""}},
        {with(respond, {"--log"}), {"--log 需要一个值", "", ""}},
        {{"run", "s.toml", "--udp", "1.2.3.4:5", "--serial=/dev/x"},
         {"只能给一个通道：--serial、--udp 或 --tcp", "", ""}},
        {with(respond, {"--serial=/dev/x"}), {"只能给一个通道：--serial、--udp 或 --tcp-listen", "", ""}},
        // A bare word, and every argument after "--", is the command's own.
        {{"listen", "--udp", "12000", "--", "--json"}, {"listen 不带报文（“--json”）", "", ""}},
        {{"run", "--", "--json"}, {"", "", "--json"}},
        {{"run", "s.toml", "t.toml"}, {"run 只运行一个序列文件（又给了“t.toml”）", "", ""}},
        {with(respond, {"--"}), {"respond 不认识选项“--”", "", ""}},
        {with(respond, {"r2.toml"}), {"respond 不认识选项“r2.toml”", "", ""}},
        {{"modbus", "read-holding", "x"}, {"modbus 由字段生成报文，不带“x”", "", ""}},
    };
    for (const auto& c : cases) {
        const Outcome got = scan(c.args);
        std::string shown;
        for (const std::string& arg : c.args) shown += arg + " ";
        EXPECT_EQ(got.error, c.expected.error) << shown;
        EXPECT_EQ(got.logFile, c.expected.logFile) << shown;
        EXPECT_EQ(got.runFile, c.expected.runFile) << shown;
    }
}

// The parity list of the default (Chinese) refusal is the serial channel's own.
TEST(CliRequest, ParityRefusalListsTheChannelsNames) {
    // An unknown parity letter must produce an error that lists every name in the serial channel's
    // parity table.
    const cli::ParsedArguments parsed = cli::ParseArguments({"send", "--serial", "/dev/x:9600:X", "01"});
    for (const char* name : Comm::serialline::kParityNames) {
        EXPECT_NE(parsed.error.find(name), std::string::npos) << name << ": " << parsed.error;
    }
}

// --lang comes out wherever it stands before "--"; the rest is left in order.
TEST(CliRequest, TakeLanguage) {
    using l10n::Language;
    using Args = std::vector<std::string>;
    // Each case gives the input words, the language chosen, the remaining words, and an error
    // prefix. An empty prefix means TakeLanguage should succeed.
    const struct {
        Args args;
        Language language;
        Args rest;
        const char* error;
    } cases[] = {
        {{"send", "--udp", "1.2.3.4:5", "01"}, Language::Chinese, {"send", "--udp", "1.2.3.4:5", "01"}, ""},
        {{"--lang", "en", "--help"}, Language::English, {"--help"}, ""},
        {{"send", "--lang=en", "01"}, Language::English, {"send", "01"}, ""},
        {{"send", "--lang", "en", "01", "--lang", "zh"}, Language::Chinese, {"send", "01"}, ""},
        {{"send", "--", "--lang", "en"}, Language::Chinese, {"send", "--", "--lang", "en"}, ""},
        {{"send", "--lang", "fr"}, Language::Chinese, {}, "--lang：“fr”不是 zh 或 en"},
        {{"send", "--lang=", "01"}, Language::Chinese, {}, "--lang：“”不是 zh 或 en"},
        {{"send", "--lang"}, Language::Chinese, {}, "--lang 需要一个值"},
    };
    for (const auto& c : cases) {
        const cli::LanguageArguments taken = cli::TakeLanguage(c.args);
        const std::string shown = c.args.back();
        // rfind with position 0 tests for a prefix. An empty expected prefix always matches, so
        // the next line checks that the error is empty exactly when no error is expected.
        EXPECT_EQ(taken.error.rfind(c.error, 0), 0u) << shown << ": " << taken.error;
        EXPECT_EQ(taken.error.empty(), *c.error == '\0') << shown;
        // After a refusal, the language and the remaining words are not checked.
        if (!taken.error.empty()) continue;
        EXPECT_EQ(taken.language, c.language) << shown;
        EXPECT_EQ(taken.rest, c.rest) << shown;
    }
}

TEST(CliPrinter, JsonTextsAreEscaped) {
    EXPECT_EQ(cli::JsonString("\t <\u2014 ip:1.2.3.4 \"q\"\\\x01"), "\"\\t <\u2014 ip:1.2.3.4 \\\"q\\\"\\\\\\u0001\"");
    // Milliseconds are rounded to three decimals: 1234567 ns is 1.234567 ms, printed as "1.235".
    // 999 ns rounds up to "0.001", so very small values do not print as zero.
    EXPECT_EQ(cli::JsonMilliseconds(std::chrono::nanoseconds(1234567)), "1.235");
    EXPECT_EQ(cli::JsonMilliseconds(std::chrono::nanoseconds(999)), "0.001");
    EXPECT_EQ(cli::JsonMilliseconds(std::chrono::nanoseconds(0)), "0.000");
}

}  // namespace
