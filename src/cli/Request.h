#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/Endpoint.h"
#include "l10n/Language.h"
#include "msgtext/Checksum.h"

// The command line's request: what `ovelin-cli` was asked to do, checked
// and typed before anything is opened or sent.
namespace cli {

enum class Command { Send, Listen, Checksums, Library, Help, Version };
enum class ChannelKind { Serial, Udp, Tcp };
enum class LibraryAction { List, Show, Import, Export };

// A check value the message ends in, appended as the window's buttons
// append it: over every byte before it, in its usual order unless another
// is asked for.
struct Append {
    const msgtext::Checksum* checksum = nullptr;
    msgtext::ByteOrder order = msgtext::ByteOrder::LowFirst;
    std::string label;  // what the option called it, for a message
    // --checksum and --crc choose what replies are checked by; --bcc, like
    // the window's "BCC" button, only appends.
    bool checksReplies = true;
};

struct Request {
    Command command = Command::Help;
    ChannelKind channel = ChannelKind::Udp;
    // What the channel reaches: the serial line, the peer, or for UDP
    // listening the local port.
    exchange::Endpoint endpoint;
    // Check values appended already, unless it comes from a library entry
    // (`entryName`): then empty until TakeLibraryEntry has read it.
    std::vector<std::uint8_t> message;
    std::vector<Append> appends;
    // What a reply's check value is checked by: the checksum the message
    // ends in by the last --checksum or --crc, or by its library entry.
    const msgtext::Checksum* replyCheck = &msgtext::ModbusCrc();
    msgtext::ByteOrder replyCheckOrder = msgtext::ModbusCrc().UsualOrder();
    std::optional<std::vector<std::uint8_t>> expect;
    std::uint32_t timeoutMs = 1000;  // clamped as the window clamps it
    std::uint32_t count = 1;         // send: frames of the loop
    std::uint32_t delayMs = 1000;    // send: period of the loop
    std::optional<std::uint64_t> listenCount;
    std::optional<std::chrono::milliseconds> duration;
    bool asText = false;
    bool json = false;
    std::string logFile;        // the exchange log's file; empty: no log
    bool decodeModbus = false;  // --decode modbus: each entry's frames in words under it

    // The message library: its file (empty: the window's), the entry that
    // send sends or library show shows, the group an import makes or an
    // export takes alone, and the file imported or exported.
    LibraryAction libraryAction = LibraryAction::List;
    std::string libraryPath;
    std::string entryName;
    std::string groupName;
    std::string file;
};

// Either a request or one line saying what is wrong with the arguments.
struct ParsedArguments {
    std::optional<Request> request;
    std::string error;
};

// The arguments with --lang taken out (before or after the command, not
// after "--"), and the language it names: read first, so that everything
// the program then writes is in that language.
struct LanguageArguments {
    l10n::Language language = l10n::Language::Chinese;
    std::vector<std::string> rest;
    std::string error;  // not empty: --lang without a known language
};
LanguageArguments TakeLanguage(const std::vector<std::string>& args);

// `args` without the program name and without --lang. Its texts are in the
// language in use (l10n).
ParsedArguments ParseArguments(const std::vector<std::string>& args);

// The arguments after a command, one at a time: options as `--name VALUE`
// or `--name=VALUE` (split at the first "="), and the command's own words.
// After "--" every argument is a word. A command without words of its own
// sees "--" and a bare word as options it does not know.
class OptionScanner {
public:
    // `args[0]` is the command; the scan starts at `args[first]`.
    OptionScanner(const std::vector<std::string>& args, std::size_t first, bool takesWords);

    // The next argument; false after the last.
    bool Next();
    // A word of the command's own: Name() is the argument as it is.
    bool AtWord() const { return atWord; }
    // The option without its "=VALUE", or the word.
    const std::string& Name() const { return name; }
    // The argument as it was given.
    const std::string& Given() const { return args[at]; }
    // An option given without "=VALUE".
    bool IsFlag() const { return !inlineValue; }
    // The option's value: after its "=", or the next argument. False at the
    // end of the arguments.
    bool Value(std::string& value);
    // True from the second channel option on: a command talks to one channel.
    bool AnotherChannel() { return ++channels > 1; }
    bool ChannelGiven() const { return channels > 0; }

    // "--x 需要一个值" and "CMD 不认识选项“--x=1”": the option as given.
    std::string NeedsValueText() const;
    std::string UnknownText() const;

private:
    const std::vector<std::string>& args;
    std::size_t at;
    bool takesWords;
    bool optionsEnded = false;
    bool atWord = false;
    std::string name;
    std::optional<std::string> inlineValue;
    int channels = 0;
};

// --serial PORT[:...], or --udp or --tcp with a peer IP:PORT, into the
// endpoint it names; false with the message when the value is wrong.
bool ChannelOption(const std::string& option, const std::string& value, ChannelKind& kind, exchange::Endpoint& endpoint,
                   std::string& error);

// --gap MS|auto: a quiet gap of 1 to 10000 ms, or 3.5 characters at the
// line's rate; false with the message when the value is neither.
bool GapOption(const std::string& value, platform::QuietGap& gap, std::string& error);

// Appends the request's check values to `message`; false with `error` set
// when one would take it past the send buffer.
bool AppendChecksums(const std::vector<Append>& appends, std::vector<std::uint8_t>& message, std::string& error);

std::string HelpText();  // in the language in use
std::string VersionText();

// Dotted decimal only: four numbers 0..255 of one to three digits.
bool ParseDottedIp(const std::string& text, std::uint32_t& ip);

}  // namespace cli
