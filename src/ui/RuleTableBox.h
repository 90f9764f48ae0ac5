#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sequence/Rules.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace app {
class COvelinDlg;
class WindowResponder;
}  // namespace app

namespace ui {

// One rule in a form: what a person types, read by the rules file's own
// checks when OK is pressed; what is wrong shows under the fields and the
// form stays open.
class RuleEditor : public QDialog {
    Q_OBJECT
public:
    RuleEditor(const sequence::RuleDraft& draft, const sequence::RuleSet& set, QWidget* parent);

    // The rule, once the form has been accepted.
    const std::optional<sequence::Rule>& Rule() const { return rule; }
    QLineEdit* NameField() const { return name; }
    QLineEdit* MatchField() const { return match; }
    QLineEdit* ReplyField() const { return reply; }
    QLabel* ErrorLine() const { return errors; }

    void accept() override;

private:
    sequence::RuleDraft Draft() const;

    const sequence::RuleSet& set;
    std::optional<sequence::Rule> rule;
    QLineEdit* name = nullptr;
    QCheckBox* enabled = nullptr;
    QLineEdit* match = nullptr;
    QLineEdit* reply = nullptr;
    QSpinBox* delay = nullptr;
    QComboBox* mode = nullptr;
    QSpinBox* every = nullptr;
    QComboBox* checksum = nullptr;
    QLabel* errors = nullptr;
};

// The window's rule table ("应答..."): the rules in order with their hit
// counts, live while answering, the frames no rule answered, the rules
// file, and "启动应答" / "停止应答" on the channel the window has chosen. It
// runs the window's responder (app::WindowResponder), the one the command
// line runs.
class RuleTableBox : public QDialog {
    Q_OBJECT
public:
    // `channelButtons`: the window's serial, UDP and TCP radios, which say
    // where answering goes.
    RuleTableBox(app::COvelinDlg& logic, std::vector<QAbstractButton*> channelButtons, QWidget* parent);
    ~RuleTableBox() override;

    // Reads a rules file into the table; false, after a box that lists what
    // is wrong, when it cannot be taken.
    bool OpenRules(const std::string& path);
    // Writes the table to its file, or to `path`; false after a box.
    bool SaveRules();
    bool SaveRulesAs(const std::string& path);

    // "启动应答" or "停止应答", as the button says.
    void StartOrStop();

    // A form for a new rule, one to edit the chosen rule, or one made from
    // the chosen unmatched frame; each is added or changed when accepted.
    RuleEditor* AddRule();
    RuleEditor* EditChosenRule();
    RuleEditor* RuleFromChosenFrame();
    void RemoveChosenRule();
    void MoveChosenRule(int by);

    QTableWidget* RuleTable() const { return rules; }
    QTableWidget* UnmatchedTable() const { return unmatched; }
    QPushButton* StartButton() const { return startButton; }
    QPushButton* FromFrameButton() const { return fromFrame; }
    QSpinBox* PortBox() const { return port; }
    QComboBox* AddressBox() const { return address; }
    // How frames are cut, for the channel chosen: the serial line's end, its
    // checksum, gap and "3.5 字符"; the TCP stream's end, delimiter and gap.
    QComboBox* SerialEndBox() const { return serialEnd; }
    QComboBox* SerialChecksumBox() const { return serialChecksum; }
    QSpinBox* SerialGapBox() const { return serialGap; }
    QCheckBox* SerialGapInCharactersBox() const { return serialGapInCharacters; }
    QComboBox* TcpEndBox() const { return tcpEnd; }
    QLineEdit* DelimiterField() const { return delimiter; }
    QSpinBox* TcpGapBox() const { return tcpGap; }
    // What is wrong with the framing typed; hidden when nothing is.
    QLabel* FramingErrorLine() const { return framingErrors; }
    QLabel* StateLine() const { return state; }

    // The kinds of address the TCP server listens on, in the box's order.
    static constexpr int kLoopbackOnly = 0;
    static constexpr int kAllAddresses = 1;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Retranslate();
    void ShowRules();
    void ShowCounts();
    void ShowUnmatched();
    void ShowChannel();
    void ShowState();
    // The table's framing into the fields, and the fields into the table;
    // false, with what is wrong under the fields, when they do not read.
    void ShowFraming();
    bool TakeFraming();
    // The window's channel radio that is checked: app::kChannelSerial, ...
    int ChosenChannel() const;
    void ShowFile();
    void Warn(const std::string& text);
    // Hands the accepted form's rule to `done` when it closes.
    RuleEditor* OpenEditor(const sequence::RuleDraft& draft, std::function<void(sequence::Rule)> done);
    std::optional<std::size_t> ChosenRule() const;
    bool Saved(const std::string& path, int outcome, int err);

    app::COvelinDlg& logic;
    app::WindowResponder& answering;
    std::vector<QAbstractButton*> channelButtons;  // serial, UDP, TCP
    QLabel* file = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* saveAsButton = nullptr;
    QLabel* rulesCaption = nullptr;
    QTableWidget* rules = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    QLabel* unmatchedCaption = nullptr;
    QTableWidget* unmatched = nullptr;
    QPushButton* fromFrame = nullptr;
    QLabel* channel = nullptr;
    QLabel* portLabel = nullptr;
    QSpinBox* port = nullptr;
    QLabel* addressLabel = nullptr;
    QComboBox* address = nullptr;
    QWidget* serialFraming = nullptr;
    QLabel* serialEndLabel = nullptr;
    QComboBox* serialEnd = nullptr;
    QLabel* serialChecksumLabel = nullptr;
    QComboBox* serialChecksum = nullptr;
    QLabel* serialGapLabel = nullptr;
    QSpinBox* serialGap = nullptr;
    QCheckBox* serialGapInCharacters = nullptr;
    QWidget* tcpFraming = nullptr;
    QLabel* tcpEndLabel = nullptr;
    QComboBox* tcpEnd = nullptr;
    QLabel* delimiterLabel = nullptr;
    QLineEdit* delimiter = nullptr;
    QLabel* tcpGapLabel = nullptr;
    QSpinBox* tcpGap = nullptr;
    QLabel* datagramFraming = nullptr;
    QLabel* framingErrors = nullptr;
    bool showingFraming = false;
    QPushButton* startButton = nullptr;
    QLabel* state = nullptr;
    std::string failure;  // why answering did not start, until the next start
    bool showingRules = false;
    // The counts change with every request; the table shows them at most
    // 20 times a second, the last always.
    QTimer countsPace;
};

}  // namespace ui
