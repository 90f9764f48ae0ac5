#pragma once

// The window's logic on an in-memory host, opened as the program opens it,
// every entry stamped with the same time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "FakeHost.h"
#include "app/OvelinDlg.h"
#include "msgtext/Console.h"

namespace apptest {

constexpr char kStamp[] = "2026/12/15 10:20:30 (045)";

class DialogFixture : public ::testing::Test {
protected:
    // With `keepConsole`, what the logic writes to the terminal collects in
    // `console`; otherwise it goes nowhere.
    explicit DialogFixture(bool keepTheConsole = false) : keepConsole(keepTheConsole) { }

    void SetUp() override {
        if (keepConsole) {
            msgtext::SetConsoleSink([this](std::string_view text) { console += text; }, false);
        } else {
            msgtext::SetConsoleSink([](std::string_view) {}, false);
        }
        dlg = MakeDialog();
        dlg->SetTimeStampSource([] { return std::string(kStamp); });
        dlg->OnInitDialog();
    }
    void TearDown() override {
        dlg.reset();
        msgtext::SetConsoleSink(nullptr, false);
    }
    // The logic with the program's own channels, unless a fixture gives it others.
    virtual std::unique_ptr<app::COvelinDlg> MakeDialog() { return std::make_unique<app::COvelinDlg>(host); }

    // The user picks a radio of a group and the window gets the click.
    void ChooseChannel(int radio) {
        for (int id : {app::ctl::ChannelSerial, app::ctl::ChannelUdp, app::ctl::ChannelTcp}) {
            host[id].checked = id == radio;
        }
        dlg->OnChannelClicked();
    }

    FakeHost host;
    std::unique_ptr<app::COvelinDlg> dlg;
    std::string console;

private:
    bool keepConsole;
};

}  // namespace apptest
