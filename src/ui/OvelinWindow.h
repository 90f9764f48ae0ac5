#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/DialogHost.h"
#include "platform/SerialDevices.h"

class QAbstractButton;
class QButtonGroup;
class QMenu;
class QPlainTextEdit;

namespace app {
class COvelinDlg;
}

namespace ui {

// The main window (template 102) as a Qt dialog hosting the window logic.
// Creating it records that the application's main window exists, builds the
// controls and runs the logic's initialisation.
class COvelinWindow : public QDialog, public app::IDialogHost {
    Q_OBJECT
public:
    // `portRoots`: where the port list is read from (tests give a tree of their own).
    explicit COvelinWindow(QWidget* parent = nullptr, platform::SerialPortRoots portRoots = {});
    ~COvelinWindow() override;

    app::COvelinDlg& Logic() { return *logic; }
    QWidget* Control(int id) const;
    // Runs the window modally; the result of the cancel command.
    int DoModal();
    // The reply view's widget text; equal to the logic's text once the
    // pending repaint has run.
    QString ReplyViewWidgetText() const;
    bool ReplyViewRepaintPending() const { return replyFlush.isActive(); }
    QMenu* BuildContextMenu();

    // IDialogHost
    void ShowControl(int id, bool show) override;
    void EnableControl(int id, bool enable) override;
    void SetControlText(int id, const std::string& text) override;
    std::string GetControlText(int id) const override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void ComboAppend(int id, const std::string& item) override;
    void ComboSelect(int id, int index) override;
    void ComboSetItems(int id, const std::vector<app::ComboItem>& items) override;
    void SetIpAddress(int id, std::uint32_t address) override;
    std::uint32_t GetIpAddress(int id) const override;
    void StartTimer1(std::uint32_t periodMs) override;
    void StopTimer1() override;
    void MessageBox(const std::string& text, const std::string& caption, platform::BoxIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void FocusControl(int id) override;
    void SetTitle(const std::string& title) override;
    void AppendMenuItem(unsigned command, const std::string& text) override;
    void SetAppIcon() override;
    void RunAboutBox() override;
    void EndDialog(int result) override;

public slots:
    void reject() override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void FlushReplyView();
    bool UpdateReplyViewInPlace();

    std::map<int, QWidget*> controls;
    std::map<int, QButtonGroup*> radioGroups;  // by radio id
    QPlainTextEdit* messageEdit = nullptr;
    QPlainTextEdit* replyEdit = nullptr;
    std::vector<std::pair<unsigned, QString>> menuItems;
    QTimer timer1;
    // The reply view is rewritten on every report; the widget gets the
    // latest text at most once a frame, reads come from here.
    std::string replyCache;
    std::string replyShown;  // what the widget holds now
    QTimer replyFlush;
    QElapsedTimer sinceReplyFlush;
    std::unique_ptr<app::COvelinDlg> logic;
};

// What the reply view's widget shows for the window's reply text: line
// breaks as the widget's own, a lone carriage return as a visible mark.
QString ReplyViewText(const std::string& text);

// Shows the window's message boxes as modal QMessageBoxes.
void InstallMessageBoxPresenter();

// The role of a combo box item's list label (ComboItem::label); the item's
// own text is what choosing it puts in the box.
inline constexpr int kItemLabelRole = Qt::UserRole + 1;

// Answers the window's yes/no questions; tests install their own. Without
// one a modal QMessageBox asks.
using QuestionPresenter = std::function<bool(const std::string& text, const std::string& caption)>;
void SetQuestionPresenter(QuestionPresenter presenter);

}  // namespace ui
