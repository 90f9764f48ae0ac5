#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "msgtext/BytePattern.h"
#include "platform/serial/SerialDevice.h"
#include "sequence/FileError.h"
#include "sequence/FrameCheck.h"

// A test sequence as its file gives it: the channel it may name, its set
// values, and a tree of steps that the runner walks. Read whole and checked
// before anything is sent; pure, no toolkit types.
//
// The file (TOML; docs/examples/read-write-register.toml is a complete one):
//
//   format = "ovelin-sequence"
//   version = 1
//   checksum = "CRC-16/MODBUS"      # optional: every send and expect of the file
//   timeout = 1000                  # optional: every expect's time-out in ms
//
//   [channel]                       # optional: else the front end's channel
//   serial = "/dev/ttyUSB0"         # baud, parity, data-bits, stop-bits
//   # udp = "192.168.1.20:502" or tcp = "192.168.1.20:502"
//   # modbus-tcp = true             # with tcp: the MBAP header added, replies matched by it
//
//   [set]                           # values the steps use, --set unit=5 overrides
//   unit = 1
//
//   [[step]]
//   name = "read register 0"
//   send = "{unit} 03 00 00 00 01"
//   expect = "{unit} 03 02 {value:2}"
//   on-fail = "retry 2"
//
//   [[step]]
//   repeat = 10
//   counter = "i"
//     [[step.step]]
//     send = "{unit} 06 00 01 {i:2}"
namespace sequence {

inline constexpr char kSequenceFormat[] = "ovelin-sequence";
inline constexpr std::int64_t kSequenceVersion = 1;

struct SerialChannel {
    std::string port;  // a device path, or COM1..COM4 as the window names them
    platform::SerialLineSettings line;

    bool operator==(const SerialChannel& other) const {
        return port == other.port && line.baudRate == other.line.baudRate && line.parity == other.line.parity &&
            line.dataBits == other.line.dataBits && line.stopBits == other.line.stopBits;
    }
};

struct UdpPeer {
    std::uint32_t ip = 0;  // most significant byte first: 127.0.0.1 is 0x7F000001
    std::uint16_t port = 0;

    bool operator==(const UdpPeer&) const = default;
};

struct TcpPeer {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    bool modbusTcp = false;  // each send a unit and a PDU, the MBAP header added

    bool operator==(const TcpPeer&) const = default;
};

// None: the channel the window or the command line has chosen.
using Channel = std::variant<std::monostate, SerialChannel, UdpPeer, TcpPeer>;

struct Send {
    enum class Kind { Hex, Text, LibraryEntry } kind = Kind::Hex;
    msgtext::ByteTemplate hex;       // Hex
    std::vector<std::uint8_t> text;  // Text: the string's UTF-8 bytes as they go
    std::string entry;               // LibraryEntry: its name, looked up when the run starts
    // LibraryEntry: where its name stands in the file, and the entry's bytes
    // (its checksum included) once a front end has looked it up.
    int line = 0;
    int column = 0;
    std::optional<std::vector<std::uint8_t>> entryBytes;
    // Appended after the template is expanded; never set for a library
    // entry, which brings its own.
    std::optional<ChecksumUse> checksum;
};

struct Expect {
    msgtext::BytePattern pattern;
    std::optional<ChecksumUse> checksum;
    // None: the front end's time-out.
    std::optional<std::uint32_t> timeoutMs;
};

// Nothing may arrive for this long.
struct ExpectNone {
    std::uint32_t ms = 0;
};

// A send, an answer, or a send and its answer.
struct Exchange {
    std::optional<Send> send;
    std::variant<std::monostate, Expect, ExpectNone> answer;
};

struct Delay {
    std::uint32_t ms = 0;
};

struct Step;

struct Repeat {
    std::uint32_t count = 1;
    // The iteration counter, when named: `counterWidth` bytes, big-endian,
    // `counterStart` in the first iteration, one more in each after,
    // wrapped to its width.
    std::string counter;
    std::size_t counterWidth = 1;
    std::uint64_t counterStart = 0;
    std::vector<Step> steps;
};

struct OnFail {
    enum class Kind { Stop, Continue, Retry } kind = Kind::Stop;
    std::uint32_t retries = 0;  // Retry: tries after the first; then the run stops

    bool operator==(const OnFail&) const = default;
};

struct Step {
    std::string name;  // may be empty; reports then number the step
    int line = 0;      // of its [[step]] header, for reports
    OnFail onFail;     // only an exchange can fail
    std::variant<Exchange, Delay, Repeat> action;
};

struct Sequence {
    std::string name;  // may be empty
    Channel channel;
    // The set values in the width the file gives them: "0x006B" two bytes,
    // 107 one, "00 00 6B" three.
    msgtext::Bindings values;
    std::vector<Step> steps;
};

struct ParsedSequence {
    Sequence sequence;              // complete only when `errors` is empty
    std::vector<FileError> errors;  // in the order of the file
};

// Reads a sequence file's text. Every problem found is reported: TOML that
// does not parse stops the reading at once, another format or a newer
// version before the steps; anything else is reported and the reading goes
// on with the next key or step.
ParsedSequence ParseSequence(std::string_view text);

// The value of the counter in iteration `iteration` (0 for the first).
std::vector<std::uint8_t> CounterValue(const Repeat& repeat, std::uint64_t iteration);

struct OverrideError {
    enum class Problem { NotAssignment, UnknownName, BadValue } problem = Problem::NotAssignment;
    std::string assignment;  // as given
    std::size_t width = 0;   // BadValue: the bytes the value must fit in
};

// Applies "name=value" overrides (--set) to the set values. A name must be
// one the file sets; a value is read as the file's values are and takes
// that value's width. Nothing is changed unless every override is good.
std::vector<OverrideError> ApplyOverrides(Sequence& sequence, std::span<const std::string> assignments);

std::string OverrideErrorText(const OverrideError& error, Language language = Language::Chinese);

}  // namespace sequence
