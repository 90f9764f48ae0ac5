/*
 * Shows a sequence file's steps in a table and runs them over the window's active channel, with
 * per-step verdicts, counts, round trips and captured values filled in as reports arrive.
 * SequenceStepModel flattens nested repeats into rows (Show, AddRows), folds each runner report
 * into its row (Take), and only marks the changed span; Publish later sends one dataChanged for
 * that span. SequencePanel reads and parses the file (Open), resolves library entries, builds a
 * Runner on Run, and forwards reply, chunk, timeout and not-sent events to it. A run needs a
 * successfully opened sequence first, and logic.FollowRun(this) routes events here until
 * OnRunEnded or the destructor clears it.
 */
#include "ui/SequencePanel.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/OvelinDlg.h"
#include "l10n/Language.h"
#include "msgtext/ExchangeStats.h"
#include "msgtext/Wording.h"
#include "platform/io/FileStore.h"
#include "sequence/LibraryEntries.h"
#include "sequence/StepText.h"

namespace ui {

namespace {

// A sequence file is text a person writes: far below this.
constexpr std::size_t kLargestSequenceFile = 4 * 1024 * 1024;
// How often changes from a running sequence reach the view: every 50 ms, so at most 20 repaints a
// second however fast reports come.
constexpr int kPublishPeriodMs = 50;

QString Tx(const char* source) { return l10n::Translate(source); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// File errors are worded in English only when the interface is English; every other interface
// language gets the Chinese wording.
sequence::Language FileLanguage() {
    return l10n::CurrentLanguage() == l10n::Language::English ? sequence::Language::English
                                                              : sequence::Language::Chinese;
}

// What a step does, for a step without a name.
std::string Describe(const sequence::Step& step) {
    if (const auto* repeat = std::get_if<sequence::Repeat>(&step.action)) {
        return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "重复 %1 次"), {std::to_string(repeat->count)});
    }
    if (const auto* delay = std::get_if<sequence::Delay>(&step.action)) {
        return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "等待 %1 ms"), {std::to_string(delay->ms)});
    }
    // Neither a repeat nor a delay, so the action must hold an Exchange here; std::get throws
    // std::bad_variant_access otherwise.
    const auto& exchange = std::get<sequence::Exchange>(step.action);
    if (exchange.send && exchange.send->kind == sequence::Send::Kind::LibraryEntry) {
        return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "发送报文库的“%1”"), {exchange.send->entry});
    }
    if (exchange.send) return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "发送"));
    // Without a send the step only listens, either for silence or for a reply.
    if (std::holds_alternative<sequence::ExpectNone>(exchange.answer)) {
        return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "应当没有数据"));
    }
    return msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "等待回复"));
}

}  // namespace

// Rebuilds every row inside a model reset; null leaves the table empty. Rows and rowOf keep
// pointers to the sequence's steps, so they hold only while that sequence lives.
void SequenceStepModel::Show(const sequence::Sequence* sequence) {
    beginResetModel();
    rows.clear();
    rowOf.clear();
    firstChanged = lastChanged = -1;
    if (sequence != nullptr) {
        // Stack of the row indices of the repeats enclosing the steps being added, outermost
        // first.
        std::vector<int> repeats;
        AddRows(sequence->steps, "", 0, repeats);
    }
    endResetModel();
}

// Depth-first, so rows follow display order and each label joins the parents' labels with its own
// 1-based position. With plain steps 1 and 2 and a repeat as step 3, the repeat is row 2, its
// children are "3.1" (row 3) and "3.2" (row 4) at depth 1, and each child's repeats holds {2}.
void SequenceStepModel::AddRows(const std::vector<sequence::Step>& steps, const std::string& prefix, int depth,
                                std::vector<int>& repeats) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const sequence::Step& step = steps[i];
        const std::string label = prefix + std::to_string(i + 1);
        const int row = static_cast<int>(rows.size());
        Row added;
        added.step = &step;
        added.title = label;
        added.depth = depth;
        added.repeats = repeats;
        rows.push_back(std::move(added));
        // Lets Take find a report's row by the step's address.
        rowOf.emplace(&step, row);
        if (const auto* repeat = std::get_if<sequence::Repeat>(&step.action)) {
            // Pushed before recursing and popped after, so each row records exactly the repeats
            // that enclose it.
            repeats.push_back(row);
            AddRows(repeat->steps, label + ".", depth + 1, repeats);
            repeats.pop_back();
        }
    }
}

