// Prints how many requests per second `ovelin-cli respond` answers over TCP
// and over UDP with 1, 10 and 100 rules, the answering rule the last, so
// that every request is tried against every rule before it. One client
// asks in lockstep (a request, its reply, the next) for two seconds: the
// figure is the round trip through the whole program, matcher included.
//
// Then the same work beside pymodbus' own server (Debian's python3-pymodbus,
// scripts/modbus-tcp-slave.py and modbus-slave.py): a Modbus TCP read of holding register 0 by the
// same client, and the Modbus RTU read over a socat pty pair.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Processes.h"

namespace {

using Clock = std::chrono::steady_clock;

// N rules of Modbus TCP reads; only the last one's register is asked for.
std::string RulesFile(int rules) {
    const std::string path = "/tmp/ovelin-bench-respond-" + std::to_string(::getpid()) + ".toml";
    std::ofstream file(path);
    file << "format = \"ovelin-rules\"\nversion = 1\n[framing.tcp]\nend = \"mbap\"\n";
    for (int i = rules - 1; i >= 0; --i) {
        char match[96];
        std::snprintf(match, sizeof match, "{tid:2} 00 00 00 06 01 03 %02X %02X 00 01", i >> 8, i & 0xFF);
        file << "[[rule]]\nmatch = \"" << match << "\"\nreply = \"{tid} 00 00 00 05 01 03 02 12 34\"\n";
    }
    return path;
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::uint16_t FreePort(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool ReadFully(int fd, std::uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return false;
        const ssize_t n = ::recv(fd, buffer + got, count - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The lockstep client against the responder `pid` on `port`: answers per
// second over two seconds; negative when it did not answer.
double Lockstep(bool tcp, std::uint16_t port) {
    const int fd = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    sockaddr_in to = Loopback(port);
    bool connected = false;
    for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::uint8_t request[12] = {0, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    std::uint8_t reply[11];
    // The UDP port is bound once the process is up: ask until it answers.
    bool ready = connected;
    for (int attempt = 0; attempt < 100 && ready && !tcp; ++attempt) {
        ::send(fd, request, sizeof request, 0);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::recv(fd, reply, sizeof reply, 0) == sizeof reply) break;
    }
    // Answers to the tries that came late are no answers to what follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    while (!tcp && ::recv(fd, reply, sizeof reply, MSG_DONTWAIT) >= 0) {
    }
    std::uint64_t answers = 0;
    const Clock::time_point start = Clock::now();
    while (ready && Clock::now() - start < std::chrono::seconds(2)) {
        // Transaction ids from 0x8000 on: none of the warm-up's.
        request[0] = static_cast<std::uint8_t>(0x80 | ((answers >> 8) & 0x7F));
        request[1] = static_cast<std::uint8_t>(answers);
        if (::send(fd, request, sizeof request, 0) != sizeof request || !ReadFully(fd, reply, sizeof reply) ||
            reply[0] != request[0] || reply[1] != request[1]) {
            ready = false;
            break;
        }
        ++answers;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return ready ? answers / seconds : -1;
}

double Measure(bool tcp, int rules) {
    const std::string path = RulesFile(rules);
    const std::uint16_t port = FreePort(tcp ? SOCK_STREAM : SOCK_DGRAM);
    pid_t pid = -1;
    testsupport::Spawn(
        pid, {OVELIN_CLI_PATH, "respond", "--rules", path, tcp ? "--tcp-listen" : "--udp", std::to_string(port)},
        {.nullStdout = true});
    const double rate = Lockstep(tcp, port);
    testsupport::StopProcess(pid);
    std::remove(path.c_str());
    return rate;
}

// pymodbus' Modbus TCP server: the same registers, the same client.
double MeasurePymodbusTcp() {
    const std::uint16_t port = FreePort(SOCK_STREAM);
    pid_t pid = -1;
    testsupport::Spawn(pid,
                       {"/usr/bin/python3", OVELIN_SOURCE_DIR "/scripts/modbus-tcp-slave.py", std::to_string(port)},
                       {.nullStdout = true, .nullStderr = true});
    const double rate = Lockstep(true, port);
    testsupport::StopProcess(pid);
    return rate;
}

// A Modbus RTU slave on the far end of a socat pty pair, a master in lockstep
// on the near end reading holding register 0 for two seconds.
double MeasureRtu(bool ovelin) {
    const std::string dir = "/tmp/ovelin-bench-rtu-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    const std::string near = dir + "/ttyA";
    const std::string far = dir + "/ttyB";
    pid_t socat = -1;
    testsupport::Spawn(socat, {"socat", "pty,raw,echo=0,link=" + near, "pty,raw,echo=0,link=" + far},
                       {.nullStdout = true, .nullStderr = true});
    for (int i = 0; i < 200 && (::access(near.c_str(), F_OK) != 0 || ::access(far.c_str(), F_OK) != 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string rules = dir + "/rtu.toml";
    std::ofstream(rules) << "format = \"ovelin-rules\"\nversion = 1\nchecksum = \"CRC-16/MODBUS\"\n"
                            "[framing.serial]\nend = \"modbus-rtu\"\n"
                            "[[rule]]\nmatch = \"01 03 00 00 00 01\"\nreply = \"01 03 02 12 34\"\n";
    pid_t slave = -1;
    if (ovelin) {
        testsupport::Spawn(slave, {OVELIN_CLI_PATH, "respond", "--rules", rules, "--serial", far},
                           {.nullStdout = true});
    } else {
        testsupport::Spawn(slave, {"/usr/bin/python3", OVELIN_SOURCE_DIR "/scripts/modbus-slave.py", far},
                           {.nullStdout = true, .nullStderr = true});
    }
    const int fd = ::open(near.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const std::uint8_t request[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    const std::uint8_t expected[7] = {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};
    std::uint8_t reply[7];
    const auto ask = [&](int waitMs) {
        if (::write(fd, request, sizeof request) != sizeof request) return false;
        std::size_t got = 0;
        while (got < sizeof reply) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) return false;
            const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return std::equal(reply, reply + sizeof reply, expected);
    };
    // Both take a moment to start: ask until one answers, then let late answers drain.
    bool ready = false;
    for (int attempt = 0; attempt < 50 && fd >= 0 && !ready; ++attempt) ready = ask(200);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::tcflush(fd, TCIFLUSH);
    std::uint64_t answers = 0;
    const Clock::time_point start = Clock::now();
    while (ready && Clock::now() - start < std::chrono::seconds(2)) {
        if (!ask(2000)) {
            ready = false;
            break;
        }
        ++answers;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (fd >= 0) ::close(fd);
    testsupport::StopProcess(slave);
    testsupport::StopProcess(socat);
    std::remove(rules.c_str());
    ::rmdir(dir.c_str());
    return ready ? answers / seconds : -1;
}

}  // namespace

int main() {
    std::printf("ovelin-cli respond, one client in lockstep, the answering rule the last\n");
    std::printf("%-6s %8s %16s\n", "", "rules", "answers/s");
    for (const bool tcp : {true, false}) {
        for (const int rules : {1, 10, 100}) {
            const double rate = Measure(tcp, rules);
            std::printf("%-6s %8d %16.0f\n", tcp ? "TCP" : "UDP", rules, rate);
        }
    }
    std::printf("\nThe same work beside pymodbus' own servers, scripts/modbus-*slave.py (answers/s; -1: no answer)\n");
    std::printf("%-36s %16s %16s\n", "", "ovelin-cli", "pymodbus");
    const double ovelinTcp = Measure(true, 1);
    const double pymodbusTcp = MeasurePymodbusTcp();
    std::printf("%-36s %16.0f %16.0f\n", "Modbus TCP, read holding register 0", ovelinTcp, pymodbusTcp);
    const double ovelinRtu = MeasureRtu(true);
    const double pymodbusRtu = MeasureRtu(false);
    std::printf("%-36s %16.0f %16.0f\n", "Modbus RTU on a pty, same read", ovelinRtu, pymodbusRtu);
    return 0;
}
