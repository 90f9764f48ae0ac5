// Serial channel figures over a socat pty pair (socat must be on PATH):
//   stream  - 1 MiB written by the far end as fast as the line takes it,
//             delivered through CNetSerial: bytes/s, bytes lost, largest chunk
//   delay   - from the far end's last byte of a burst to its delivery
//   open    - a Start that opens the port again: the device's checks, the
//             look for other processes that hold it, the settings, the worker
//   idle    - the worker's wake-ups per second while nothing arrives, and
//             those of the port list's device watch (kernel tty events and
//             the /dev and by-id directories) running beside it
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/serial/NetSerial.h"
#include "msgtext/Console.h"
#include "platform/serial/DeviceWatch.h"
#include "platform/serial/SerialDevices.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint8_t PatternByte(std::size_t i) { return static_cast<std::uint8_t>(i * 31 + (i >> 9)); }

class Sink : public Comm::ICommListener {
public:
    void OnReceive(Comm::IComm*, const std::uint8_t* data, std::int32_t length, std::string) override {
        for (std::int32_t i = 0; i < length; ++i) {
            if (data[i] != PatternByte(received + static_cast<std::size_t>(i))) ++mismatched;
        }
        received += static_cast<std::size_t>(length);
        largest = std::max(largest, static_cast<std::size_t>(length));
        ++chunks;
        last = Clock::now();
        if (onChunk) onChunk();
    }
    std::function<void()> onChunk;
    std::function<void()> onDone;
    std::size_t received = 0;
    std::size_t mismatched = 0;
    std::size_t largest = 0;
    std::size_t chunks = 0;
    Clock::time_point last{};
};

// Runs the event loop, blocking as the program's own loop does, until
// `quit` is called or `ms` have passed.
void RunLoop(int ms, std::function<void()>* quit = nullptr) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (quit) *quit = [&loop] { loop.quit(); };
    loop.exec();
    if (quit) *quit = nullptr;
}

int OpenRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    msgtext::SetConsoleSink([](std::string_view) {}, false);  // formatted, not printed

    char dirTemplate[] = "/tmp/ovelin-serial-bench-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) return 1;
    const std::string dir = dirTemplate;
    const std::string a = dir + "/ttyA";
    const std::string b = dir + "/ttyB";
    std::string left = "pty,raw,echo=0,link=" + a;
    std::string right = "pty,raw,echo=0,link=" + b;
    char socatName[] = "socat";
    char* socatArgv[] = {socatName, left.data(), right.data(), nullptr};
    pid_t socat = -1;
    if (::posix_spawnp(&socat, "socat", nullptr, nullptr, socatArgv, environ) != 0) {
        std::fprintf(stderr, "cannot start socat\n");
        return 1;
    }
    for (int i = 0; i < 1000 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    int status = 1;
    {
        Comm::CNetSerial channel;
        Sink sink;
        const int far = OpenRaw(b);
        if (far < 0 || !channel.Open(a + ":256000:N:8:1") || !channel.Start()) {
            std::fprintf(stderr, "cannot open the pty pair\n");
        } else {
            channel.AddListener(&sink);
            // Let the worker start before the clock runs.
            RunLoop(200);

            // Stream, three rounds: the machine is shared, so one slow round
            // says little on its own.
            constexpr std::size_t kStream = 1u << 20;
            std::vector<std::uint8_t> stream(kStream);
            for (int round = 1; round <= 3; ++round) {
                for (std::size_t i = 0; i < kStream; ++i) stream[i] = PatternByte(sink.received + i);
                const std::size_t start = sink.received;
                const std::size_t wrongBefore = sink.mismatched;
                const std::size_t chunksBefore = sink.chunks;
                sink.largest = 0;
                const Clock::time_point begin = Clock::now();
                std::thread writer([&] { WriteAll(far, stream.data(), stream.size()); });
                sink.onChunk = [&] {
                    if (sink.received - start >= kStream && sink.onDone) sink.onDone();
                };
                RunLoop(30000, &sink.onDone);
                writer.join();
                const std::size_t got = sink.received - start;
                const double seconds = std::chrono::duration<double>(sink.last - begin).count();
                std::printf("stream round %d: %zu bytes in %.3f s = %.2f MB/s, %zu chunks, largest chunk %zu bytes, "
                            "%zu bytes lost, %zu bytes wrong\n",
                            round, got, seconds, seconds > 0 ? got / seconds / 1e6 : 0.0, sink.chunks - chunksBefore,
                            sink.largest, kStream - std::min(kStream, got), sink.mismatched - wrongBefore);
                RunLoop(200);
            }

            // Delay from the last byte of a burst to its delivery.
            RunLoop(300);
            std::vector<double> delays;
            const std::vector<std::uint8_t> burst(100, 0x77);
            sink.onChunk = [&] {
                if (sink.onDone) sink.onDone();
            };
            for (int i = 0; i < 20; ++i) {
                const std::size_t chunksBefore = sink.chunks;
                WriteAll(far, burst.data(), burst.size());
                const Clock::time_point written = Clock::now();
                RunLoop(2000, &sink.onDone);
                if (sink.chunks != chunksBefore) {
                    delays.push_back(std::chrono::duration<double, std::milli>(sink.last - written).count());
                }
                RunLoop(120);
            }
            sink.onChunk = nullptr;
            std::sort(delays.begin(), delays.end());
            if (!delays.empty()) {
                std::printf("delay after last byte: %zu bursts, min %.2f ms, median %.2f ms, max %.2f ms\n",
                            delays.size(), delays.front(), delays[delays.size() / 2], delays.back());
            }

            // Opening the port again, as every "发送" does; the look for other
            // holders reads every process's descriptors.
            std::vector<double> opens;
            for (int i = 0; i < 30; ++i) {
                const Clock::time_point begin = Clock::now();
                if (!channel.Start()) break;
                opens.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                RunLoop(20);
            }
            std::sort(opens.begin(), opens.end());
            std::size_t processes = 0;
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                const std::string name = entry.path().filename().string();
                processes +=
                    !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
            }
            if (!opens.empty()) {
                std::printf("open: %zu Starts with %zu processes running, min %.2f ms, median %.2f ms, max %.2f ms\n",
                            opens.size(), processes, opens.front(), opens[opens.size() / 2], opens.back());
            }

            // Idle wake-ups, with the window's port watch running as it does
            // in the program.
            const platform::SerialPortRoots roots;
            platform::DeviceWatch watch({roots.byIdDir, roots.devDir, roots.sysClassTty}, [] {});
            RunLoop(200);
            const std::uint64_t before = channel.Driver().WorkerPasses();
            const std::uint64_t watchBefore = watch.Wakeups();
            RunLoop(3000);
            const std::uint64_t after = channel.Driver().WorkerPasses();
            const std::uint64_t watchAfter = watch.Wakeups();
            std::printf("idle: %.2f worker wake-ups per second over 3 s\n", (after - before) / 3.0);
            std::printf("idle: %.2f device-watch wake-ups per second over 3 s (kernel events %s)\n",
                        (watchAfter - watchBefore) / 3.0, watch.KernelEvents() ? "on" : "refused");
            status = 0;
        }
        if (far >= 0) ::close(far);
        channel.Stop();
    }
    ::kill(socat, SIGTERM);
    ::waitpid(socat, nullptr, 0);
    std::filesystem::remove_all(dir);
    return status;
}
