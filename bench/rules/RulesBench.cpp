// The responder's matcher alone: a Modbus RTU read answered by a table of 1,
// 10 and 100 rules, the answering rule last (every rule before it checks
// the CRC and tries its pattern). Prints the median and the best rate of
// batches of frames, so the I/O around the matcher can be judged against it.
//
//   bench_rules [frames per batch]   (default 20000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "msgtext/Checksum.h"
#include "sequence/Rules.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Hex(unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0x0F], kDigits[value & 0x0F]};
}

// `count` rules reading holding registers at 0x00NN; the frame asks for the last.
sequence::RuleSet Rules(unsigned count) {
    std::string text = "format = \"ovelin-rules\"\nversion = 1\nchecksum = \"CRC-16/MODBUS\"\n";
    for (unsigned i = 0; i < count; ++i) {
        text +=
            "[[rule]]\nmatch = \"01 03 00 " + Hex(i) + " {count:2}\"\nreply = \"01 03 {count*2:1} {12 34 x count}\"\n";
    }
    sequence::ParsedRules parsed = sequence::ParseRules(text);
    if (!parsed.errors.empty()) {
        std::fprintf(stderr, "%s\n",
                     sequence::ErrorText(parsed.errors[0], "bench", sequence::Language::English).c_str());
        std::exit(1);
    }
    return std::move(parsed.rules);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    std::printf("matcher answers per second, a read of 2 registers answered by the last rule, %d frames a batch\n",
                frames);
    for (const unsigned count : {1U, 10U, 100U}) {
        const sequence::RuleSet rules = Rules(count);
        std::vector<std::uint8_t> frame{0x01, 0x03, 0x00, static_cast<std::uint8_t>(count - 1), 0x00, 0x02};
        msgtext::AppendChecksum(frame, msgtext::ModbusCrc());
        sequence::ResponderState state(rules.rules.size());
        std::size_t replyBytes = 0;
        std::vector<double> rates;
        for (int batch = 0; batch < 11; ++batch) {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < frames; ++i) replyBytes += sequence::AnswerFrame(rules, state, frame).reply.size();
            rates.push_back(frames / std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::sort(rates.begin(), rates.end());
        std::printf("  %3u rules: median %10.0f answers/s  best %10.0f answers/s  (%zu reply bytes)\n", count,
                    rates[rates.size() / 2], rates.back(), replyBytes);
    }
    return 0;
}
