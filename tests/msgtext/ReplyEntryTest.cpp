/*
 * Tests the text of reply-list entries. ReceivedEntryText builds a header, "(number) stamp", a
 * byte count and the source. It then adds CR LF and the bytes, as TidyText-style hex or as raw
 * text with NUL bytes dropped. TimeoutEntryText gives the header and a fixed word on the next
 * line. ShownText turns that CR LF text into what the view displays, and TerminalLines into lines
 * for a terminal.
 */
#include "msgtext/ReplyEntry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace msgtext {
namespace {

// The stamp is pasted in as given. The timeout case with "stamp" shows no format is checked.
constexpr char kStamp[] = "2026/12/15 10:20:30 (045)";

TEST(ReplyEntryText, ReceivedBytesInBothViews) {
    const std::string stamp = kStamp;
    // In the Text view, 00 bytes vanish ("AB\0CD" gives "ABCD"), while CR, LF and non-ASCII bytes
    // pass through unchanged. INT_MIN shows the number printed in full with its sign.
    const struct {
        std::int32_t number;
        std::vector<std::uint8_t> bytes;
        std::string source;
        ReplyView view;
        std::string entry;
    } cases[] = {
        {1,
         {0x01, 0x02, 0xFF},
         "ip:10.1.2.3 port:5000",
         ReplyView::Hex,
         "(1) " + stamp + "    字节数: 3  ip:10.1.2.3 port:5000\r\n01 02 FF "},
        {2, {0x41, 0x42, 0x00, 0x43, 0x44}, "", ReplyView::Text, "(2) " + stamp + "    字节数: 5  \r\nABCD"},
        {4, {}, "", ReplyView::Hex, "(4) " + stamp + "    字节数: 0  \r\n"},
        {4, {}, "", ReplyView::Text, "(4) " + stamp + "    字节数: 0  \r\n"},
        {1,
         {0x31, 0x32},
         "\t <\u2014 ip:127.0.0.1 port:40000",
         ReplyView::Hex,
         "(1) " + stamp + "    字节数: 2  \t <\u2014 ip:127.0.0.1 port:40000\r\n31 32 "},
        {7,
         {0x00, 0x0D, 0x00, 0x0A, 0xE4, 0xB8, 0xAD, 0xFF},
         "",
         ReplyView::Text,
         "(7) " + stamp + "    字节数: 8  \r\n\r\n\xE4\xB8\xAD\xFF"},
        {INT_MIN, {0x0C}, "", ReplyView::Hex, "(-2147483648) " + stamp + "    字节数: 1  \r\n0C "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReceivedEntryText(c.number, kStamp, c.bytes, c.source, c.view), c.entry) << c.entry;
    }
}

TEST(ReplyEntryText, Timeout) {
    EXPECT_EQ(TimeoutEntryText(3, kStamp), std::string("(3) ") + kStamp + "\r\n超时");
    EXPECT_EQ(TimeoutEntryText(5, "stamp"), "(5) stamp\r\n超时");
}

// The view's text as shown, and as lines of a terminal: "\n" alone, a lone
// carriage return as its mark, nothing trailing a line.
TEST(ReplyEntryText, ShownAndTerminalLines) {
    // CR LF becomes "\n", and a lone CR becomes U+240D. Terminal lines also lose trailing spaces
    // and tabs, and a non-empty text that does not end in "\n" gets one.
    const struct {
        std::string text;
        std::string shown;
        std::string lines;
    } cases[] = {
        {"(1) s    字节数: 2  \r\n01 02 ", "(1) s    字节数: 2  \n01 02 ", "(1) s    字节数: 2\n01 02\n"},
        {"(2) s\r\n超时", "(2) s\n超时", "(2) s\n超时\n"},
        {"Hi\r\nA \r", "Hi\nA \u240D", "Hi\nA \u240D\n"},
        {"\r\r\n\n", "\u240D\n\n", "\u240D\n\n"},
        {"a \t\r\n\r\n", "a \t\n\n", "a\n\n"},
        {"", "", ""},
    };
    // Both conversions are checked on the same input. For example, "a \t\r\n\r\n" keeps its tab
    // when shown, but as terminal lines it becomes "a\n\n" with no extra newline.
    for (const auto& c : cases) {
        EXPECT_EQ(ShownText(c.text), c.shown) << c.text;
        EXPECT_EQ(TerminalLines(c.text), c.lines) << c.text;
    }
}

}  // namespace
}  // namespace msgtext