// Keeps the rows but forgets every run result; one dataChanged covers all cells, so the pending
// span is dropped as already shown.
void SequenceStepModel::ClearRun() {
    for (Row& row : rows) {
        row.reached = false;
        row.verdict = sequence::Verdict::Waiting;
        row.passed = row.failed = row.iteration = 0;
        row.roundTrip.reset();
        row.detail.clear();
        row.exchange.clear();
    }
    if (!rows.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(rows.size()) - 1, ColumnCount - 1));
    firstChanged = lastChanged = -1;
}

// Widens the pending span: touching rows 5, then 2, then 9 leaves first 2 and last 9, and Publish
// repaints rows 2 to 9 in one signal.
void SequenceStepModel::Touch(int row) {
    firstChanged = firstChanged < 0 ? row : std::min(firstChanged, row);
    lastChanged = std::max(lastChanged, row);
}

// A report for a step this model does not hold is ignored. report.iterations lines up with
// row.repeats, outermost first, so each enclosing repeat's "n of m" follows the run; a repeat is
// touched only when its iteration changes or it is first reached.
void SequenceStepModel::Take(const sequence::StepReport& report) {
    const auto found = rowOf.find(report.step);
    if (found == rowOf.end()) return;
    Row& row = rows[static_cast<std::size_t>(found->second)];
    Touch(found->second);
    for (std::size_t i = 0; i < row.repeats.size() && i < report.iterations.size(); ++i) {
        Row& repeat = rows[static_cast<std::size_t>(row.repeats[i])];
        if (repeat.iteration != report.iterations[i] || !repeat.reached) {
            repeat.iteration = report.iterations[i];
            repeat.reached = true;
            Touch(row.repeats[i]);
        }
    }
    row.reached = true;
    row.verdict = report.verdict;
    switch (report.verdict) {
        case sequence::Verdict::Waiting: return;  // the rest stays as the last run of it left it
        case sequence::Verdict::Pass: ++row.passed; break;
        case sequence::Verdict::Fail: ++row.failed; break;
        case sequence::Verdict::Retrying:
        case sequence::Verdict::Skipped:
        case sequence::Verdict::Interrupted: break;
    }
    // Neither was judged: what the last judgement said stays.
    if (report.verdict == sequence::Verdict::Skipped || report.verdict == sequence::Verdict::Interrupted) return;
    // A timeout has no round trip, so it clears any earlier one rather than keeping a stale time.
    row.roundTrip = report.failure == sequence::Failure::Timeout ? std::nullopt : report.roundTrip;
    row.detail.clear();
    row.exchange.clear();
    // On success the detail lists the captures as "name = hex", separated by two spaces; without
    // captures it stays empty.
    if (report.failure == sequence::Failure::None) {
        if (report.captures != nullptr) {
            for (const auto& [name, bytes] : *report.captures) {
                if (!row.detail.empty()) row.detail += "  ";
                row.detail += name + " = " + sequence::HexText(bytes);
            }
        }
        return;
    }
    // On failure the cell shows the failure text and what came back; the tooltip text collects
    // sent, expected and received lines.
    row.detail = sequence::FailureText(report);
    if (!report.received.empty()) {
        row.detail += "  " + msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "收到 %1"), {sequence::HexText(report.received)});
    }
    if (!report.sent.empty()) {
        row.exchange = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "发送 %1"), {sequence::HexText(report.sent)}) + "\n";
    }
    // The expected bytes can be worded only with the run's values, so without them that line is
    // left out.
    if (const sequence::Expect* expect = sequence::ExpectOf(report.step); expect != nullptr && report.values) {
        row.exchange +=
            msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "期望 %1"), {sequence::ExpectedText(*expect, *report.values)}) +
            "\n";
    }
    if (!report.received.empty()) {
        row.exchange += msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "收到 %1"), {sequence::HexText(report.received)});
    }
}

