#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/DialogHost.h"

namespace apptest {

// An in-memory dialog: each control is a record the tests can set and read
// the way a user and a screen would.
class FakeHost : public app::IDialogHost {
public:
    struct Control {
        bool visible = true;
        bool enabled = true;
        bool checked = false;
        std::string text;
        std::vector<std::string> items;
        std::vector<std::string> labels;  // set by ComboSetItems
        std::uint32_t ip = 0;
    };
    struct Box {
        std::string text;
        std::string caption;
        app::BoxIcon icon;
        int focusBefore;
    };

    FakeHost();

    Control& operator[](int id) { return controls[id]; }
    const Control& at(int id) const { return controls.at(id); }

    void ShowControl(int id, bool show) override;
    void EnableControl(int id, bool enable) override { controls[id].enabled = enable; }
    void SetControlText(int id, const std::string& text) override;
    std::string GetControlText(int id) const override { return at(id).text; }
    void PrependControlText(int id, const std::string& front, std::size_t limit,
                            app::EntryMark mark = app::EntryMark::None) override;
    void SetChecked(int id, bool checked) override { controls[id].checked = checked; }
    bool IsChecked(int id) const override { return at(id).checked; }
    void ComboAppend(int id, const std::string& item) override;
    void ComboSelect(int id, int index) override;
    void ComboSetItems(int id, const std::vector<app::ComboItem>& items) override;
    void SetIpAddress(int id, std::uint32_t address) override { controls[id].ip = address; }
    std::uint32_t GetIpAddress(int id) const override { return at(id).ip; }
    void StartTimer1(std::uint32_t periodMs) override;
    void StopTimer1() override;
    void MessageBox(const std::string& text, const std::string& caption, app::BoxIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void FocusControl(int id) override;
    void SetTitle(const std::string& text) override;
    void AppendMenuItem(unsigned command, const std::string& text) override;
    void SetMenuItemChecked(unsigned command, bool checked) override { menuChecked[command] = checked; }
    std::string AskLogFilePath() override { return logFileAnswer; }
    void SetAppIcon() override;
    void RunAboutBox() override;
    void EndDialog(int result) override;

    // Index of the first log line that starts with `prefix`, or -1.
    int FirstLogged(const std::string& prefix) const;

    std::map<int, Control> controls;
    std::vector<Box> boxes;
    std::vector<std::string> questions;
    bool answer = false;           // what the user answers to every question
    std::vector<std::string> log;  // the calls, in order, as "Name id [arg]"
    // Runs inside the next message box, as the box's own event loop would
    // run a report that arrives meanwhile.
    std::function<void()> whileBoxOpen;
    int focus = 0;
    std::string title;
    std::vector<std::pair<unsigned, std::string>> menu;
    std::map<unsigned, bool> menuChecked;
    std::string logFileAnswer;  // what the file dialog returns
    bool iconSet = false;
    bool timerRunning = false;
    std::uint32_t timerPeriod = 0;
    int aboutRuns = 0;
    int endResult = -1;
};

}  // namespace apptest
