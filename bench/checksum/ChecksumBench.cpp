// Every checksum of the catalogue over a 64000-byte message (the largest the
// window sends), and the codec's own CRC-16/MODBUS beside it: the median and
// the shortest time of one message, and the rate that median gives.
//
//   bench_checksum [runs per checksum]   (default 500)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double medianUs;
    double shortestUs;
};

volatile std::uint32_t sink;  // keeps the results, so no run is left out

Timing Time(int runs, const std::function<std::uint32_t()>& compute) {
    for (int i = 0; i < 20; ++i) sink = compute();  // warm caches and the CPU clock
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        sink = compute();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us.front()};
}

void Print(const char* name, const Timing& t, std::size_t bytes) {
    std::printf("  %-24s median %7.1f us  shortest %7.1f us  %8.0f MB/s\n", name, t.medianUs, t.shortestUs,
                static_cast<double>(bytes) / t.medianUs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    std::vector<std::uint8_t> message(msgtext::kSendBufferSize);
    std::mt19937 random(1);
    for (std::uint8_t& b : message) b = static_cast<std::uint8_t>(random());

    std::printf("checksum of a %zu-byte message, %d runs each (MB/s = 10^6 bytes/s at the median)\n", message.size(),
                runs);
    for (const msgtext::Checksum& c : msgtext::ChecksumCatalogue()) {
        Print(c.Name().c_str(), Time(runs, [&] { return c.Compute(message.data(), message.size()); }), message.size());
    }
    Print("codec's Crc16Modbus", Time(runs, [&] { return msgtext::Crc16Modbus(message.data(), message.size()); }),
          message.size());

    const msgtext::Checksum& crc32 = *msgtext::FindChecksum("CRC-32");
    const Timing t = Time(runs, [&] { return crc32.Compute(message.data(), message.size()); });
    std::printf("CRC-32 of %zu bytes: %.1f us at the median (%.3f ms)\n", message.size(), t.medianUs,
                t.medianUs / 1000.0);
    return 0;
}
