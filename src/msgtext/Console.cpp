#include "msgtext/Console.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "msgtext/ExchangeStats.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"
#include "platform/io/StdoutWriter.h"

namespace msgtext {

namespace {

struct ConsoleState {
    std::mutex mutex;
    ConsoleSink sink;            // empty: standard output
    bool colourDecided = false;  // for standard output, decided on first use
    bool colour = false;
};

ConsoleState& State() {
    static ConsoleState state;
    return state;
}

bool StdoutWantsColour() { return platform::StdoutIsTerminal() && std::getenv("NO_COLOR") == nullptr; }

// Said in place of the lines that a blocked standard output could not take.
std::string DroppedNote(std::size_t dropped) {
    return Tr("（控制台输出受阻，丢弃 %1 行）", {std::to_string(dropped)}) + "\r\n";
}

// The GUI thread must not wait for a reader of standard output: lines
// go through the writer's bounded queue.
void DecideStdout(ConsoleState& state) {
    state.colour = StdoutWantsColour();
    state.colourDecided = true;
    platform::StdoutQueue::Instance().SetDropNote(DroppedNote);
}

// SGR foreground code: 31..37 normal, 91..97 bright.
int ColourCode(ConsoleColour colour, bool highlight) {
    int code = 37;  // grey
    switch (colour) {
        case ConsoleColour::Red: code = 31; break;
        case ConsoleColour::Green: code = 32; break;
        case ConsoleColour::Blue: code = 34; break;
        case ConsoleColour::Yellow: code = 33; break;
        case ConsoleColour::Magenta: code = 35; break;
        case ConsoleColour::Cyan: code = 36; break;
        case ConsoleColour::Grey: break;
    }
    return highlight ? code + 60 : code;
}

}  // namespace

void ConsoleStart() {
    {
        ConsoleState& state = State();
        std::lock_guard lock(state.mutex);
        if (!state.sink) DecideStdout(state);
    }
    ConsolePrint(ConsoleColour::Yellow, Tr("程序启动。。。") + "\r\n", true);
}

void ConsolePrint(ConsoleColour colour, std::string_view text, bool highlight) {
    if (text.empty()) return;
    ConsoleState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.sink && !state.colourDecided) DecideStdout(state);
    std::string out;
    if (state.colour) {
        out.reserve(text.size() + 12);
        out += "\x1b[";
        out += std::to_string(ColourCode(colour, highlight));
        out += 'm';
        out += text;
        out += "\x1b[0m";
    } else {
        out = text;
    }
    if (state.sink)
        state.sink(out);
    else
        platform::StdoutQueue::Instance().Push(std::move(out));  // a lost console line is not an error
}

void ConsoleHexDump(std::string_view prefix, const std::uint8_t* data, std::size_t count, ConsoleColour colour,
                    bool highlight, std::optional<std::chrono::nanoseconds> roundTrip) {
    if (prefix.empty() && count == 0) return;
    std::string text(prefix);
    text += TidyText(data, count);
    if (roundTrip) {
        if (count > 0) text.pop_back();  // the space after the last byte
        text += "  <" + MillisecondsText(*roundTrip) + " ms>";
    }
    text += "\r\n";
    ConsolePrint(colour, text, highlight);
}

bool ConsoleFlush(int timeoutMs) { return platform::StdoutQueue::Instance().Flush(timeoutMs); }

void SetConsoleSink(ConsoleSink sink, bool colour) {
    ConsoleState& state = State();
    std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
    if (state.sink) {
        state.colour = colour;
    } else {
        state.colourDecided = false;
    }
}

}  // namespace msgtext
