#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace serialtest {

using Bytes = std::vector<std::uint8_t>;

// A pair of connected pseudo-terminals made by socat: what is written to one
// end's device is read from the other's. Its links `a` and `b` live in a
// private directory. Killing socat hangs up both ends.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ready() const { return ready; }
    void Kill();
    // Unplugged and plugged in again: socat ends and starts anew with the
    // same links, which then lead to new pseudo-terminals.
    void Replug();

    std::string dir;
    std::string a;
    std::string b;

private:
    pid_t pid = -1;
    bool ready = false;
};

// A pseudo-terminal without socat: its device `name` for the program, its
// master side raw and non-blocking for the test to read and write. Nothing
// moves the bytes in between: what the program writes waits in the master
// until the test reads it. The slave side is held open so that the line
// does not hang up between opens.
class RawPty {
public:
    RawPty();
    ~RawPty();
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;

    bool Ready() const { return master >= 0; }

    int master = -1;
    int slave = -1;
    std::string name;
};

// The far end of a line: a raw, non-blocking descriptor on a device.
class FarEnd {
public:
    explicit FarEnd(const std::string& device);
    ~FarEnd();
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    bool Ok() const { return fd >= 0; }
    bool Write(const Bytes& bytes);
    // Reads until `count` bytes are in or `timeoutMs` passes, keeping the
    // test's event loop running meanwhile (the line's hand-overs need it).
    Bytes Read(std::size_t count, int timeoutMs);

    int fd = -1;
};

// A child process run for the length of a test (the Modbus slave).
class Child {
public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

Bytes Pattern(std::size_t count, std::uint8_t seed);

}  // namespace serialtest
