#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The queue of log lines between a program and its log writer process: a
// ring of bytes in shared memory. The program appends whole lines and
// moves `head`; the writer writes what lies between `tail` and `head` to
// the file and then moves `tail`. A line in the ring is safe from a crash
// of the program: the writer still holds the memory and writes it out.
namespace platform::logring {

struct Header {
    alignas(64) std::atomic<std::uint64_t> head;  // bytes ever queued
    alignas(64) std::atomic<std::uint64_t> tail;  // bytes ever written to the file
    std::atomic<std::uint32_t> writerAsleep;      // the writer waits for a wake-up byte
    std::atomic<std::int32_t> failure;            // errno of the writer's failed write
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free,
              "the ring is shared between processes");

inline constexpr std::size_t kHeaderBytes = 4096;
inline constexpr std::size_t kDataBytes = std::size_t{1} << 20;  // a power of two
inline constexpr std::size_t kMappedBytes = kHeaderBytes + kDataBytes;

inline Header* HeaderOf(void* mapping) { return static_cast<Header*>(mapping); }
inline char* DataOf(void* mapping) { return static_cast<char*>(mapping) + kHeaderBytes; }

// Starts the writer process for `fileFd`, sharing the ring `ringFd` and
// reading wake-up bytes (and, at the end, the close) from `wakeFd`. The
// writer is this same program, started afresh. Returns its pid, or -1.
int SpawnWriter(int fileFd, int ringFd, int wakeFd);

}  // namespace platform::logring
