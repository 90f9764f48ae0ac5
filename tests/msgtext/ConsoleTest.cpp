/*
 * Tests the console printer. ConsolePrint and ConsoleHexDump write coloured or plain text through
 * a sink that SetConsoleSink replaces; an empty sink sends output back to standard output. The
 * ConsoleCapture fixture installs a string-collecting sink and puts the default back in TearDown.
 * The ConsoleStdout tests point file descriptor 1 at a pipe or pseudo-terminal and check several
 * things: when colour is used; that a closed or unread pipe neither kills nor blocks the process;
 * and that output arrives whole and in order, with dropped lines counted. ConsoleFlush(ms) waits
 * for queued output and reports whether it finished in time.
 */
#include "msgtext/Console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace msgtext {
namespace {

// Collects what the console writes, with or without colour.
class ConsoleCapture : public ::testing::Test {
protected:
    // Clears the buffer and write count before installing the sink, so each case sees only its own
    // output. colour decides whether escape sequences are added.
    void Capture(bool colour) {
        out.clear();
        writes = 0;
        SetConsoleSink(
            [this](std::string_view text) {
                out += text;
                ++writes;
            },
            colour);
    }
    // Puts the default sink back so later tests do not write into a string belonging to a
    // destroyed fixture.
    void TearDown() override { SetConsoleSink({}, false); }

