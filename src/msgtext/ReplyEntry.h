#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The numbered, time-stamped entries of the reply view, as texts. Pure, so a
// front end without the window produces exactly the same entries.
namespace msgtext {

// How received bytes are shown: hexadecimal pairs, or the bytes themselves.
enum class ReplyView : std::int32_t { Hex = 0, Text = 1 };

// "(number) stamp    字节数: count  source\r\n" and the body: each byte as
// "%.2X " in the hex view; in the text view the bytes with every zero byte
// left out. The source may be empty.
std::string ReceivedEntryText(std::int32_t number, std::string_view timeStamp, std::span<const std::uint8_t> bytes,
                              std::string_view sourceText, ReplyView view);

// "(number) stamp\r\n超时".
std::string TimeoutEntryText(std::int32_t number, std::string_view timeStamp);

// The entry with each of `lines` (the Modbus words of its request and its
// reply) on a line of its own under it; empty ones are left out.
std::string EntryWithLines(std::string entry, std::initializer_list<std::string_view> lines);

// What goes between an entry and the older text behind it.
inline constexpr std::string_view kEntrySeparator = "\r\n\r\n";

// The reply view's text as it is shown: its "\r\n" line ends as "\n", and a
// carriage return of its own (a received 0D in the text view) as the visible
// mark U+240D, which no reader takes for a line break.
std::string ShownText(std::string_view text);

// The shown text as lines for a terminal or a pipe: each ends in "\n" alone,
// without the blanks that trail it in the view (the space after the last
// byte, an empty source). A text that does not end in a line end gets one.
std::string TerminalLines(std::string_view text);

}  // namespace msgtext
