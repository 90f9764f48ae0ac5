#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "comm/serial/SerialPort.h"
#include "msgtext/Console.h"
#include "support/QtApp.h"
#include "support/SerialPeers.h"

namespace serialtest {

// A pty pair, the GUI thread's event loop, and recorders for the driver's
// faults (as their texts) and the console.
class SerialFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::QtApp();
        msgtext::SetConsoleSink([this](std::string_view text) { console += text; }, false);
        ASSERT_TRUE(pair.Ready()) << "socat did not make a pty pair";
    }

    void TearDown() override { msgtext::SetConsoleSink(nullptr, false); }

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

    // A fault hook that records each fault's text in `faults`.
    Comm::CSerialPort::FaultHook RecordFaults() {
        return [this](const Comm::SerialFault& fault) { faults.push_back(Comm::SerialFaultText(fault)); };
    }

    PtyPair pair;
    std::vector<std::string> faults;
    std::string console;
};

}  // namespace serialtest