// Does nothing when no row changed. The span is reset before emitting, so a Touch made while the
// signal is handled starts a fresh span for the next call.
void SequenceStepModel::Publish() {
    if (firstChanged < 0) return;
    const int first = firstChanged;
    const int last = lastChanged;
    firstChanged = lastChanged = -1;
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

// Every cell's text and the headers depend on the language, so all are requested again.
void SequenceStepModel::Retranslate() {
    if (!rows.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(rows.size()) - 1, ColumnCount - 1));
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int SequenceStepModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int SequenceStepModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SequenceStepModel::data(const QModelIndex& at, int role) const {
    if (!at.isValid() || at.row() >= static_cast<int>(rows.size())) return {};
    const Row& row = rows[static_cast<std::size_t>(at.row())];
    // Only the detail column has a tooltip, and only when the step failed with something sent,
    // expected or received.
    if (role == Qt::ToolTipRole) {
        return at.column() == DetailColumn && !row.exchange.empty() ? QVariant(Q(row.exchange)) : QVariant();
    }
    // Read aloud as it shows.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    const bool repeat = std::holds_alternative<sequence::Repeat>(row.step->action);
    switch (at.column()) {
        case StepColumn:
            // Two spaces of indent per nesting level: the second step inside step 3 shows as "
            // 3.2 " followed by its name or description.
            return QString(row.depth * 2, QLatin1Char(' ')) + Q(row.title) + QLatin1Char(' ') +
                Q(row.step->name.empty() ? Describe(*row.step) : row.step->name);
        case StateColumn:
            // A repeat has a verdict of its own only when it was skipped whole.
            if (!row.reached || (repeat && row.verdict != sequence::Verdict::Skipped)) return QString();
            return Q(sequence::VerdictText(row.verdict));
        case CountColumn:
            // A repeat shows where it is, e.g. "第 2/5 次" on its second of five rounds, and nothing
            // before it is reached.
            if (repeat) {
                if (!row.reached) return QString();
                const auto& times = std::get<sequence::Repeat>(row.step->action).count;
                return Tx(QT_TRANSLATE_NOOP("Ovelin", "第 %1/%2 次"))
                    .arg(QString::number(row.iteration), QString::number(times));
            }
            // Other steps show their tallies only once judged at least once.
            if (row.passed + row.failed == 0) return QString();
            return Tx(QT_TRANSLATE_NOOP("Ovelin", "通过 %1  失败 %2"))
                .arg(QString::number(row.passed), QString::number(row.failed));
        case RoundTripColumn: return row.roundTrip ? Q(msgtext::MillisecondsText(*row.roundTrip) + " ms") : QString();
        case DetailColumn: return Q(row.detail);
        default: return {};
    }
}

QVariant SequenceStepModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display text is this model's; everything else is the base class's.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
        case StepColumn: return Tx(QT_TRANSLATE_NOOP("Ovelin", "步骤"));
        case StateColumn: return Tx(QT_TRANSLATE_NOOP("Ovelin", "结果"));
        case CountColumn: return Tx(QT_TRANSLATE_NOOP("Ovelin", "次数"));
        case RoundTripColumn: return Tx(QT_TRANSLATE_NOOP("Ovelin", "往返"));
        case DetailColumn: return Tx(QT_TRANSLATE_NOOP("Ovelin", "捕获的值或失败原因"));
        default: return {};
    }
}