    std::string out;
    // Counts sink calls, so a test can require exactly one write per print.
    int writes = 0;
};

TEST_F(ConsoleCapture, ColourSequencesPerKind) {
    struct Case {
        std::uint16_t kind;
        bool highlight;
        const char* sgr;
    };
    // Kinds 1 to 6 map to SGR 31 to 36 in that order, and highlighting adds 60 (91 to 96). Kind 0
    // and any value past 6, such as 7 or 65535, fall back to white, 37 or 97.
    const Case cases[] = {
        {1, false, "31"}, {2, false, "32"}, {3, false, "34"}, {4, false, "33"},    {5, false, "35"}, {6, false, "36"},
        {0, false, "37"}, {7, false, "37"}, {1, true, "91"},  {2, true, "92"},     {3, true, "94"},  {4, true, "93"},
        {5, true, "95"},  {6, true, "96"},  {0, true, "97"},  {65535, true, "97"},
    };
    for (const Case& c : cases) {
        Capture(true);
        ConsolePrint(static_cast<ConsoleColour>(c.kind), "AB\r\n", c.highlight);
        // The colour prefix, the text and the reset arrive together in one sink call.
        EXPECT_EQ(out, std::string("\x1b[") + c.sgr + "mAB\r\n\x1b[0m")
            << "kind " << c.kind << " highlight " << c.highlight;
        EXPECT_EQ(writes, 1);
    }
}

TEST_F(ConsoleCapture, PlainTextWithoutColour) {
    Capture(false);
    ConsolePrint(ConsoleColour::Cyan, "01 AB \r\n", true);
    EXPECT_EQ(out, "01 AB \r\n");
}

TEST_F(ConsoleCapture, TextIsNeverAFormat) {
    Capture(false);
    ConsolePrint(ConsoleColour::Red, "100% %s %d %n", false);
    EXPECT_EQ(out, "100% %s %d %n");
}

// An empty print emits no escape codes, not even a reset. A hex dump of zero bytes with an empty
// prefix writes nothing either.
TEST_F(ConsoleCapture, EmptyTextWritesNothingAtAll) {
    Capture(true);
    ConsolePrint(ConsoleColour::Red, "", true);
    ConsoleHexDump("", nullptr, 0, ConsoleColour::Green, true);
    EXPECT_EQ(out, "");
    EXPECT_EQ(writes, 0);
}

TEST_F(ConsoleCapture, HexDump) {
    const std::uint8_t bytes[] = {0x01, 0xAB};
    struct Case {
        const char* prefix;
        std::size_t count;
        std::optional<std::chrono::nanoseconds> roundTrip;
        const char* text;
    };
    // Each byte prints as two upper-case hex digits and a space, then CR LF. A round trip is shown
    // in milliseconds with two decimals, so 205 microseconds becomes 0.21 ms.
    const Case cases[] = {
        {"收到报文 <-- ", 2, std::nullopt, "收到报文 <-- 01 AB \r\n"},
        {"", 2, std::nullopt, "01 AB \r\n"},
        {"收到报文 <-- ", 0, std::nullopt, "收到报文 <-- \r\n"},
        // A reply's round trip takes the place of the last space.
        {"收到报文 <-- ", 2, std::chrono::microseconds(205), "收到报文 <-- 01 AB  <0.21 ms>\r\n"},
        {"收到报文 <-- ", 0, std::chrono::milliseconds(12), "收到报文 <--   <12.00 ms>\r\n"},
    };
    for (const Case& c : cases) {
        Capture(true);
        ConsoleHexDump(c.prefix, bytes, c.count, ConsoleColour::Green, true, c.roundTrip);
        EXPECT_EQ(out, std::string("\x1b[92m") + c.text + "\x1b[0m");
    }
}

TEST_F(ConsoleCapture, StartLine) {
    Capture(true);
    ConsoleStart();
    EXPECT_EQ(out, "\x1b[93m程序启动。。。\r\n\x1b[0m");
    Capture(false);
    ConsoleStart();
    EXPECT_EQ(out, "程序启动。。。\r\n");
}

// Two threads print 300 highlighted lines each. Because every print is one write, the output must
// split exactly into whole red or cyan units, 300 of each.
TEST_F(ConsoleCapture, PrintsFromSeveralThreadsStayWhole) {
    Capture(true);
    constexpr int kPerThread = 300;
    const std::string a = "\x1b[91mAAAA\r\n\x1b[0m";
    const std::string b = "\x1b[96mBBBB\r\n\x1b[0m";
    std::thread t1([] {
        for (int i = 0; i < kPerThread; ++i) ConsolePrint(ConsoleColour::Red, "AAAA\r\n", true);
    });
    std::thread t2([] {
        for (int i = 0; i < kPerThread; ++i) ConsolePrint(ConsoleColour::Cyan, "BBBB\r\n", true);
    });
    t1.join();
    t2.join();
    ASSERT_EQ(out.size(), (a.size() + b.size()) * kPerThread);
    int countA = 0;
    // Both units have the same length, so stepping by a.size() lands on every unit boundary.
    for (std::size_t pos = 0; pos < out.size(); pos += a.size()) {
        const std::string unit = out.substr(pos, a.size());
        ASSERT_TRUE(unit == a || unit == b) << "torn output at " << pos;
        countA += unit == a;
    }
    EXPECT_EQ(countA, kPerThread);
}

// Points file descriptor 1 somewhere else for the life of the object.
class StdoutRedirect {
public:
    // Flushes stdio first so text buffered for the old stdout does not land in the new one. The
    // destructor puts the saved descriptor back and closes the copy.
    explicit StdoutRedirect(int fd) : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        dup2(fd, STDOUT_FILENO);
    }
    ~StdoutRedirect() {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

// Sets or clears an environment variable and restores it afterwards.
class EnvOverride {
public:
    // A null value unsets the variable. The old value is copied into a string because the pointer
    // getenv returns may be overwritten by a later setenv.
    EnvOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvOverride() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Reads until `expected` bytes are in (a pty hands data over asynchronously,
// so allow a generous deadline), then briefly more to catch any surplus.
std::string ReadExpected(int fd, std::size_t expected) {
    using Clock = std::chrono::steady_clock;
    // The deadline bounds only the wait for the expected bytes. Once they are in, each poll waits
    // 50 ms and reading stops at the first quiet interval, so surplus output shows up as a
    // mismatch.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string text;
    char chunk[256];
    while (true) {
        const bool enough = text.size() >= expected;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!enough && left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, enough ? 50 : static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(ConsoleStdout, ColourOnlyOnATerminalWithoutNoColor) {
    struct Case {
        bool terminal;
        const char* noColor;
        const char* expected;
    };
    const Case cases[] = {
        {true, nullptr, "\x1b[93m程序启动。。。\r\n\x1b[0m"},
        {true, "1", "程序启动。。。\r\n"},
        {false, nullptr, "程序启动。。。\r\n"},
    };
    for (const Case& c : cases) {
        int readEnd = -1;
        int writeEnd = -1;
        if (c.terminal) {
            // openpty yields the master as readEnd and the slave terminal as writeEnd, and the
            // slave becomes stdout. Raw mode keeps the line discipline from rewriting CR LF.
            ASSERT_EQ(openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr), 0);
            termios raw{};
            ASSERT_EQ(tcgetattr(writeEnd, &raw), 0);
            cfmakeraw(&raw);  // no newline translation on the way through
            ASSERT_EQ(tcsetattr(writeEnd, TCSANOW, &raw), 0);
        } else {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            readEnd = fds[0];
            writeEnd = fds[1];
        }
        {
            // The destructors at the end of this block restore NO_COLOR and stdout before reading,
            // and also when an ASSERT returns early.
            EnvOverride env("NO_COLOR", c.noColor);
            StdoutRedirect redirect(writeEnd);
            SetConsoleSink({}, false);  // back to stdout; colour decided anew
            ConsoleStart();
            // Waits up to 5000 ms for the queued start line to reach the descriptor before the
            // redirection ends.
            ASSERT_TRUE(ConsoleFlush(5000));
        }
        EXPECT_EQ(ReadExpected(readEnd, std::strlen(c.expected)), c.expected) << "terminal " << c.terminal;
        close(readEnd);
        close(writeEnd);
    }
}

TEST(ConsoleStdout, ClosedReaderDoesNotEndTheProcess) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the read end closed, each write to the pipe fails with EPIPE and raises SIGPIPE, whose
    // default action ends the process.
    close(fds[0]);
    {
        StdoutRedirect redirect(fds[1]);
        SetConsoleSink({}, false);
        ConsolePrint(ConsoleColour::Cyan, "01 02 \r\n", true);
        ConsoleHexDump("收到报文 <-- ", nullptr, 0, ConsoleColour::Green, true);
        EXPECT_TRUE(ConsoleFlush(5000));  // lost on the closed pipe, not kept
    }
    close(fds[1]);
    // Reaching here is the point; the signal must not linger either.
    sigset_t pending;
    sigemptyset(&pending);
    // sigpending reports a SIGPIPE that was raised while blocked and not yet delivered; none may
    // be left waiting.
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// Fixed-width 12-byte lines whose numbers let the checker spot gaps and reordering; 40000 of them
// make 480000 bytes.
std::string Line(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "LINE %05d\r\n", i);
    return text;
}

// Reads what is there until `done(text)` holds or ten seconds have passed.
template <typename Done>
void ReadUntil(int fd, std::string& text, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char chunk[4096];
    // Polls in 50 ms steps, keeping whatever it reads. It returns as soon as done holds, which
    // with an always-true done means at once.
    while (!done(text) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    }
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ConsoleStdout, UnreadPipeNeitherBlocksNorTearsLines) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    constexpr int kLines = 40000;  // 480 KB: far more than the pipe and the queue hold
    std::string text;
    {
        StdoutRedirect redirect(fds[1]);
        SetConsoleSink({}, false);
        // Printing runs on another thread, so the test can tell a print that blocks on the full
        // pipe from one that drops lines and returns.
        auto printing = std::async(std::launch::async, [] {
            for (int i = 0; i < kLines; ++i) ConsolePrint(ConsoleColour::Cyan, Line(i), true);
        });
        const bool returned = printing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Unblock a print that waits for the reader, so that the test ends.
        while (printing.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            ReadUntil(fds[0], text, [](const std::string&) { return true; });
            char chunk[4096];
            while (read(fds[0], chunk, sizeof chunk) == sizeof chunk) {
            }
        }
        ASSERT_TRUE(returned) << "console prints waited for a pipe that nobody reads";

        // Now read: what was kept comes out whole, then how much was dropped.
        ReadUntil(fds[0], text, [](const std::string& t) { return EndsWith(t, " 行）\r\n"); });
        EXPECT_TRUE(ConsoleFlush(5000));
        ConsolePrint(ConsoleColour::Cyan, "AFTER\r\n", true);
        ReadUntil(fds[0], text, [](const std::string& t) { return EndsWith(t, "AFTER\r\n"); });
        EXPECT_TRUE(ConsoleFlush(5000));
    }
    close(fds[0]);
    close(fds[1]);

    // Lines in order, whole; wherever some were dropped, a note says how
    // many, so the counts add up. The reader fell behind, so there is one.
    const std::string notePrefix = "（控制台输出受阻，丢弃 ";
    int next = 0;
    int notes = 0;
    std::size_t at = 0;
    // Walks the text line by line. A piece without CR LF is torn. A note moves the expected number
    // on by the count it gives. Any other line must be the next numbered one.
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "torn line at " << at;
        const std::string unit = text.substr(at, end + 2 - at);
        at = end + 2;
        if (unit == "AFTER\r\n") {
            EXPECT_EQ(at, text.size());
            break;
        }
        if (unit.compare(0, notePrefix.size(), notePrefix) == 0) {
            const int dropped = std::atoi(unit.c_str() + notePrefix.size());
            ASSERT_GT(dropped, 0);
            EXPECT_EQ(unit, notePrefix + std::to_string(dropped) + " 行）\r\n");
            next += dropped;
            ++notes;
            continue;
        }
        ASSERT_EQ(unit, Line(next)) << "after " << notes << " notes";
        ++next;
    }
    // Kept and dropped lines together must account for all 40000. At least one note must appear,
    // and the last note must come right before AFTER.
    EXPECT_EQ(next, kLines);
    EXPECT_GE(notes, 1);
    EXPECT_TRUE(EndsWith(text, " 行）\r\nAFTER\r\n"));
}

TEST(ConsoleStdout, ReaderThatKeepsUpGetsEveryLine) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string expected;
    std::string text;
    std::atomic<bool> done{false};
    std::atomic<std::size_t> received{0};  // `text` is the reader's until it is joined
    std::thread reader([&] {
        char chunk[4096];
        while (!done.load()) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n > 0) {
                text.append(chunk, static_cast<std::size_t>(n));
                // received is updated after each append so the main thread can watch progress
                // without touching text.
                received = text.size();
            }
        }
    });
    {
        StdoutRedirect redirect(fds[1]);
        SetConsoleSink({}, false);
        // Bursts well within what the queue holds, each let out before the next.
        for (int round = 0; round < 50; ++round) {
            for (int i = 0; i < 200; ++i) {
                const std::string line = Line(round * 200 + i);
                ConsolePrint(ConsoleColour::Green, line, false);
                expected += line;
            }
            // Flushing after each 200-line burst keeps the queue from filling, so nothing should
            // be dropped while the reader keeps up.
            ASSERT_TRUE(ConsoleFlush(5000)) << "round " << round;
        }
    }
    // The last bytes may still be in the pipe.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.load() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A short grace period lets any surplus bytes arrive, so extra output fails the size check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    reader.join();
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "lines lost, torn or reordered";
}

}  // namespace
}  // namespace msgtext
