#pragma once

#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/DialogHost.h"
#include "ui/ControlTable.h"
#include "ui/HostTexts.h"
#include "ui/PacedText.h"

class QDialog;

namespace ui {

// What the window logic asks of the widgets, by control id, done on the
// controls of the window's table.
class WindowHost : public app::IDialogHost {
public:
    explicit WindowHost(QDialog& window);

    QWidget* Control(int id) const { return controls.Find(id); }
    // The reply view's widget text; equal to the logic's text once the
    // pending repaint has run.
    QString ReplyViewWidgetText() const;
    bool ReplyViewRepaintPending() const;
    // How often the reply view's whole document has been laid out afresh.
    long long ReplyViewFullRebuilds() const;

    void ShowControl(int id, bool show) override;
    void EnableControl(int id, bool enable) override;
    void SetControlText(int id, const std::string& text) override;
    std::string GetControlText(int id) const override;
    void PrependControlText(int id, const std::string& front, std::size_t limit,
                            app::EntryMark mark = app::EntryMark::None) override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void ComboAppend(int id, const std::string& item) override;
    void ComboSelect(int id, int index) override;
    void ComboSetItems(int id, const std::vector<app::ComboItem>& items) override;
    void SetIpAddress(int id, std::uint32_t address) override;
    std::uint32_t GetIpAddress(int id) const override;
    void StartTimer1(std::uint32_t periodMs) override;
    void StopTimer1() override;
    void MessageBox(const std::string& text, const std::string& caption, app::BoxIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void FocusControl(int id) override;
    void SetTitle(const std::string& title) override;
    void AppendMenuItem(unsigned command, const std::string& text) override;
    void SetMenuItemChecked(unsigned command, bool checked) override;
    std::string AskLogFilePath() override;
    void SetAppIcon() override;
    void RunAboutBox() override;
    void EndDialog(int result) override;

protected:
    // A caption has a new text: the window gives it the room it needs.
    virtual void CaptionsChanged() = 0;
    // Takes the controls the table has made; the statistics row catches up
    // with each repaint of the reply view.
    void TakeControls(WindowControls built);

    CHostTexts texts;
    std::vector<std::pair<unsigned, std::string>> menuItems;  // source texts
    std::set<unsigned> checkedItems;                          // menu items shown with a check mark
    QTimer timer1;

    WindowControls controls;

private:
    void ShowStatsRow(const std::string& text);

    QDialog& dialog;
    // The statistics row, in the chosen language with its figures kept.
    PacedText statsRow{[this](const std::string& text) { ShowStatsRow(text); }};
};

// Shows the window's message boxes as modal QMessageBoxes.
void InstallMessageBoxPresenter();

// Answers the window's yes/no questions; tests install their own. Without
// one a modal QMessageBox asks.
using QuestionPresenter = std::function<bool(const std::string& text, const std::string& caption)>;
void SetQuestionPresenter(QuestionPresenter presenter);

}  // namespace ui
