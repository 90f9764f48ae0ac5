// The log file: a regular file holds every line once Append has returned; a
// pipe gets whole lines in order, with a count of what its reader had no
// room for; a reader that takes nothing, a reader that leaves and a file
// that reaches its size limit each fail the log without holding the caller
// or ending the program.

#include "platform/io/LogFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testsupport::MakeFifoWithReader;
using testsupport::ReadFile;
using testsupport::TempDir;

// Line `i`: numbered, of a length that wanders from a few bytes to far more
// than a pipe takes in one write.
std::string Line(int i) {
    const std::size_t length = i % 997 == 0 ? 150'000 : static_cast<std::size_t>(i * 7919 % 300);
    return std::to_string(i) + ' ' + std::string(length, static_cast<char>('a' + i % 26)) + '\n';
}

std::string DropNote(std::size_t dropped) { return "dropped " + std::to_string(dropped) + "\n"; }

// A burst, with no pause between lines: after each Append the file, read
// through a descriptor of its own, already holds the line.
TEST(LogFile, RegularFileHoldsEachLineOnceAppendHasReturned) {
    TempDir dir("ovelin-logfile");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/burst.log";
    platform::LogFile log;
    ASSERT_EQ(log.Open(path), 0);
    const int watcher = open(path.c_str(), O_RDONLY);
    ASSERT_GE(watcher, 0);
    std::string expected;
    int late = 0;
    for (int i = 0; i < 20'000; ++i) {
        const std::string line = Line(i);
        ASSERT_EQ(log.Append(line), 0) << "line " << i;
        expected += line;
        struct stat status { };
        ASSERT_EQ(fstat(watcher, &status), 0);
        if (static_cast<std::size_t>(status.st_size) != expected.size()) ++late;
    }
    close(watcher);
    EXPECT_EQ(late, 0) << "lines not yet in the file when Append returned";
    EXPECT_EQ(log.Close(), 0);
    EXPECT_TRUE(ReadFile(path) == expected) << "the file differs from the lines appended";
}

// A FIFO's reader gets whole lines in order; where it had no room, a note
// counts the lines dropped, so that every line appended is either read or
// counted. A reader that lags for the whole burst surely drops some.
TEST(LogFile, PipeReaderGetsWholeLinesInOrderAndACountOfTheDropped) {
    TempDir dir("ovelin-logfile");
    ASSERT_FALSE(dir.path.empty());
    constexpr int kLines = 5000;
    for (const bool lagging : {false, true}) {
        SCOPED_TRACE(lagging ? "reader lags during the burst" : "reader keeps up");
        const std::string path = dir.path + (lagging ? "/lagging" : "/keeping-up");
        const int reader = MakeFifoWithReader(path);
        ASSERT_GE(reader, 0);
        std::string received;
        std::atomic<bool> slow{lagging};
        std::atomic<bool> closed{false};
        std::thread drain([&] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(reader, buffer, sizeof buffer);
                if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
                if (n == 0 && closed) break;
                if (n <= 0 || slow) std::this_thread::sleep_for(slow ? 2ms : 200us);
            }
        });
        platform::LogFile log;
        ASSERT_EQ(log.Open(path, DropNote), 0);
        for (int i = 0; i < kLines; ++i) EXPECT_EQ(log.Append(Line(i)), 0) << "line " << i;
        slow = false;
        EXPECT_EQ(log.Close(), 0);
        closed = true;
        drain.join();
        close(reader);

        int next = 0;  // the line expected next
        int dropped = 0;
        for (const std::string& line : testsupport::Lines(received)) {
            if (line.rfind("dropped ", 0) == 0) {
                const int count = std::stoi(line.substr(8));
                ASSERT_GT(count, 0);
                next += count;
                dropped += count;
                continue;
            }
            ASSERT_EQ(line + '\n', Line(next)) << "after line " << next - 1;
            ++next;
        }
        EXPECT_EQ(received.back(), '\n');
        EXPECT_EQ(next, kLines) << "lines neither read nor counted as dropped";
        if (lagging) {
            EXPECT_GT(dropped, 0);
        }
    }
}

// A FIFO whose reader takes nothing: no Append waits for it, and once the
// reader has taken nothing for a while one Append returns the failure;
// closing does not report it again.
TEST(LogFile, ReaderThatTakesNothingFailsTheLogOnceWithoutHoldingTheCaller) {
    TempDir dir("ovelin-logfile");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/stalled";
    const int reader = MakeFifoWithReader(path);
    ASSERT_GE(reader, 0);
    platform::LogFile log;
    ASSERT_EQ(log.Open(path, DropNote), 0);
    const std::string line(1000, 'x');
    int failure = 0;
    Clock::duration longest{};
    const Clock::time_point start = Clock::now();
    while (failure == 0 && Clock::now() - start < 10s) {
        const Clock::time_point before = Clock::now();
        failure = log.Append(line);
        longest = std::max(longest, Clock::now() - before);
        std::this_thread::sleep_for(100us);
    }
    EXPECT_EQ(failure, EAGAIN);
    EXPECT_LT(longest, 300ms) << "an Append waited for the reader";
    EXPECT_EQ(log.Close(), 0) << "the failure was already returned";
    close(reader);
}

// The reader goes away: the next line fails with EPIPE, and the program
// lives on (SIGPIPE is not its end).
TEST(LogFile, ReaderThatLeavesFailsTheNextLine) {
    TempDir dir("ovelin-logfile");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/left";
    const int reader = MakeFifoWithReader(path);
    ASSERT_GE(reader, 0);
    platform::LogFile log;
    ASSERT_EQ(log.Open(path, DropNote), 0);
    EXPECT_EQ(log.Append("1 read\n"), 0);
    char buffer[16];
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 7);
    close(reader);
    EXPECT_EQ(log.Append("2 unread\n"), EPIPE);
    EXPECT_EQ(log.Close(), 0);
}

// Under a file size limit (ulimit -f), the line that would pass it fails
// with EFBIG, in its own Append; the program is not ended by SIGXFSZ. The
// lines come a few milliseconds apart, as a device's replies do.
TEST(LogFile, LineBeyondTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
    TempDir dir("ovelin-logfile");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/limited.log";
    constexpr int kLimit = 10'000;
    const std::string line(99, 'z');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{kLimit, kLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        platform::LogFile log;
        if (log.Open(path) != 0) _exit(11);
        for (int i = 0; i < 2 * kLimit / 100; ++i) {
            const int err = log.Append(line + '\n');
            if (err != 0) _exit(i == kLimit / 100 && err == EFBIG ? 0 : 12);
            std::this_thread::sleep_for(3ms);
        }
        _exit(13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: no log, 12: the wrong line or errno, 13: no failure";
    EXPECT_EQ(ReadFile(path).size(), static_cast<std::size_t>(kLimit));
}

}  // namespace
