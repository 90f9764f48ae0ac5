// Prints the UDP request/reply round trip through Comm::CNetUDP against the
// same round trip over a bare blocking socket (median, p99, their ratios),
// and the rate at which Comm::CNetUDPWatch hands a flood of datagrams to a
// listener, with the kernel's drops counted apart.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/ICommListener.h"
#include "comm/NetUDP.h"
#include "comm/NetUDPWatch.h"
#include "msgtext/Console.h"
#include "support/Loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

using testsupport::Loopback;
using testsupport::LocalPortOf;

// recvfrom/sendto echo on its own thread until stopped.
class EchoThread {
public:
    EchoThread() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = Loopback(0);
        bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        port = LocalPortOf(fd);
        worker = std::thread([this] { Run(); });
    }
    ~EchoThread() {
        stop = true;
        worker.join();
        close(fd);
    }
    std::uint16_t port = 0;

private:
    void Run() {
        std::uint8_t buffer[65536];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= 0) sendto(fd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures Summarise(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    Figures f;
    f.median = us[us.size() / 2];
    f.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    return f;
}

double Micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

class ReplyWaiter : public Comm::ICommListener {
public:
    void OnReceive(Comm::IComm*, const std::uint8_t*, std::int32_t, std::string) override { replied = true; }
    void OnTimeout(Comm::IComm*) override { timedOut = true; }
    bool replied = false;
    bool timedOut = false;
};

class Counter : public Comm::ICommListener {
public:
    void OnReceive(Comm::IComm*, const std::uint8_t*, std::int32_t, std::string) override {
        const auto now = Clock::now();
        if (count == 0) first = now;
        last = now;
        ++count;
    }
    long count = 0;
    Clock::time_point first, last;
};

// Udp: ... RcvbufErrors from /proc/net/snmp (system-wide).
long UdpRcvbufErrors() {
    std::ifstream snmp("/proc/net/snmp");
    std::string header, values, line;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp: ", 0) != 0) continue;
        if (header.empty()) {
            header = line;
        } else {
            values = line;
            break;
        }
    }
    std::istringstream h(header), v(values);
    std::string name, value;
    while (h >> name && v >> value) {
        if (name == "RcvbufErrors") return std::stol(value);
    }
    return -1;
}

