#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "SerialPeers.h"
#include "msgtext/Console.h"
#include "platform/gui/MainWindow.h"
#include "platform/gui/MessageBox.h"
#include "support/QtApp.h"

namespace serialtest {

struct Box {
    std::string text;
    std::string caption;
    platform::BoxIcon icon;
};

// A pty pair, the window thread's event loop, and recorders for the error
// boxes and the console.
class SerialFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::QtApp();
        platform::SetMainWindowExists(true);
        platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string& caption, platform::BoxIcon icon) {
                boxes.push_back({text, caption, icon});
            });
        msgtext::SetConsoleSink([this](std::string_view text) { console += text; }, false);
        ASSERT_TRUE(pair.Ready()) << "socat did not make a pty pair";
    }

    void TearDown() override {
        platform::SetMessageBoxPresenter(nullptr);
        msgtext::SetConsoleSink(nullptr, false);
    }

    // The pseudo-terminal that a link names.
    static std::string Target(const std::string& link) {
        std::error_code ec;
        return std::filesystem::canonical(link, ec).string();
    }

    // Whether this process still has a descriptor on `device`.
    static bool ProcessHolds(const std::string& device) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code readEc;
            if (std::filesystem::read_symlink(entry.path(), readEc).string() == device) return true;
        }
        return false;
    }

    // Threads of this process with the given name.
    static std::size_t ThreadsNamed(const std::string& name) {
        std::size_t count = 0;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (std::getline(comm, line) && line == name) ++count;
        }
        return count;
    }

    PtyPair pair;
    std::vector<Box> boxes;
    std::string console;
};

}  // namespace serialtest
