#include "cli/Request.h"

#include <gtest/gtest.h>

#include "cli/Printer.h"
#include "comm/serial/NetSerial.h"

namespace {

using cli::ChannelKind;
using cli::Command;
using Bytes = std::vector<std::uint8_t>;

cli::Request Parse(const std::vector<std::string>& args) {
    const cli::ParsedArguments parsed = cli::ParseArguments(args);
    EXPECT_TRUE(parsed.request.has_value()) << parsed.error;
    return parsed.request.value_or(cli::Request{});
}

TEST(CliRequest, SerialPiecesTakeTheWindowsDefaults) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0:9600:无校验:8:1"},
        {"COM2:19200", "COM2:19200:无校验:8:1"},
        {"/tmp/p:115200:E", "/tmp/p:115200:E:8:1"},
        {"/tmp/p:4800:偶校验:7:2", "/tmp/p:4800:偶校验:7:2"},
        {"/tmp/p::M::2", "/tmp/p:9600:M:8:2"},
        // Any rate the driver takes, listed in the window or not.
        {"/dev/ttyUSB0:230400", "/dev/ttyUSB0:230400:无校验:8:1"},
        {"/dev/ttyUSB0:250000:E", "/dev/ttyUSB0:250000:E:8:1"},
        {"/dev/ttyUSB0:4000000", "/dev/ttyUSB0:4000000:无校验:8:1"},
        {"/dev/ttyUSB0:300", "/dev/ttyUSB0:300:无校验:8:1"},
    };
    for (const auto& [spec, address] : cases) {
        const cli::Request r = Parse({"send", "--serial", spec, "01"});
        EXPECT_EQ(r.channel, ChannelKind::Serial) << spec;
        EXPECT_EQ(r.address, address) << spec;
    }
}

TEST(CliRequest, SendOptions) {
    cli::Request r = Parse({"send", "--udp=10.0.0.7:502", "01 03", "00 00", "0001", "--crc"});
    EXPECT_EQ(r.command, Command::Send);
    EXPECT_EQ(r.address, "10.0.0.7:502");
    EXPECT_EQ(r.message, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(r.timeoutMs, 1000u);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.delayMs, 1000u);
    EXPECT_FALSE(r.expect.has_value());
    EXPECT_EQ(r.logFile, "");

    // Check values append in the order given, each over what is there so far.
    r = Parse({"send", "--tcp", "127.0.0.1:7", "--bcc", "--crc", "01 02 04"});
    EXPECT_EQ(r.channel, ChannelKind::Tcp);
    ASSERT_EQ(r.message.size(), 6u);
    EXPECT_EQ(r.message[3], 0x07);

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
    EXPECT_EQ(Parse({"send", "--udp", "1.2.3.4:5", "--timeout", "99999999999", "01"}).timeoutMs, 3600000u);
}

TEST(CliRequest, ListenOptions) {
    cli::Request r = Parse({"listen", "--udp", "12000", "--duration", "1.5", "--count", "7", "--log=/tmp/a b.log"});
    EXPECT_EQ(r.command, Command::Listen);
    EXPECT_EQ(r.address, "12000");
    EXPECT_EQ(r.duration, std::chrono::milliseconds(1500));
    EXPECT_EQ(r.listenCount, 7u);
    EXPECT_EQ(r.logFile, "/tmp/a b.log");
    r = Parse({"listen", "--tcp", "192.168.001.010:80"});
    EXPECT_EQ(r.address, "192.168.1.10:80");  // the text the window builds from its address box
}

