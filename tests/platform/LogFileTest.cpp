// The log file: lines appended in a burst go through the writer process;
// they reach the file whole and in order, also when the program is killed
// right after queuing them, and a file that stops taking lines fails the log
// instead of holding the caller.

#include "platform/LogFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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

using testsupport::ReadFile;
using testsupport::TempDir;

// Makes a FIFO at `path` and opens its reading end, so that a writer can
// open it without waiting. Returns the reader, or -1.
int MakeFifoWithReader(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) return -1;
    return open(path.c_str(), O_RDONLY | O_NONBLOCK);
}

// Line `i`: numbered, of a length that wanders from a few bytes to far more
// than fits in one write's worth of a pipe, so that the queue wraps often.
std::string Line(int i) {
    const std::size_t length = i % 997 == 0 ? 150'000 : static_cast<std::size_t>(i * 7919 % 300);
    return std::to_string(i) + ' ' + std::string(length, static_cast<char>('a' + i % 26)) + '\n';
}

// Appends lines 0..count-1: in a burst, with a quiet spell every so often
// (the next line then goes straight to the file, after everything queued).
std::string AppendLines(platform::LogFile& log, int count, int quietEvery) {
    std::string expected;
    for (int i = 0; i < count; ++i) {
        if (quietEvery > 0 && i % quietEvery == quietEvery - 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string line = Line(i);
        EXPECT_EQ(log.Append(line), 0) << "line " << i;
        expected += line;
    }
    return expected;
}

TEST(LogFile, BurstReachesAFileOrAReaderWholeAndInOrder) {
    TempDir dir("ovelin-logfile");
    ASSERT_FALSE(dir.path.empty());
    constexpr int kLines = 20'000;

    {
        SCOPED_TRACE("regular file");
        const std::string path = dir.path + "/burst.log";
        platform::LogFile log;
        ASSERT_EQ(log.Open(path), 0);
        const std::string expected = AppendLines(log, kLines, 2000);
        EXPECT_EQ(log.Close(), 0);
        EXPECT_TRUE(ReadFile(path) == expected) << "the file differs from the lines appended";
    }
    {
        // A pipe takes a line in pieces when its reader lags; the rest waits
        // in the queue, ahead of the lines after it.
        SCOPED_TRACE("FIFO with a reader that keeps up");
        const std::string path = dir.path + "/fifo";
        const int reader = MakeFifoWithReader(path);
        ASSERT_GE(reader, 0);
        std::string received;
        std::atomic<bool> done{false};
        std::thread drain([&] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(reader, buffer, sizeof buffer);
                if (n > 0) {
                    received.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 && done) {
                    break;
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        });
        platform::LogFile log;
        ASSERT_EQ(log.Open(path), 0);
        const std::string expected = AppendLines(log, kLines / 4, 1000);
        EXPECT_EQ(log.Close(), 0);
        done = true;
        drain.join();
        close(reader);
        EXPECT_TRUE(received == expected) << "received " << received.size() << " of " << expected.size() << " bytes";
    }
}

// The program is killed with lines still queued: the writer, which shares
// the queue, writes every one of them and then leaves. The log is a FIFO
// that is read only after the kill, so the lines are surely still queued
// when it comes.
TEST(LogFile, LinesQueuedBeforeTheProgramIsKilledAreWritten) {
    TempDir dir("ovelin-logfile");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/killed";
    const int reader = MakeFifoWithReader(path);
    ASSERT_GE(reader, 0);
    // About 500 KB: more than the pipe holds, less than the queue.
    constexpr int kLines = 5000;
    const auto line = [](int i) { return std::to_string(i) + ' ' + std::string(i % 200, 'k') + '\n'; };
    std::string expected;
    for (int i = 0; i < kLines; ++i) expected += line(i);

    // The writer outlives the killed program; as its subreaper this test
    // sees it leave.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        platform::LogFile log;
        if (log.Open(path) != 0) _exit(3);
        for (int i = 0; i < kLines; ++i) {
            if (log.Append(line(i)) != 0) _exit(4);
            // By now the writer has started and filled the pipe.
            if (i == kLines / 2) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    // Everything the writer writes, until it closes its end.
    std::string received;
    char buffer[65536];
    for (int idle = 0; idle < 10'000;) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n == 0) break;
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++idle;
        }
    }
    close(reader);
    EXPECT_TRUE(received == expected) << "received " << received.size() << " of " << expected.size() << " bytes";

    // The writer is the only other child left to reap here.
    int writerStatus = -1;
    pid_t writer = 0;
    for (int waited = 0; waited < 10'000 && writer == 0; waited += 10) {
        writer = waitpid(-1, &writerStatus, WNOHANG);
        if (writer == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_GT(writer, 0) << "the writer did not leave";
    EXPECT_TRUE(WIFEXITED(writerStatus) && WEXITSTATUS(writerStatus) == 0) << "status " << writerStatus;
}

// A FIFO whose reader takes nothing: the burst fills the pipe, then the
// queue, and then appending fails; closing does not wait for the reader.
TEST(LogFile, ReaderThatTakesNothingFailsTheLogInsteadOfHoldingTheCaller) {
    TempDir dir("ovelin-logfile");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/stalled";
    const int reader = MakeFifoWithReader(path);
    ASSERT_GE(reader, 0);
    platform::LogFile log;
    ASSERT_EQ(log.Open(path), 0);
    const std::string line(1000, 'x');
    int failure = 0;
    int appended = 0;
    // The pipe and the queue together hold a few thousand such lines.
    while (failure == 0 && appended < 100'000) {
        failure = log.Append(line);
        if (failure == 0) ++appended;
    }
    EXPECT_EQ(failure, EAGAIN) << "after " << appended << " lines";
    EXPECT_NE(log.Close(), 0);
    close(reader);
}

}  // namespace
