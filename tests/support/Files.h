#pragma once

// Reading back the files and output a test's program wrote; a FIFO for it
// to write to.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of `text` that end in '\n', without it; an unfinished last line
// is left out.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

inline std::vector<std::string> FileLines(const std::string& path) { return Lines(ReadFile(path)); }

// Makes a FIFO at `path` and opens its reading end, without blocking, so
// that a writer can open it without waiting. Returns the reader, or -1.
inline int MakeFifoWithReader(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) return -1;
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace testsupport
