/*
 * Test peers for serial lines. PtyPair runs socat to join two pseudo-terminals whose links sit in
 * a private directory, and Replug restarts it. RawPty opens a pseudo-terminal inside the process,
 * with no process between the two sides. FarEnd is the test's own end of a device; its Write and
 * Read loop until done or a deadline, and while they wait they keep the Qt event loop running so
 * the program under test can act. Child keeps a process running for its scope. Pattern makes the
 * bytes to send. Every spawn goes through one local helper that silences the peer's output.
 */
#include "support/SerialPeers.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/Processes.h"
#include "support/QtApp.h"

namespace serialtest {

namespace {

using Clock = std::chrono::steady_clock;

// Stdin and stdout always go to the null device, and stderr does too unless OVELIN_SERIAL_PEER_LOG
// is set (to any value), so a failing peer can be made to speak.
pid_t Spawn(const std::vector<std::string>& args) {
    pid_t pid = -1;
    testsupport::Spawn(
        pid, args,
        {.nullStdin = true, .nullStdout = true, .nullStderr = std::getenv("OVELIN_SERIAL_PEER_LOG") == nullptr});
    return pid;
}

// Setting pid to -1 after stopping makes Child::Started report false and marks the process as gone
// for later calls.
void Reap(pid_t& pid) {
    testsupport::StopProcess(pid);
    pid = -1;
}

}  // namespace

RawPty::RawPty() {
    char device[128] = {};
    // When openpty fails, both descriptors are -1 and name stays empty, so Ready() reports false.
    if (::openpty(&master, &slave, device, nullptr, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    name = device;
    // cfmakeraw passes bytes through unchanged: no echo, no line editing and no CR/NL translation.
    // O_NONBLOCK lets the test's reads on the master return at once when nothing is waiting.
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

RawPty::~RawPty() {
    for (const int fd : {master, slave}) {
        if (fd >= 0) ::close(fd);
    }
}

PtyPair::PtyPair() {
    // When mkdtemp fails, dir, a and b stay empty and socat is never started, so Ready() stays
    // false.
    char templ[] = "/tmp/ovelin-serial-XXXXXX";
    if (::mkdtemp(templ) == nullptr) return;
    dir = templ;
    a = dir + "/ttyA";
    b = dir + "/ttyB";
    Replug();
}

void PtyPair::Replug() {
    Kill();
    ready = false;
    // socat makes its links some time after it starts. Replug therefore polls every 5 ms for up to
    // 10 s, and sets ready only once both links exist. Killing first means the old links lead
    // nowhere until the new socat replaces them.
    pid = Spawn({"socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    if (pid <= 0) return;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        struct stat st { };
        if (::stat(a.c_str(), &st) == 0 && ::stat(b.c_str(), &st) == 0) {
            ready = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

PtyPair::~PtyPair() {
    Kill();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

void PtyPair::Kill() { Reap(pid); }

FarEnd::FarEnd(const std::string& device) {
    // O_NOCTTY keeps the opened terminal from becoming the test's controlling terminal.
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

FarEnd::~FarEnd() {
    if (fd >= 0) ::close(fd);
}

// Partial writes continue from `done`. EAGAIN, EINTR and a zero-byte write wait up to 10 ms for
// the line to become writable and pump Qt events; any other error returns false at once. The
// result is true only if every byte went out within 10 s.
bool FarEnd::Write(const Bytes& bytes) {
    std::size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (done < bytes.size() && Clock::now() < deadline) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            QCoreApplication::processEvents();
        }
    }
    return done == bytes.size();
}

// QtApp makes sure an application exists before processEvents is called. Each read asks only for
// what is still missing (with count 10 and 6 already read, the next read asks for 4), so the
// result never exceeds count. On timeout the result is short, and a timeoutMs of 0 or less returns
// it empty.
Bytes FarEnd::Read(std::size_t count, int timeoutMs) {
    testsupport::QtApp();
    Bytes got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t buffer[4096];
    while (got.size() < count && Clock::now() < deadline) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) {
            got.insert(got.end(), buffer, buffer + n);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 5);
        QCoreApplication::processEvents();
    }
    return got;
}

Child::Child(const std::vector<std::string>& argv) { pid = Spawn(argv); }

Child::~Child() { Reap(pid); }

// Example for seed 0: byte 1 is 7, and byte 256 is 1, because 256*7 wraps to 0 and i>>8 adds 1.
// Without the i>>8 term, every 256-byte block would be the same.
Bytes Pattern(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

}  // namespace serialtest
