#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// The diagnostic console: the start line and the serial traffic, in colour,
// on standard output. Colour uses ANSI sequences when standard output is a
// terminal and NO_COLOR is not set; otherwise the text goes out plain;
// highlight selects a colour's bright variant. Safe to call from any
// thread; each print reaches the output in one piece. Prints never wait for
// standard output: they queue, and when a reader falls too far behind whole
// lines are dropped and a note of how many follows once it catches up.
namespace msgtext {

// The colours of the console's lines; a value outside the list prints grey.
enum class ConsoleColour : std::uint16_t { Grey = 0, Red = 1, Green = 2, Blue = 3, Yellow = 4, Magenta = 5, Cyan = 6 };

// Decides on colour and prints the start line.
void ConsoleStart();

// Prints `text` unchanged (never used as a format) in `colour`.
// An empty text prints nothing. Each print sets its own colour and resets
// it after the text, so the terminal is left as it was found.
void ConsolePrint(ConsoleColour colour, std::string_view text, bool highlight);

// Prints `prefix`, each of the `count` bytes as "%.2X ", then "\r\n".
// Nothing when the prefix is empty and the count 0. A round trip closes
// the line in place of the last space: "收到报文 <-- 01 02  <0.21 ms>".
void ConsoleHexDump(std::string_view prefix, const std::uint8_t* data, std::size_t count, ConsoleColour colour,
                    bool highlight, std::optional<std::chrono::nanoseconds> roundTrip = std::nullopt);

// Waits up to `timeoutMs` for the queued lines to reach standard output;
// true when all have. (At exit this happens by itself, also bounded.)
bool ConsoleFlush(int timeoutMs);

// Sends the console's output to `sink` instead of standard output, with or
// without colour sequences. An empty sink restores standard output.
using ConsoleSink = std::function<void(std::string_view)>;
void SetConsoleSink(ConsoleSink sink, bool colour);

}  // namespace msgtext
