/*
 * Reads a sequence file's TOML into a Sequence and reports every problem in it, and applies --set
 * overrides to its set values. ParseSequence hands ParseTomlFile a callback, which runs a
 * SequenceReader over the root table: file-wide time-out and checksum first, then the channel,
 * then the set values, then the step tree. While the steps are walked in file order, the reader
 * keeps the names a step may use: `known` starts with the set names and grows with each exchange's
 * captures, and `counters` is a stack of the counters of the repeats that enclose the current
 * step. CounterValue and ApplyOverrides are used once the file is read, for a repeat's iterations
 * and for command-line values.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>

#include "comm/CommFrame.h"
#include "comm/serial/SerialLine.h"
#include "msgtext/IpText.h"
#include "sequence/Sequence.h"
#include "sequence/TomlReader.h"

namespace sequence {

namespace {

using namespace toml_reader;

// The upper bounds accepted for `repeat` and for the N of "retry N".
constexpr std::int64_t kMostRepeats = 1'000'000'000;
constexpr std::int64_t kMostRetries = 100;
// A delay and an expect-none wait are bounded by the same ceiling as a reply time-out.
constexpr std::int64_t kLongestWaitMs = Comm::kMaxReplyTimeoutMs;

// The keys of each kind of step; a step is of one kind.
constexpr std::array<std::string_view, 9> kExchangeKeys = {
    "send", "send-text", "send-entry", "expect", "expect-none", "checksum", "order", "timeout", "on-fail"};
// A key in none of these arrays (such as `name`) belongs to every kind and never causes a
// conflict.
constexpr std::array<std::string_view, 1> kDelayKeys = {"delay"};
// `step` is a repeat key, so nested [[step.step]] tables in an exchange or delay step are reported
// as a conflict.
constexpr std::array<std::string_view, 5> kRepeatKeys = {"repeat", "counter", "counter-bytes", "counter-start", "step"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& keys, std::string_view key) {
    // A linear search, which is enough for arrays of one to nine keys.
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Those of `keys` the table has, in the order of the file.
std::vector<std::string_view> PresentInFileOrder(const toml::table& table,
                                                 std::initializer_list<std::string_view> keys) {
    // Each key is paired with where its name begins in the text, so sorting puts them in the order
    // they were written, whatever order the table iterates in.
    std::vector<std::pair<toml::source_position, std::string_view>> found;
    for (const auto& [name, node] : table) {
        for (std::string_view key : keys) {
            // Each name matches at most one key, so each present key appears once.
            if (name.str() == key) found.emplace_back(name.source().begin, key);
        }
    }
    // Orders by line, and by column within a line.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.line != b.first.line ? a.first.line < b.first.line : a.first.column < b.first.column;
    });
    std::vector<std::string_view> keysInOrder;
    for (const auto& entry : found) keysInOrder.push_back(entry.second);
    return keysInOrder;
}

// A value as "set" and --set take it: a whole number (as written, so that
// 0x006B is two bytes), or a string of a number or hex bytes.
std::optional<std::vector<std::uint8_t>> SetValue(const toml::node& node, const Source& source,
                                                  std::optional<std::size_t> width = {}) {
    // Negative integers are rejected, because a set value is unsigned bytes.
    if (const auto* number = node.as_integer()) {
        if (number->get() < 0) return std::nullopt;
        // The raw source text is tried first, so the written width is kept: 0x006B gives two bytes
        // and 107 gives one.
        if (auto written = msgtext::BindingValue(source.Raw(node.source()), width)) return written;
        // 1_000, 0o17, 0b101: the number TOML reads.
        return msgtext::BindingValue(std::to_string(number->get()), width);
    }
    // A string is read the same way, such as "00 6B". Any other TOML type (a float, bool or table)
    // gives nothing and the caller reports it.
    if (const auto* text = node.as_string()) return msgtext::BindingValue(text->get(), width);
    return std::nullopt;
}

// Examples shown in the bad-value message for a set value.
constexpr char kSetValueWords[] = "5, 0x006B, \"00 6B\"";

// Parses "A.B.C.D:PORT" and returns the address, most significant byte first. The port is written
// into `port` only when the whole text is valid.
std::optional<std::uint32_t> StrictIpAndPort(std::string_view text, std::uint16_t& port) {
    // The last colon splits the text, so everything before it has to be a dotted address.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> ip = msgtext::DottedIp(text.substr(0, colon));
    const std::string_view portText = text.substr(colon + 1);
    if (!ip || portText.empty() || portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int number = std::stoi(std::string(portText));
    if (number < 1 || number > 65535) return std::nullopt;
    port = static_cast<std::uint16_t>(number);
    return ip;
}

// The fewest bytes, from 1 to 8, that hold `value`: 0 and 255 need 1, 256 needs 2, and 0x10000
// needs 3.
std::size_t BytesFor(std::uint64_t value) {
    std::size_t bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
    return bytes;
}

// Holds the walk's state (the defaults and the names in scope) for one file. One reader is made
// for each parse.
class SequenceReader {
public:
    SequenceReader(const Source& text, Errors& report) : source(text), errors(report) { }

    // The order matters. The defaults must be set before steps read them, and the set values must
    // be in `known` before the first step refers to them.
    void Read(TableReader& root, Sequence& sequence) {
        sequence.name = root.String("name").value_or("");
        // When absent, `defaultTimeoutMs` stays empty and expects are left without a time-out, so
        // the front end's time-out applies.
        if (const auto timeout = root.Integer("timeout", Comm::kMinReplyTimeoutMs, Comm::kMaxReplyTimeoutMs)) {
            defaultTimeoutMs = static_cast<std::uint32_t>(*timeout);
        }
        defaultChecksum = ReadChecksum(root, std::nullopt);
        if (const toml::table* channel = root.SubTable("channel")) sequence.channel = ReadChannel(*channel);
        if (const toml::table* set = root.SubTable("set")) ReadSet(*set, sequence.values);
        for (const auto& [name, value] : sequence.values) known.insert(name);
        // The missing-key error is given here only when no `step` key exists at all.
        if (const toml::array* steps = root.Tables("step")) {
            sequence.steps = ReadSteps(*steps);
        } else if (!root.Has("step")) {
            errors.At(Position{1, 1}, Problem::MissingKey, "[[step]]");
        }
    }

private:
    // Only the first of serial, udp or tcp in file order decides the channel. Each later one is
    // read and reported as a conflict with it.
    Channel ReadChannel(const toml::table& table) {
        TableReader reader(table, errors);
        Channel channel;
        const std::vector<std::string_view> kinds = PresentInFileOrder(table, {"serial", "udp", "tcp"});
        for (std::size_t i = 1; i < kinds.size(); ++i) {
            // Get comes before each error, as throughout the reader, so that Finish does not
            // report the key a second time as unknown.
            reader.Get(kinds[i]);
            reader.ErrorAtKey(kinds[i], Problem::Conflict, std::string(kinds[i]), std::string(kinds[0]));
        }
        const std::string_view kind = kinds.empty() ? std::string_view() : kinds.front();
        // An empty [channel] table is reported and leaves the channel as monostate.
        if (kind.empty()) errors.At(table.source(), Problem::MissingKey, "serial, udp or tcp");
        if (kind == "serial") {
            channel = ReadSerial(reader);
        } else {
            // Line settings without a serial port are each reported as needing `serial`.
            for (std::string_view key : {"baud", "parity", "data-bits", "stop-bits"}) {
                if (reader.Has(key)) {
                    reader.Get(key);
                    reader.ErrorAtKey(key, Problem::Needs, std::string(key), "serial");
                }
            }
        }
        if (kind == "udp" || kind == "tcp") {
            if (const auto text = reader.String(kind)) {
                std::uint16_t port = 0;
                // On a bad address the channel stays monostate. A later modbus-tcp then has no
                // TcpPeer to set.
                if (const auto ip = StrictIpAndPort(*text, port)) {
                    if (kind == "udp") {
                        channel = UdpPeer{*ip, port};
                    } else {
                        channel = TcpPeer{*ip, port};
                    }
                } else {
                    reader.ErrorAtValue(kind, Problem::BadValue, std::string(kind), "IP:PORT, 192.168.1.20:502");
                }
            }
        }
        if (reader.Has("modbus-tcp")) {
            // Read even when it is misplaced, so the value is taken as seen and its type checked.
            const std::optional<bool> modbusTcp = reader.Boolean("modbus-tcp");
            if (kind != "tcp") {
                reader.ErrorAtKey("modbus-tcp", Problem::Needs, "modbus-tcp", "tcp");
            } else if (auto* tcp = std::get_if<TcpPeer>(&channel); tcp != nullptr && modbusTcp) {
                tcp->modbusTcp = *modbusTcp;
            }
        }
        reader.Finish();
        return channel;
    }

    // Each setting that is absent or out of range keeps the value `line` starts with.
    SerialChannel ReadSerial(TableReader& reader) {
        namespace line = Comm::serialline;
        SerialChannel serial;
        if (const auto port = reader.String("serial")) {
            // A port must be one of the named COM ports or an absolute device path. A bad one is
            // reported but still stored, and the sequence is incomplete anyway.
            if (line::FindName(line::kPortNames, *port) < 0 && !port->starts_with('/')) {
                reader.ErrorAtValue("serial", Problem::BadValue, "serial", "/dev/ttyUSB0, COM1..COM4");
            }
            serial.port = *port;
        }
        // Any positive rate: the driver says at the open whether it takes it.
        if (const auto baud = reader.Integer("baud", 1, INT32_MAX)) serial.line.baudRate = static_cast<int>(*baud);
        if (const auto parity = reader.String("parity")) {
            static constexpr std::array<std::string_view, 5> kWords = {"none", "odd", "even", "space", "mark"};
            // The index found in kWords or kParityNames is used to index kParityLetters, so all
            // three must list the parities in the same order.
            std::int32_t index = line::FindName(kWords, *parity);
            if (index < 0) index = line::FindName(line::kParityNames, *parity);
            if (index < 0 && parity->size() == 1) {
                const char* letter = std::strchr(line::kParityLetters, (*parity)[0]);
                // strchr also finds the terminating nul, so a one-character "\0" string would
                // match. The second test keeps it out.
                if (letter != nullptr && *letter != '\0')
                    index = static_cast<std::int32_t>(letter - line::kParityLetters);
            }
            if (index < 0) {
                reader.ErrorAtValue("parity", Problem::BadValue, "parity", "none, odd, even, space, mark");
            } else {
                serial.line.parity = line::kParityLetters[index];
            }
        }
        if (const auto bits = reader.Integer("data-bits", 7, 8)) serial.line.dataBits = static_cast<int>(*bits);
        if (const auto bits = reader.Integer("stop-bits", 1, 2)) serial.line.stopBits = static_cast<int>(*bits);
        return serial;
    }

    // Each key is checked on its own. A bad name or value is reported and left out, and the keys
    // after it are still read.
    void ReadSet(const toml::table& table, msgtext::Bindings& values) {
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            if (!msgtext::IsBindingName(name)) {
                errors.At(key.source(), Problem::BadName, name);
                continue;
            }
            if (auto value = SetValue(node, source)) {
                values[name] = std::move(*value);
            } else {
                errors.At(node.source(), Problem::BadValue, name, kSetValueWords);
            }
        }
    }

    std::vector<Step> ReadSteps(const toml::array& tables) {
        std::vector<Step> steps;
        // Each element of the array is read in order. The steps' captures reach `known` in that
        // order, which is what lets later steps refer to them.
        for (const toml::node& node : tables) steps.push_back(ReadStep(*node.as_table()));
        return steps;
    }

    Step ReadStep(const toml::table& table) {
        TableReader reader(table, errors);
        Step step;
        // The line of the table header, kept in the Step for reports.
        step.line = static_cast<int>(table.source().begin.line);
        step.name = reader.String("name").value_or("");

        // The kind is the one of the first key that sets it; the keys of
        // other kinds are reported where they stand.
        std::vector<std::string_view> deciding =
            PresentInFileOrder(table, {"send", "send-text", "send-entry", "expect", "expect-none", "delay", "repeat"});
        // With no deciding key the step stays a default (an empty exchange). Only the missing-key
        // error is given, so exchange and repeat keys are marked read. `delay` is itself a
        // deciding key, so it cannot be present here.
        if (deciding.empty()) {
            errors.At(table.source(), Problem::MissingKey,
                      "send, send-text, send-entry, expect, expect-none, delay, repeat");
            // The keys of a kind are not unknown: the key that sets the kind is missing.
            for (const auto& [name, node] : table) {
                const std::string_view key = name.str();
                if (Contains(kExchangeKeys, key) || Contains(kRepeatKeys, key)) reader.Get(key);
            }
            reader.Finish();
            return step;
        }
        const std::string_view first = deciding.front();
        // `first` is the deciding key earliest in the file. For instance, with delay written
        // before send, the step is a delay and send is reported as a conflict.
        const auto sameKind = [&](std::string_view key) {
            if (first == "delay") return Contains(kDelayKeys, key);
            if (first == "repeat") return Contains(kRepeatKeys, key);
            return Contains(kExchangeKeys, key);
        };
        for (const auto& [name, node] : table) {
            const std::string_view key = name.str();
            const bool ofAKind =
                Contains(kExchangeKeys, key) || Contains(kDelayKeys, key) || Contains(kRepeatKeys, key);
            // Keys of no kind, such as `name`, are left to the readers below and to Finish.
            if (ofAKind && !sameKind(key)) {
                reader.Get(key);
                errors.At(name.source(), Problem::Conflict, std::string(key), std::string(first));
            }
        }

        if (first == "delay") {
            // An out-of-range delay is reported and leaves `action` as its default exchange. The
            // error marks the sequence as incomplete.
            if (const auto ms = reader.Integer("delay", 1, kLongestWaitMs)) {
                step.action = Delay{static_cast<std::uint32_t>(*ms)};
            }
        } else if (first == "repeat") {
            step.action = ReadRepeat(reader);
        } else {
            step.action = ReadExchange(reader, step.onFail);
        }
        reader.Finish();
        return step;
    }

    // A repeat whose `repeat` value is bad keeps the count of 1, so its steps are still checked.
    Repeat ReadRepeat(TableReader& reader) {
        Repeat repeat;
        if (const auto count = reader.Integer("repeat", 1, kMostRepeats)) {
            repeat.count = static_cast<std::uint32_t>(*count);
        }
        const std::optional<std::string> counter = reader.String("counter");
        bool counterInScope = false;
        if (counter) {
            // A counter may not reuse a name in scope: an enclosing repeat's counter gives
            // ReservedName, and a set value or an earlier capture gives NameTaken.
            if (!msgtext::IsBindingName(*counter)) {
                reader.ErrorAtValue("counter", Problem::BadName, *counter);
            } else if (std::find(counters.begin(), counters.end(), *counter) != counters.end()) {
                reader.ErrorAtValue("counter", Problem::ReservedName, *counter);
            } else if (known.contains(*counter)) {
                reader.ErrorAtValue("counter", Problem::NameTaken, *counter);
            } else {
                repeat.counter = *counter;
                counterInScope = true;
            }
        }
        for (std::string_view key : {"counter-bytes", "counter-start"}) {
            // Width and start mean nothing without a counter, and each one given is reported.
            if (!counter && reader.Has(key)) {
                reader.Get(key);
                reader.ErrorAtKey(key, Problem::Needs, std::string(key), "counter");
            }
        }
        // 0: not given.
        const std::int64_t width = counter ? reader.Integer("counter-bytes", 1, 8).value_or(0) : 0;
        repeat.counterStart =
            counter ? static_cast<std::uint64_t>(reader.Integer("counter-start", 0, INT64_MAX).value_or(0)) : 0;
        // With a width of 8 every start fits, so the shift below is reached only for widths from 1
        // to 7. For width 1 and start 256, BytesFor gives 2, and the range given is 0..255.
        if (width > 0) {
            repeat.counterWidth = static_cast<std::size_t>(width);
            if (BytesFor(repeat.counterStart) > repeat.counterWidth) {
                reader.ErrorAtValue("counter-start", Problem::OutOfRange, "counter-start",
                                    RangeText(0, (std::int64_t{1} << (8 * width)) - 1));
            }
        } else {
            // Wide enough for the last value: it never wraps.
            repeat.counterWidth = BytesFor(repeat.counterStart + repeat.count - 1);
        }

        // The counter is in scope only while its own steps are read. Those steps see it; the steps
        // after the repeat do not.
        if (counterInScope) counters.push_back(repeat.counter);
        if (const toml::array* steps = reader.Tables("step")) {
            repeat.steps = ReadSteps(*steps);
        } else if (!reader.Has("step")) {
            // As at the root, the missing-key error here is given only when `step` is absent
            // altogether.
            errors.At(reader.Table().source(), Problem::MissingKey, "[[step.step]]");
        }
        if (counterInScope) counters.pop_back();
        return repeat;
    }

    Exchange ReadExchange(TableReader& reader, OnFail& onFail) {
        Exchange exchange;
        const toml::table& table = reader.Table();
        const std::vector<std::string_view> sends = PresentInFileOrder(table, {"send", "send-text", "send-entry"});
        const std::vector<std::string_view> answers = PresentInFileOrder(table, {"expect", "expect-none"});
        // Within each group the earliest key wins and the others are reported as conflicts. One
        // send and one answer together make a send-and-expect step.
        for (const auto* group : {&sends, &answers}) {
            for (std::size_t i = 1; i < group->size(); ++i) {
                reader.Get((*group)[i]);
                reader.ErrorAtKey((*group)[i], Problem::Conflict, std::string((*group)[i]),
                                  std::string(group->front()));
            }
        }
        const std::string_view sendKey = sends.empty() ? std::string_view() : sends.front();
        const std::string_view answerKey = answers.empty() ? std::string_view() : answers.front();

        // The checksum goes with a send it is appended to or an expect it
        // must hold over; a library entry brings its own.
        const bool checksumFits = sendKey == "send" || sendKey == "send-text" || answerKey == "expect";
        if (!checksumFits) {
            for (std::string_view key : {"checksum", "order"}) {
                if (reader.Has(key)) {
                    reader.Get(key);
                    reader.ErrorAtKey(key, Problem::Needs, std::string(key), "send, send-text, expect");
                }
            }
        }
        // The step's own checksum, or the file's when the step has none.
        const std::optional<ChecksumUse> checksum = checksumFits ? ReadChecksum(reader, defaultChecksum) : std::nullopt;

        // The send is read before the expect. A send therefore cannot use what the step's own
        // expect captures, because those names reach `known` only at the end.
        if (!sendKey.empty()) exchange.send = ReadSend(reader, sendKey, checksum);

        if (answerKey != "expect" && reader.Has("timeout")) {
            reader.Get("timeout");
            reader.ErrorAtKey("timeout", Problem::Needs, "timeout", "expect");
        }
        std::vector<std::string> captures;
        if (answerKey == "expect") {
            Expect expect;
            expect.checksum = checksum;
            // Starts from the file's time-out, which is empty when the file sets none. The step's
            // own time-out replaces it.
            expect.timeoutMs = defaultTimeoutMs;
            if (const auto timeout = reader.Integer("timeout", Comm::kMinReplyTimeoutMs, Comm::kMaxReplyTimeoutMs)) {
                expect.timeoutMs = static_cast<std::uint32_t>(*timeout);
            }
            // A pattern that does not parse leaves the expect with an empty pattern. Its error
            // marks the sequence as incomplete.
            if (auto pattern = ReadPattern(reader, "expect")) {
                expect.pattern = std::move(*pattern);
                // A capture into a counter is reported where it stands and gives nothing.
                for (std::string& name : expect.pattern.Captures()) {
                    if (std::find(counters.begin(), counters.end(), name) == counters.end()) captures.push_back(name);
                }
            }
            exchange.answer = std::move(expect);
        } else if (answerKey == "expect-none") {
            // An out-of-range expect-none is reported and leaves the answer as monostate.
            if (const auto ms = reader.Integer("expect-none", 1, kLongestWaitMs)) {
                exchange.answer = ExpectNone{static_cast<std::uint32_t>(*ms)};
            }
        }

        if (const auto text = reader.String("on-fail")) {
            if (const auto parsed = ReadOnFail(*text)) {
                onFail = *parsed;
            } else {
                reader.ErrorAtValue("on-fail", Problem::BadValue, "on-fail",
                                    "stop, continue, retry N (N " + RangeText(1, kMostRetries) + ")");
            }
        }
        // What this step captures is known from the next step on.
        known.insert(captures.begin(), captures.end());
        return exchange;
    }

    // Accepts "stop", "continue" and "retry N". Several spaces before N are allowed, but anything
    // after it is not: "retry  3" is read, while "retry 0", "retry 101" and "retry 3 " are
    // rejected.
    static std::optional<OnFail> ReadOnFail(std::string_view text) {
        if (text == "stop") return OnFail{OnFail::Kind::Stop, 0};
        if (text == "continue") return OnFail{OnFail::Kind::Continue, 0};
        if (!text.starts_with("retry ")) return std::nullopt;
        std::string_view count = text.substr(6);
        while (!count.empty() && count.front() == ' ') count.remove_prefix(1);
        // At most three digits keeps stoi within int, before the 1..100 range is checked.
        if (count.empty() || count.size() > 3 ||
            !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        const int retries = std::stoi(std::string(count));
        if (retries < 1 || retries > kMostRetries) return std::nullopt;
        return OnFail{OnFail::Kind::Retry, static_cast<std::uint32_t>(retries)};
    }

    // A library entry keeps only its name and position. Its bytes are looked up later, and it
    // never gets `checksum`.
    Send ReadSend(TableReader& reader, std::string_view key, const std::optional<ChecksumUse>& checksum) {
        Send send;
        const std::optional<std::string> text = reader.String(key);
        if (key == "send-entry") {
            send.kind = Send::Kind::LibraryEntry;
            send.entry = text.value_or("");
            // The position of the value, so that a failed lookup can be reported where the name
            // stands.
            if (const toml::node* node = reader.Table().get(key)) {
                send.line = static_cast<int>(node->source().begin.line);
                send.column = static_cast<int>(node->source().begin.column);
            }
            if (text && text->empty()) reader.ErrorAtValue(key, Problem::Empty, std::string(key));
            return send;
        }
        send.checksum = checksum;
        if (key == "send-text") {
            send.kind = Send::Kind::Text;
            // The string's bytes are taken as they are, with no template reading, so braces in
            // send-text are plain text.
            if (text) send.text.assign(text->begin(), text->end());
            if (text && text->empty()) reader.ErrorAtValue(key, Problem::Empty, std::string(key));
            return send;
        }
        send.kind = Send::Kind::Hex;
        // A value that is missing or not a string has already been reported by String.
        if (!text) return send;
        const toml::node& node = *reader.Get(key);
        auto parsed = msgtext::ByteTemplate::Parse(*text);
        if (const auto* error = std::get_if<msgtext::PatternError>(&parsed)) {
            errors.InString(node, error->column - 1, Problem::BadTemplate, std::string(key), error->message);
            return send;
        }
        send.hex = std::move(std::get<msgtext::ByteTemplate>(parsed));
        for (const auto& piece : send.hex.Pieces()) {
            // A {rN} piece is rejected in a step's send, and every named piece must be in scope
            // here.
            if (piece.kind == msgtext::ByteTemplate::Piece::Kind::Request) {
                errors.InString(node, piece.column - 1, Problem::BadTemplate, std::string(key),
                                "{rN} 只用于应答规则的回复");
            } else if (!piece.name.empty()) {
                CheckKnown(node, piece.column, piece.name);
            }
        }
        // A template that parses to no pieces would send nothing, so it is reported as empty.
        if (send.hex.Pieces().empty()) reader.ErrorAtValue(key, Problem::Empty, std::string(key));
        return send;
    }

    // Returns nothing when the value is missing or does not parse. A pattern with bad names is
    // still returned, with those names reported.
    std::optional<msgtext::BytePattern> ReadPattern(TableReader& reader, std::string_view key) {
        const std::optional<std::string> text = reader.String(key);
        if (!text) return std::nullopt;
        const toml::node& node = *reader.Get(key);
        auto parsed = msgtext::BytePattern::Parse(*text);
        if (const auto* error = std::get_if<msgtext::PatternError>(&parsed)) {
            errors.InString(node, error->column - 1, Problem::BadPattern, std::string(key), error->message);
            return std::nullopt;
        }
        msgtext::BytePattern pattern = std::move(std::get<msgtext::BytePattern>(parsed));
        for (const auto& piece : pattern.Pieces()) {
            if (piece.kind == msgtext::BytePattern::Piece::Kind::Reference) CheckKnown(node, piece.column, piece.name);
            // A capture may not write into a counter of an enclosing repeat. ReadExchange also
            // leaves such a capture out of `known`.
            if (piece.kind == msgtext::BytePattern::Piece::Kind::Capture &&
                std::find(counters.begin(), counters.end(), piece.name) != counters.end()) {
                errors.InString(node, piece.column - 1, Problem::ReservedName, piece.name);
            }
        }
        return pattern;
    }

    // A name is usable when a set value or an earlier capture gave it, or when it is the counter
    // of an enclosing repeat.
    void CheckKnown(const toml::node& string, std::size_t column, const std::string& name) {
        if (!known.contains(name) && std::find(counters.begin(), counters.end(), name) == counters.end()) {
            errors.InString(string, column - 1, Problem::UnknownName, name);
        }
    }

    const Source& source;
    Errors& errors;
    // The file-level `timeout` and `checksum`, which are defaults for each exchange step.
    std::optional<std::uint32_t> defaultTimeoutMs;
    std::optional<ChecksumUse> defaultChecksum;
    // Names with a value at this point of the walk: set, and what earlier
    // steps capture. A repeat's steps run at least once, so what they
    // capture stays known after it; its counter does not.
    std::set<std::string, std::less<>> known;
    // A stack of counters in scope, innermost last. Only ReadRepeat pushes and pops it.
    std::vector<std::string> counters;
};

}  // namespace

// The errors come from ParseTomlFile, while the callback fills `parsed.sequence` in place.
ParsedSequence ParseSequence(std::string_view text) {
    ParsedSequence parsed;
    parsed.errors = ParseTomlFile(text, kSequenceFormat, kSequenceVersion,
                                  [&](TableReader& root, const Source& source, Errors& errors) {
                                      SequenceReader(source, errors).Read(root, parsed.sequence);
                                  });
    return parsed;
}

// Writes the value big-endian in `counterWidth` bytes. Bytes beyond the eighth are written as
// zero, and higher bits are dropped, so width 1 with start 250 in iteration 10 gives 260, that is
// 0x104, written as the byte 0x04.
std::vector<std::uint8_t> CounterValue(const Repeat& repeat, std::uint64_t iteration) {
    const std::uint64_t value = repeat.counterStart + iteration;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = repeat.counterWidth; i-- > 0;)
        bytes.push_back(i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0);
    return bytes;
}

// Works on a copy and commits it only when no override failed. A name given twice takes its last
// value.
std::vector<OverrideError> ApplyOverrides(Sequence& sequence, std::span<const std::string> assignments) {
    std::vector<OverrideError> errors;
    msgtext::Bindings values = sequence.values;
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        // "=5" has no name and is rejected like a text with no '=' at all.
        if (equals == std::string::npos || equals == 0) {
            errors.push_back({OverrideError::Problem::NotAssignment, assignment});
            continue;
        }
        const auto found = values.find(std::string_view(assignment).substr(0, equals));
        if (found == values.end()) {
            errors.push_back({OverrideError::Problem::UnknownName, assignment});
            continue;
        }
        // The width of the value the file set; the new value must fit it.
        const std::size_t width = found->second.size();
        auto value = msgtext::BindingValue(std::string_view(assignment).substr(equals + 1), width);
        if (!value) {
            errors.push_back({OverrideError::Problem::BadValue, assignment, width});
            continue;
        }
        found->second = std::move(*value);
    }
    if (errors.empty()) sequence.values = std::move(values);
    return errors;
}

std::string OverrideErrorText(const OverrideError& error, Language language) {
    const bool english = language == Language::English;
    // The name is the text before the first '=', or the whole text when there is none.
    const std::string name = error.assignment.substr(0, error.assignment.find('='));
    switch (error.problem) {
        case OverrideError::Problem::NotAssignment:
            return english ? "--set '" + error.assignment + "' is not NAME=VALUE"
                           : "--set “" + error.assignment + "” 不是 名称=值";
        case OverrideError::Problem::UnknownName:
            return english ? "--set: the sequence sets no value '" + name + "'"
                           : "--set：序列的 set 里没有 “" + name + "”";
        case OverrideError::Problem::BadValue:
            return english ? "--set '" + error.assignment + "': the value must be a number or hex bytes that fit in " +
                    std::to_string(error.width) + (error.width == 1 ? " byte" : " bytes")
                           : "--set “" + error.assignment + "”：值要写成 " + std::to_string(error.width) +
                    " 个字节放得下的数或十六进制字节";
    }
    // Reached only for a problem value outside the three named ones.
    return {};
}

}  // namespace sequence
