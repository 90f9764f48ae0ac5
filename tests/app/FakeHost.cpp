/*
 * Implements the in-memory dialog host. Each host call here updates the record for its control id
 * in `controls`, and `operator[]` creates that record with Control's defaults on first use. Each
 * call also appends one line to `log`, so tests can check both the resulting state and the order
 * of calls. Questions, message boxes, menu entries, timer and title are kept in their own fields
 * for the tests to inspect. Tests steer the outcomes through `answer`, `logFileAnswer` and
 * `whileBoxOpen`.
 */
#include "FakeHost.h"

namespace apptest {

namespace c = app::ctl;

// Hidden repeat controls and preset label texts are the state the dialog finds before OnInitDialog
// runs. The constructor writes the map directly, so none of this appears in `log`.
FakeHost::FakeHost() {
    for (int id : {c::RepeatCount, c::RepeatCaption, c::RepeatDelay, c::RepeatUnit}) controls[id].visible = false;
    controls[c::Listen].text = "监听";
    controls[c::PortLabel].text = "串口";
    controls[c::ParityLabel].text = "校验";
    controls[c::DataBitsLabel].text = "数据位";
    controls[c::Send].text = "发送";
    controls[c::PortBox];  // the dialog's combo boxes exist, empty, from the start
}

void FakeHost::ShowControl(int id, bool show) {
    controls[id].visible = show;
    log.push_back((show ? "Show " : "Hide ") + std::to_string(id));
}

void FakeHost::SetControlText(int id, const std::string& text) {
    controls[id].text = text;
    log.push_back("SetText " + std::to_string(id));
}

// The new text goes in front and the result is cut to `limit` bytes at the end, so the oldest text
// is dropped; e.g. text "abc", front "XYZ" and limit 5 give "XYZab".
void FakeHost::PrependControlText(int id, const std::string& front, std::size_t limit, app::EntryMark mark) {
    std::string& text = controls[id].text;
    text.insert(0, front);
    if (text.size() > limit) text.resize(limit);
    log.push_back("PrependText " + std::to_string(id) + (mark == app::EntryMark::Alert ? " alert" : ""));
}

void FakeHost::ComboAppend(int id, const std::string& item) {
    controls[id].items.push_back(item);
    log.push_back("ComboAppend " + std::to_string(id) + " " + item);
}

// An index outside the items, including -1, leaves the combo text empty instead of failing; e.g.
// two items and index 2 give "".
void FakeHost::ComboSelect(int id, int index) {
    Control& combo = controls[id];
    combo.text = index >= 0 && static_cast<std::size_t>(index) < combo.items.size()
        ? combo.items[static_cast<std::size_t>(index)]
        : std::string();
    log.push_back("ComboSelect " + std::to_string(id) + " " + std::to_string(index));
}

void FakeHost::ComboSetItems(int id, const std::vector<app::ComboItem>& items) {
    Control& combo = controls[id];
    combo.items.clear();
    combo.labels.clear();
    for (const app::ComboItem& item : items) {
        combo.items.push_back(item.text);
        combo.labels.push_back(item.label);
    }
    log.push_back("ComboSetItems " + std::to_string(id) + " " + std::to_string(items.size()));
}

bool FakeHost::AskYesNo(const std::string& text, const std::string& caption) {
    questions.push_back(text);
    log.push_back("AskYesNo " + caption);
    return answer;
}

void FakeHost::StartTimer1(std::uint32_t periodMs) {
    timerRunning = true;
    timerPeriod = periodMs;
    log.push_back("StartTimer1 " + std::to_string(periodMs));
}

void FakeHost::StopTimer1() {
    timerRunning = false;
    log.push_back("StopTimer1");
}

// The box records where focus was when it opened. `whileBoxOpen` is moved out and cleared before
// it runs, so it fires only once, and a box opened from inside it does not run it again.
void FakeHost::MessageBox(const std::string& text, const std::string& caption, app::BoxIcon icon) {
    boxes.push_back({text, caption, icon, focus});
    log.push_back("MessageBox " + text);
    if (whileBoxOpen) {
        auto run = std::move(whileBoxOpen);
        whileBoxOpen = nullptr;
        run();
    }
}

void FakeHost::FocusControl(int id) {
    focus = id;
    log.push_back("Focus " + std::to_string(id));
}

void FakeHost::SetTitle(const std::string& text) {
    title = text;
    log.push_back("SetTitle " + text);
}

void FakeHost::AppendMenuItem(unsigned command, const std::string& text) {
    menu.emplace_back(command, text);
    log.push_back("AppendMenuItem " + std::to_string(command));
}

void FakeHost::SetAppIcon() {
    iconSet = true;
    log.push_back("SetAppIcon");
}

void FakeHost::RunAboutBox() {
    ++aboutRuns;
    log.push_back("RunAboutBox");
}

void FakeHost::EndDialog(int result) {
    endResult = result;
    log.push_back("EndDialog " + std::to_string(result));
}

// rfind at position 0 matches only at the start, making this a prefix test; it returns -1 when
// nothing matches, as right after log.clear().
int FakeHost::FirstLogged(const std::string& prefix) const {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace apptest
