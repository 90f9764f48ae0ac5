#pragma once

// A directory of the test's own for the files it writes; removed with them.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

struct TempDir {
    // `prefix` names the directory, so that one left behind tells whose it was.
    explicit TempDir(std::string_view prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempDir() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path;  // empty when the directory could not be made
};

// Writes `text` as the file `name` in `dir`; returns its path.
inline std::string WriteFileIn(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.path + "/" + name;
    std::ofstream(path) << text;
    return path;
}

}  // namespace testsupport