// Every refusal names what is wrong in one line.
TEST(CliRequest, BadArgumentsSayWhy) {
    const std::string tooLong(64001 * 2, 'A');
    const std::string justFits(64000 * 2, 'A');
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "no command"},
        {{"fetch"}, "unknown command 'fetch'"},
        {{"send", "01"}, "give a channel"},
        {{"send", "--udp", "1.2.3.4:5", "--tcp", "1.2.3.4:5", "01"}, "exactly one channel"},
        {{"send", "--udp", "1.2.3.4:5"}, "no message"},
        {{"send", "--udp", "1.2.3.4:5", "G1"}, "数据\"G1\"不识别"},
        {{"send", "--udp", "1.2.3.4:5", "012"}, "数据长度应为偶数个"},
        {{"send", "--udp", "1.2.3.4:5", tooLong}, "数据长度不能超过64000个字节"},
        {{"send", "--udp", "1.2.3.4:5", "--crc", justFits}, "message with crc: 数据长度不能超过64000个字节"},
        {{"send", "--udp", "1.2.3.4:5", "--expect", "1", "01"}, "--expect: 数据长度应为偶数个"},
        {{"send", "--udp", "1.2.3.4:0", "01"}, "port '0' is not a number from 1 to 65535"},
        {{"send", "--udp", "1.2.3.4:65536", "01"}, "port '65536'"},
        {{"send", "--udp", "1.2.3.4:-5", "01"}, "port '-5'"},
        {{"send", "--udp", "1.2.3.4", "01"}, "is not IP:PORT"},
        {{"send", "--udp", "1.2.3:5", "01"}, "'1.2.3' is not a dotted decimal IPv4 address"},
        {{"send", "--udp", "256.1.1.1:5", "01"}, "'256.1.1.1' is not a dotted decimal"},
        {{"send", "--tcp", "localhost:5", "01"}, "'localhost' is not a dotted decimal"},
        {{"send", "--udp", "1.2.3.4.5:5", "01"}, "is not a dotted decimal"},
        {{"send", "--udp", " 1.2.3.4:5", "01"}, "is not a dotted decimal"},
        {{"listen", "--udp", "70000"}, "listen port '70000'"},
        {{"send", "--serial", "ttyUSB0", "01"}, "port 'ttyUSB0' is neither a device path"},
        {{"send", "--serial", "/dev/x:96o1", "01"}, "baud rate '96o1' is not a rate in bits per second"},
        {{"send", "--serial", "/dev/x:0", "01"}, "baud rate '0' is not a rate"},
        {{"send", "--serial", "/dev/x:-9600", "01"}, "baud rate '-9600' is not a rate"},
        {{"send", "--serial", "/dev/x:99999999999", "01"}, "baud rate '99999999999' is not a rate"},
        {{"send", "--serial", "/dev/x:9600:X", "01"}, "parity 'X' is not one of"},
        {{"send", "--serial", "/dev/x:9600:N:6", "01"}, "data bits '6'"},
        {{"send", "--serial", "/dev/x:9600:N:8:3", "01"}, "stop bits '3'"},
        {{"send", "--serial", "/dev/x:9600:N:8:1:9", "01"}, "too many pieces"},
        {{"send", "--udp", "1.2.3.4:5", "--count", "0", "01"}, "--count: '0'"},
        {{"send", "--udp", "1.2.3.4:5", "--timeout", "1s", "01"}, "--timeout: '1s'"},
        {{"send", "--udp", "1.2.3.4:5", "--delay", "-1", "01"}, "--delay: '-1'"},
        {{"send", "--udp", "1.2.3.4:5", "--timeout"}, "--timeout needs a value"},
        {{"send", "--udp", "1.2.3.4:5", "01", "--log"}, "--log needs a value"},
        {{"listen", "--udp", "12000", "--log"}, "--log needs a value"},
        {{"send", "--udp", "1.2.3.4:5", "--log=", "01"}, "--log: the file name is empty"},
        {{"listen", "--udp", "12000", "--log", ""}, "--log: the file name is empty"},
        {{"send", "--udp", "1.2.3.4:5", "--duration", "1", "01"}, "unknown option '--duration'"},
        {{"send", "--udp", "1.2.3.4:5", "--json=yes", "01"}, "unknown option '--json=yes'"},
        {{"listen", "--udp", "12000", "--crc"}, "unknown option '--crc'"},
        {{"listen", "--udp", "12000", "01"}, "listen takes no message"},
        {{"listen", "--udp", "12000", "--duration", "0"}, "--duration: '0'"},
        {{"listen", "--udp", "12000", "--duration", "1.0001"}, "--duration: '1.0001'"},
    };
    for (const auto& c : cases) {
        const cli::ParsedArguments parsed = cli::ParseArguments(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args.back().substr(0, 40);
        EXPECT_FALSE(parsed.request.has_value()) << shown;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << shown << ": " << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << shown;
    }
}

// The parity list of the default (Chinese) refusal is the serial channel's own.
TEST(CliRequest, ParityRefusalListsTheChannelsNames) {
    const cli::ParsedArguments parsed = cli::ParseArguments({"send", "--serial", "/dev/x:9600:X", "01"});
    for (const char* name : Comm::CNetSerial::parityNames) {
        EXPECT_NE(parsed.error.find(name), std::string::npos) << name << ": " << parsed.error;
    }
}

// --lang comes out wherever it stands before "--"; the rest is left in order.
TEST(CliRequest, TakeLanguage) {
    using l10n::Language;
    using Args = std::vector<std::string>;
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
        {{"send", "--lang", "fr"}, Language::Chinese, {}, "--lang: 'fr' is not zh or en"},
        {{"send", "--lang=", "01"}, Language::Chinese, {}, "--lang: '' is not zh or en"},
        {{"send", "--lang"}, Language::Chinese, {}, "--lang needs a value"},
    };
    for (const auto& c : cases) {
        const cli::LanguageArguments taken = cli::TakeLanguage(c.args);
        const std::string shown = c.args.back();
        EXPECT_EQ(taken.error.rfind(c.error, 0), 0u) << shown << ": " << taken.error;
        EXPECT_EQ(taken.error.empty(), *c.error == '\0') << shown;
        if (!taken.error.empty()) continue;
        EXPECT_EQ(taken.language, c.language) << shown;
        EXPECT_EQ(taken.rest, c.rest) << shown;
    }
}

TEST(CliPrinter, JsonTextsAreEscaped) {
    EXPECT_EQ(cli::JsonString("\t <\u2014 ip:1.2.3.4 \"q\"\\\x01"), "\"\\t <\u2014 ip:1.2.3.4 \\\"q\\\"\\\\\\u0001\"");
    EXPECT_EQ(cli::JsonMilliseconds(std::chrono::nanoseconds(1234567)), "1.235");
    EXPECT_EQ(cli::JsonMilliseconds(std::chrono::nanoseconds(999)), "0.001");
    EXPECT_EQ(cli::JsonMilliseconds(std::chrono::nanoseconds(0)), "0.000");
}

}  // namespace