// The library comes through a function, so each call reads the window's library as it is at that
// moment.
SequencePanel::SequencePanel(QWidget* window, app::COvelinDlg& dialogLogic,
                             std::function<const library::Library&()> windowLibrary)
    : QDialog(window, Qt::Window), logic(dialogLogic), library(std::move(windowLibrary)) {
    fileLabel = new QLabel(this);
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    openButton = new QPushButton(this);
    runButton = new QPushButton(this);
    stopButton = new QPushButton(this);
    errorsView = new QPlainTextEdit(this);
    errorsView->setReadOnly(true);
    // Room for about six lines of errors; the box stays hidden until there are any.
    errorsView->setMaximumHeight(fontMetrics().lineSpacing() * 6);
    errorsView->hide();
    view = new QTableView(this);
    view->setModel(&model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setWordWrap(false);
    summary = new QLabel(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fileLabel, 1);
    buttons->addWidget(openButton);
    buttons->addWidget(runButton);
    buttons->addWidget(stopButton);
    auto* column = new QVBoxLayout(this);
    column->addLayout(buttons);
    column->addWidget(errorsView);
    column->addWidget(view, 1);
    column->addWidget(summary);

    connect(openButton, &QPushButton::clicked, this, &SequencePanel::AskForFile);
    connect(runButton, &QPushButton::clicked, this, [this] { Run(); });
    connect(stopButton, &QPushButton::clicked, this, &SequencePanel::Stop);
    publish.setInterval(kPublishPeriodMs);
    // While running, each tick shows pending changes and the summary; the tick after the run has
    // ended still publishes once, then stops the timer.
    connect(&publish, &QTimer::timeout, this, [this] {
        model.Publish();
        ShowSummary();
        if (!Running()) publish.stop();
    });
    // Sized in characters and lines, about 110 by 24, so it follows the font.
    resize(fontMetrics().averageCharWidth() * 110, fontMetrics().lineSpacing() * 24);
    Retranslate();
    ShowButtons();
}

SequencePanel::~SequencePanel() {
    // Going with the window: the window's logic outlives the panel.
    logic.FollowRun(nullptr);
    // The window has stopped forwarding events before the runner is destroyed.
    runner.reset();
}

// Refused while a run is going. Everything from the earlier file is cleared first, so a failed
// open leaves no old sequence behind. True only when the file reads, parses and every library
// entry it names is found.
bool SequencePanel::Open(const std::string& file) {
    if (Running()) return false;
    path = file;
    sequence.reset();
    model.Show(nullptr);
    runner.reset();
    outcome = Outcome::None;
    counts = {};
    fileLabel->setText(QFileInfo(Q(file)).fileName());
    fileLabel->setAccessibleName(fileLabel->text());
    fileLabel->setToolTip(Q(file));
    const platform::FileText read = platform::ReadWholeFile(file, kLargestSequenceFile);
    std::vector<sequence::FileError> errors;
    // A read error is shown as one plain line; shownErrors is cleared so Retranslate leaves that
    // text alone.
    if (read.error != 0) {
        errorsView->setPlainText(Q(file + ": " + msgtext::ErrnoText(read.error)));
        errorsView->show();
        shownErrors.clear();
        ShowButtons();
        ShowSummary();
        return false;
    }
    sequence::ParsedSequence parsed = sequence::ParseSequence(read.text);
    // On parse errors no sequence is kept, so Run stays disabled.
    if (parsed.errors.empty()) {
        sequence = std::move(parsed.sequence);
        model.Show(&*sequence);
        if (sequence::SendsLibraryEntries(*sequence)) errors = sequence::TakeLibraryEntries(*sequence, library());
    } else {
        errors = std::move(parsed.errors);
    }
    ShowErrors(errors);
    ShowButtons();
    ShowSummary();
    ShowTitle();
    // A sequence whose library names are missing is still kept, because Run checks them again, but
    // Open reports false.
    if (!sequence) return false;
    return errors.empty();
}

void SequencePanel::ShowErrors(const std::vector<sequence::FileError>& errors) {
    shownErrors = errors;
    QString text;
    for (const sequence::FileError& error : errors) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += Q(sequence::ErrorText(error, path, FileLanguage()));
    }
    errorsView->setPlainText(text);
    errorsView->setVisible(!errors.empty());
}