void RoundTrips(int blocks, int perBlock, const char* console) {
    EchoThread echo;
    const std::vector<std::uint8_t> payload(32, 0x11);

    const int bare = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any = Loopback(0);
    bind(bare, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    const sockaddr_in to = Loopback(echo.port);

    Comm::CNetUDP channel;
    channel.Open("127.0.0.1:" + std::to_string(echo.port));
    ReplyWaiter waiter;
    Comm::CommFrame frame;
    frame.wantReply = true;
    frame.data = payload.data();
    frame.length = static_cast<std::int32_t>(payload.size());
    frame.timeoutMs = 1000;
    frame.listener = &waiter;

    std::vector<double> bareUs, channelUs;
    long timeouts = 0;
    std::uint8_t buffer[8192];
    // Alternating blocks, so both see the same machine noise.
    for (int block = 0; block <= blocks; ++block) {
        const bool warmUp = block == 0;
        for (int i = 0; i < perBlock; ++i) {
            const auto t0 = Clock::now();
            sendto(bare, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            recvfrom(bare, buffer, sizeof buffer, 0, nullptr, nullptr);
            const auto t1 = Clock::now();
            if (!warmUp) bareUs.push_back(Micros(t0, t1));
        }
        for (int i = 0; i < perBlock; ++i) {
            waiter.replied = waiter.timedOut = false;
            const auto t0 = Clock::now();
            channel.Send(frame);
            while (!waiter.replied && !waiter.timedOut) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto t1 = Clock::now();
            if (waiter.timedOut) ++timeouts;
            if (!warmUp && waiter.replied) channelUs.push_back(Micros(t0, t1));
        }
    }
    close(bare);

    const Figures b = Summarise(bareUs);
    const Figures c = Summarise(channelUs);
    std::printf("UDP round trip, 32-byte datagrams, %zu each (after a warm-up block), time-outs %ld, console %s\n",
                channelUs.size(), timeouts, console);
    std::printf("  bare blocking socket: median %.1f us, p99 %.1f us\n", b.median, b.p99);
    std::printf("  CNetUDP channel:      median %.1f us, p99 %.1f us\n", c.median, c.p99);
    std::printf("median ratio channel/bare: %.2f (target <= 1.5)\n", c.median / b.median);
    std::printf("p99 ratio channel/bare: %.2f (target <= 2.0)\n", c.p99 / b.p99);
}

// Sends `datagrams` to `port` from a thread of its own while `pump` receives
// on this thread, until everything is sent and nothing has come for 300 ms.
// burst 0: the sender never pauses; otherwise it pauses 1 ms after each burst.
template <typename Pump>
void Flood(const char* receiver, std::uint16_t port, Counter& counter, Pump pump, long datagrams, long burst) {
    const long dropsBefore = UdpRcvbufErrors();
    std::atomic<bool> sent{false};
    Clock::time_point sendStart, sendEnd;
    std::thread sender([&] {
        sendStart = Clock::now();
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = Loopback(port);
        const std::vector<std::uint8_t> payload(64, 0x22);
        // Paused bursts are still far above the target rate, but the sender
        // does not spend a whole core fighting the receiver for the socket's
        // queue lock; the unpaused blast shows that contention too.
        for (long i = 0; i < datagrams; ++i) {
            sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            if (burst > 0 && i % burst == burst - 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(fd);
        sendEnd = Clock::now();
        sent = true;
    });
    auto quietSince = Clock::now();
    long seen = 0;
    while (!sent || Clock::now() - quietSince < std::chrono::milliseconds(300)) {
        pump();
        if (counter.count != seen) {
            seen = counter.count;
            quietSince = Clock::now();
        }
    }
    sender.join();
    const long dropsAfter = UdpRcvbufErrors();
    const double seconds = std::chrono::duration<double>(counter.last - counter.first).count();
    std::printf("%s, 64-byte datagrams, %s: sent %ld at %.0f/s, received %ld in %.3f s\n", receiver,
                burst > 0 ? ("bursts of " + std::to_string(burst) + " 1 ms apart").c_str() : "no pause", datagrams,
                datagrams / std::chrono::duration<double>(sendEnd - sendStart).count(), counter.count, seconds);
    std::printf("  delivery rate: %.0f datagrams/s\n", seconds > 0 ? counter.count / seconds : 0.0);
    std::printf("  kernel drops: %ld not delivered; receive-buffer overflows system-wide (/proc/net/snmp): %ld\n",
                datagrams - counter.count, dropsAfter - dropsBefore);
}

void WatchFlood(long datagrams, long burst) {
    Comm::CNetUDPWatch watch;
    Counter counter;
    watch.Open("0");
    if (!watch.AddListener(&counter)) {
        std::printf("flood: could not bind the watch port\n");
        return;
    }
    // The loop sleeps in poll like the program's own loop does (a loop that
    // spins without sleeping loses the scheduler's wake-up preference and
    // measures the scheduler instead); the timer makes it look at the clock.
    QTimer wake;
    wake.start(50);
    Flood(
        "CNetUDPWatch to a listener (target >= 20000/s)", watch.BoundPort(), counter,
        [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }, datagrams, burst);
}

// The same flood drained by a bare socket (poll, then recvfrom until empty):
// what the machine allows at all, for comparison.
void BareFlood(long datagrams, long burst) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in any = Loopback(0);
    bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    Counter counter;
    std::uint8_t buffer[8192];
    Flood(
        "bare socket", LocalPortOf(fd), counter,
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) return;
            while (recvfrom(fd, buffer, sizeof buffer, 0, nullptr, nullptr) >= 0)
                counter.OnReceive(nullptr, buffer, 0, {});
        },
        datagrams, burst);
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // "roundtrip", "flood" or "blast" runs one part alone (for profiling).
    const std::string only = argc > 1 ? argv[1] : "";
    if (only != "flood") {
        // Each reply's console line goes to standard output, as in the
        // program; then the same with the lines discarded, which leaves the
        // channel's own work (the round trip measured, the reply's CRC check).
        RoundTrips(10, 2000, "on standard output");
        msgtext::SetConsoleSink([](std::string_view) {}, false);
        RoundTrips(10, 2000, "discarded");
        msgtext::SetConsoleSink(nullptr, false);
    }
    if (only == "blast") {
        WatchFlood(200000, 0);
        return 0;
    }
    if (only != "roundtrip") {
        WatchFlood(500000, 256);
        WatchFlood(200000, 0);
        BareFlood(200000, 0);
    }
    return 0;
}
