#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/Exchange.h"
#include "library/Library.h"
#include "sequence/FileError.h"
#include "sequence/Runner.h"
#include "sequence/Sequence.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace app {
class COvelinDlg;
}

namespace ui {

// The steps of a sequence file, one row each (a repeat and each step under
// it a row of their own), with what the run last made of each: its state,
// how often it passed and failed over the repeats, its last round trip, and
// its captured values or why it failed. Its size is the file's, however
// many steps a run makes.
class SequenceStepModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { StepColumn, StateColumn, CountColumn, RoundTripColumn, DetailColumn, ColumnCount };

    void Show(const sequence::Sequence* sequence);
    // Every row back to not run.
    void ClearRun();
    void Take(const sequence::StepReport& report);
    // Tells the views of the rows changed since the last call.
    void Publish();
    void Retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        const sequence::Step* step = nullptr;
        std::string title;  // "2.1 name"
        int depth = 0;
        std::vector<int> repeats;  // the rows of the repeats around it, outermost first
        bool reached = false;
        sequence::Verdict verdict = sequence::Verdict::Waiting;
        std::uint64_t passed = 0;
        std::uint64_t failed = 0;
        std::uint64_t iteration = 0;  // a repeat's row: the iteration under way, from 1
        std::optional<std::chrono::nanoseconds> roundTrip;
        std::string detail;    // captures, or why it failed
        std::string exchange;  // a failure's sent, expected and received bytes, one a line
    };
    void AddRows(const std::vector<sequence::Step>& steps, const std::string& prefix, int depth,
                 std::vector<int>& repeats);
    void Touch(int row);

    std::vector<Row> rows;
    std::unordered_map<const sequence::Step*, int> rowOf;
    int firstChanged = -1;
    int lastChanged = -1;
};

// "运行序列...": a sequence file's steps, run on the window's channel through
// the window's own exchange core, so that the reply view, the statistics row
// and the log take the run as they take "发送". A window of its own beside
// the main window. The file's errors are shown with their lines and columns,
// and a file with errors is not run; "停止" ends the run after the frame in
// flight.
class SequencePanel final : public QDialog, private exchange::ExchangeListener, private sequence::RunListener {
    Q_OBJECT
public:
    // `library`: the library the window has open, for send-entry steps.
    SequencePanel(QWidget* window, app::COvelinDlg& logic, std::function<const library::Library&()> library);
    ~SequencePanel() override;

    // Reads and checks the file and lists its steps; false, with its errors
    // shown, when it cannot be run.
    bool Open(const std::string& path);
    // Runs the sequence on the window's channel; false when it did not start.
    bool Run();
    void Stop();
    bool Running() const { return runner && runner->Running(); }
    const std::string& Path() const { return path; }

    const SequenceStepModel& Steps() const { return model; }
    QTableView* StepView() const { return view; }
    QPushButton* RunButton() const { return runButton; }
    QPushButton* StopButton() const { return stopButton; }
    QPushButton* OpenButton() const { return openButton; }
    // The line under the steps: the counts, and how the run ended.
    QString SummaryText() const;
    // The file's errors, one a line; empty for none.
    QString ErrorsText() const;
    void Retranslate();

signals:
    // The run has ended: by its last step, a failure, "停止" or a change of channel.
    void runEnded();

protected:
    void changeEvent(QEvent* event) override;

private:
    void AskForFile();
    void ShowErrors(const std::vector<sequence::FileError>& errors);
    void ShowButtons();
    void ShowSummary();
    // "运行序列 - " and the sequence's name, or its file's.
    void ShowTitle();
    // Ends a run whose channel the window has given up: its frame went too.
    void Abandon();

    void OnReply(const exchange::ReplyEvent& event) override;
    void OnChunk(const exchange::ChunkEvent& event) override;
    void OnTimeout(const exchange::TimeoutEvent& event) override;
    void OnNotSent(Comm::IComm* channel) override;
    void OnChannelStateChanged(Comm::IComm* channel) override;
    void OnLogFailed(const std::string&, int) override { }
    void OnStep(const sequence::StepReport& report) override;
    void OnRunEnded(const sequence::RunSummary& summary) override;

    app::COvelinDlg& logic;
    std::function<const library::Library&()> library;
    std::string path;
    std::optional<sequence::Sequence> sequence;
    std::unique_ptr<sequence::Runner> runner;
    Comm::IComm* runChannel = nullptr;
    sequence::RunSummary counts;
    enum class Outcome { None, Running, Ended, Stopped, ChannelGone } outcome = Outcome::None;
    std::vector<sequence::FileError> shownErrors;

    SequenceStepModel model;
    // The rows and the summary take the reports at most 20 times a second.
    QTimer publish;
    QLabel* fileLabel = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPlainTextEdit* errorsView = nullptr;
    QTableView* view = nullptr;
    QLabel* summary = nullptr;
};

}  // namespace ui