// False when there is nothing to run, a run is going, library entries are missing, or the window's
// logic refuses the run or has no active channel. Library entries are checked before BeginRun, so
// a missing name sends nothing.
bool SequencePanel::Run() {
    if (!sequence || Running()) return false;
    // The library may have changed since the file was opened: its entries
    // are taken as they are now, and a name it no longer holds is an error
    // before anything is sent.
    if (sequence::SendsLibraryEntries(*sequence)) {
        const std::vector<sequence::FileError> errors = sequence::TakeLibraryEntries(*sequence, library());
        ShowErrors(errors);
        if (!errors.empty()) return false;
    }
    if (!shownErrors.empty()) return false;
    if (!logic.BeginRun() || logic.activeComm == nullptr) return false;
    runner.reset();
    model.ClearRun();
    counts = {};
    outcome = Outcome::Running;
    // Remembered so that OnChannelStateChanged can tell when the window switches to another
    // channel.
    runChannel = logic.activeComm;
    sequence::RunListener& listener = *this;
    runner = std::make_unique<sequence::Runner>(*sequence, logic.Core(), *runChannel, listener, logic.replyTimeoutMs);
    // Events are routed here before Start, so a reply to the first send already reaches the
    // runner.
    logic.FollowRun(this);
    publish.start();
    runner->Start();
    // A run may end at its first step.
    if (Running()) {
        // When the run ended inside Start, OnRunEnded has already updated the buttons and summary.
        ShowButtons();
        ShowSummary();
    }
    return true;
}

void SequencePanel::Stop() {
    if (Running()) runner->Stop();
}

void SequencePanel::Abandon() {
    // The frame in flight went with the channel: its step is interrupted,
    // and the run ends here through OnRunEnded.
    outcome = Outcome::ChannelGone;
    // outcome is set first, so OnRunEnded, which only replaces Running, keeps ChannelGone.
    runner->Interrupt();
}

void SequencePanel::AskForFile() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, Tx(QT_TRANSLATE_NOOP("Ovelin", "打开序列文件")), QFileInfo(Q(path)).path(),
                                     Tx(QT_TRANSLATE_NOOP("Ovelin", "序列文件 (*.toml)")));
    if (!chosen.isEmpty()) Open(chosen.toStdString());
}

void SequencePanel::OnReply(const exchange::ReplyEvent& event) {
    // Events that arrive with no runner are dropped.
    if (runner) runner->OnReply(event);
}
void SequencePanel::OnChunk(const exchange::ChunkEvent& event) {
    if (runner) runner->OnChunk(event);
}
void SequencePanel::OnTimeout(const exchange::TimeoutEvent& event) {
    if (runner) runner->OnTimeout(event);
}
void SequencePanel::OnNotSent(Comm::IComm* channel) {
    if (runner) runner->OnNotSent(channel);
}

void SequencePanel::OnChannelStateChanged(Comm::IComm*) {
    // A state change on the run's own channel leaves the run going; only a switch to another
    // channel abandons it.
    if (Running() && logic.activeComm != runChannel) Abandon();
}

// One count per report: a step judged again in a later round counts again, Interrupted counts as
// skipped, and Waiting and Retrying count nothing.
void SequencePanel::OnStep(const sequence::StepReport& report) {
    switch (report.verdict) {
        case sequence::Verdict::Pass: ++counts.passed; break;
        case sequence::Verdict::Fail: ++counts.failed; break;
        case sequence::Verdict::Skipped:
        case sequence::Verdict::Interrupted: ++counts.skipped; break;
        case sequence::Verdict::Waiting:
        case sequence::Verdict::Retrying: break;
    }
    model.Take(report);
}

