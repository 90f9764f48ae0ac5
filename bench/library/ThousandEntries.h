/*
 * Builds the benchmarks' 1000-entry library from a fixed-seed generator, so every call and every
 * run yields the same names, messages and options.
 */
#pragma once

// The benchmarks' library of 1000 entries: 10 groups of 100, hex and text
// messages of 4 to 64 bytes, a third with a checksum, some with keys and
// notes. The same every run.
#include <cstdio>
#include <random>
#include <string>

#include "library/Library.h"

inline library::Library Thousand() {
    std::mt19937 random(7);
    const char* words[] = {"read", "write", "holding", "input", "coil", "register", "status", "reset", "poll", "温度"};
    const char* checksums[] = {"CRC-16/MODBUS", "CRC-32", "LRC", "XOR-8"};
    library::Library lib;
    for (int g = 0; g < 10; ++g) {
        lib.AddGroup("Device " + std::to_string(g));
        for (int e = 0; e < 100; ++e) {
            library::Entry entry;
            entry.name = std::string(words[random() % 10]) + " " + words[random() % 10] + " " + std::to_string(e);
            // Each message has 4 to 64 bytes: a draw of 60 gives 4 + 60 = 64.
            const std::size_t length = 4 + random() % 61;
            // Every fifth entry (e = 4, 9, ...) is capital-letter text; the rest are hex.
            if (e % 5 == 4) {
                entry.mode = library::TextMode::Asc;
                for (std::size_t i = 0; i < length; ++i) entry.text += static_cast<char>('A' + random() % 26);
            } else {
                for (std::size_t i = 0; i < length; ++i) {
                    char pair[4];
                    std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned>(random() % 256));
                    entry.text += pair;
                }
                // Drops the space after the last "XX " pair.
                entry.text.pop_back();
            }
            // Entries 0, 3, ..., 99 carry a checksum: 34 of each group's 100.
            if (e % 3 == 0) entry.checksum = checksums[random() % 4];
            if (e % 10 == 0) entry.note = "unit " + std::to_string(e);
            // Only group 0's first 12 entries get keys, numbered 1 to 12.
            if (g == 0 && e < 12) entry.key = e + 1;
            lib.Add(static_cast<std::size_t>(g), entry);
        }
    }
    return lib;
}