void SequencePanel::OnRunEnded(const sequence::RunSummary& ended) {
    logic.FollowRun(nullptr);
    // An explicit Stop gives Stopped and a finished run Ended; an abandoned run keeps ChannelGone.
    if (outcome == Outcome::Running) outcome = ended.stopped ? Outcome::Stopped : Outcome::Ended;
    // The runner stays until the next run or file: it is still on the stack.
    model.Publish();
    ShowButtons();
    ShowSummary();
    emit runEnded();
}

// Opening is disabled while running, so the sequence under the runner cannot be replaced; Run
// needs a sequence.
void SequencePanel::ShowButtons() {
    const bool running = Running();
    runButton->setEnabled(sequence.has_value() && !running);
    stopButton->setEnabled(running);
    openButton->setEnabled(!running);
}

QString SequencePanel::SummaryText() const { return summary->text(); }

// Empty while the error box is hidden, even if it still holds old text.
QString SequencePanel::ErrorsText() const { return errorsView->isHidden() ? QString() : errorsView->toPlainText(); }

// Empty before any run. Afterwards, e.g. 4 passed, 0 failed and 1 skipped after the end reads "通过
// 4  失败 0  跳过 1  全部通过"; skipped steps do not count against "all passed".
void SequencePanel::ShowSummary() {
    QString text;
    if (outcome != Outcome::None) {
        text = Q(msgtext::Tr(
            QT_TRANSLATE_NOOP("Ovelin", "通过 %1  失败 %2  跳过 %3"),
            {std::to_string(counts.passed), std::to_string(counts.failed), std::to_string(counts.skipped)}));
        const char* state = nullptr;
        switch (outcome) {
            case Outcome::Running: state = QT_TRANSLATE_NOOP("Ovelin", "运行中"); break;
            case Outcome::Ended:
                state = counts.failed == 0 ? QT_TRANSLATE_NOOP("Ovelin", "全部通过")
                                           : QT_TRANSLATE_NOOP("Ovelin", "有步骤失败");
                break;
            case Outcome::Stopped: state = QT_TRANSLATE_NOOP("Ovelin", "已停止"); break;
            case Outcome::ChannelGone: state = QT_TRANSLATE_NOOP("Ovelin", "通道已更换，序列已停止"); break;
            case Outcome::None: break;
        }
        if (state != nullptr) text += QStringLiteral("  ") + Tx(state);
    }
    // Called on every tick, so the label and its accessible name change only when the text does.
    if (summary->text() != text) {
        summary->setText(text);
        summary->setAccessibleName(text);
    }
}

void SequencePanel::ShowTitle() {
    QString title = Tx(QT_TRANSLATE_NOOP("Ovelin", "运行序列"));
    if (sequence) {
        // The sequence's own name, or the file name when it has none.
        title += QStringLiteral(" - ") + (sequence->name.empty() ? QFileInfo(Q(path)).fileName() : Q(sequence->name));
    }
    setWindowTitle(title);
}

void SequencePanel::Retranslate() {
    ShowTitle();
    openButton->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "打开...")));
    runButton->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "运行")));
    stopButton->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "停止")));
    for (QPushButton* button : {openButton, runButton, stopButton}) button->setAccessibleName(button->text());
    view->setAccessibleName(Tx(QT_TRANSLATE_NOOP("Ovelin", "序列的步骤")));
    errorsView->setAccessibleName(Tx(QT_TRANSLATE_NOOP("Ovelin", "序列文件的错误")));
    model.Retranslate();
    // File errors are re-worded in the new language; a read error, which leaves shownErrors empty,
    // keeps its text.
    if (!path.empty() && !errorsView->isHidden() && !shownErrors.empty()) ShowErrors(shownErrors);
    ShowSummary();
}

void SequencePanel::changeEvent(QEvent* event) {
    // The panel is retranslated first, then the base class sees the event.
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}

}  // namespace ui
