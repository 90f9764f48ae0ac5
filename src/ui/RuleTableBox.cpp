/*
 * Two dialogs sit over one answering object: RuleEditor edits a single rule as a text draft, and
 * RuleTableBox shows that object's rule table, unmatched frames, channel, port, framing and
 * running state. Each edit in the box goes straight to `answering` (Add, Replace, Remove, Move,
 * SetEnabled, SetFraming, ChoosePort, Start, Stop, Open, Save); the Show methods then read it back
 * and refresh the widgets. The flags showingRules and showingFraming mark the times when the box
 * is filling its own widgets, so that the signals this raises are not taken as edits. Bursts of
 * activity reports are merged by a 50 ms single-shot timer, and the destructor removes the
 * callbacks that the constructor gave to `answering`.
 */
#include "ui/RuleTableBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/OvelinDlg.h"
#include "app/WindowResponder.h"
#include "comm/CommFrame.h"
#include "l10n/Language.h"
#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"
#include "sequence/Runner.h"
#include "ui/MessageBoxes.h"

namespace ui {

namespace {

// Tx runs a source string through l10n::Translate; QString::fromStdString reads the std::string as
// UTF-8.
QString Tx(const char* source) { return l10n::Translate(source); }
QString Qs(const std::string& text) { return QString::fromStdString(text); }

// Error texts from the rules parser come in English when the interface is English, and in Chinese
// for every other interface language.
sequence::Language FileLanguage() {
    return l10n::CurrentLanguage() == l10n::Language::English ? sequence::Language::English
                                                              : sequence::Language::Chinese;
}

// A button named as its visible text.
void Name(QAbstractButton* button, const char* text) {
    // The accessible name is copied after setText, so it is the translated text and not the source
    // string.
    button->setText(Tx(text));
    button->setAccessibleName(button->text());
}

// The rule table's columns.
enum RuleColumn { kEnabled, kName, kMatch, kReply, kDelay, kMode, kMatched, kAnswered, kRuleColumns };
// The last member of each enum counts the columns before it, and that count sizes the tables and
// the header arrays.
enum FrameColumn { kFrom, kLength, kBytes, kFrameColumns };

// Indexed by RuleColumn, so the order must match the enum. QT_TRANSLATE_NOOP only marks the
// strings for the translation tools; they are translated in Retranslate, which is why a language
// change relabels the headers.
const char* const kRuleHeaders[kRuleColumns] = {
    QT_TRANSLATE_NOOP("Ovelin", "启用"),     QT_TRANSLATE_NOOP("Ovelin", "名称"),
    QT_TRANSLATE_NOOP("Ovelin", "匹配"),     QT_TRANSLATE_NOOP("Ovelin", "应答"),
    QT_TRANSLATE_NOOP("Ovelin", "延时 ms"),  QT_TRANSLATE_NOOP("Ovelin", "方式"),
    QT_TRANSLATE_NOOP("Ovelin", "匹配次数"), QT_TRANSLATE_NOOP("Ovelin", "应答次数")};
const char* const kFrameHeaders[kFrameColumns] = {
    QT_TRANSLATE_NOOP("Ovelin", "来源"), QT_TRANSLATE_NOOP("Ovelin", "字节数"), QT_TRANSLATE_NOOP("Ovelin", "字节")};

// For Every, the count is put into the %1 slot, so every = 3 shows "每 3 次". The closing return
// covers a mode value outside the three cases.
QString ModeWords(const sequence::Rule& rule) {
    switch (rule.mode) {
        case sequence::Rule::Mode::Always: return Tx(QT_TRANSLATE_NOOP("Ovelin", "每次"));
        case sequence::Rule::Mode::Once: return Tx(QT_TRANSLATE_NOOP("Ovelin", "仅一次"));
        case sequence::Rule::Mode::Every:
            return Qs(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "每 %1 次"), {std::to_string(rule.every)}));
    }
    return {};
}

// Rows are selected whole and one at a time, cells never open for typing, and the row numbers are
// hidden; the last column takes the spare width.
QTableWidget* Table(int columns, QWidget* parent) {
    auto* table = new QTableWidget(0, columns, parent);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // ItemIsEditable and ItemIsUserCheckable are left out, so a plain cell can only be selected.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// The fields start from the draft. `set` is the rule table the draft will be parsed against, and
// it also names the table's own checksum.
RuleEditor::RuleEditor(const sequence::RuleDraft& draft, const sequence::RuleSet& ruleSet, QWidget* parent)
    : QDialog(parent), set(ruleSet) {
    setWindowTitle(Tx(QT_TRANSLATE_NOOP("Ovelin", "规则")));
    setAccessibleName(windowTitle());
    auto* form = new QFormLayout();
    // The caption is the field's buddy, so its shortcut moves focus to the field, and the field's
    // accessible name is the caption text.
    const auto addRow = [&](const char* label, QWidget* field) {
        auto* caption = new QLabel(Tx(label), this);
        caption->setBuddy(field);
        field->setAccessibleName(caption->text());
        form->addRow(caption, field);
    };
    name = new QLineEdit(Qs(draft.name), this);
    addRow(QT_TRANSLATE_NOOP("Ovelin", "名称"), name);
    match = new QLineEdit(Qs(draft.match), this);
    match->setPlaceholderText(QStringLiteral("01 03 {start:2} {count:2}"));
    addRow(QT_TRANSLATE_NOOP("Ovelin", "匹配"), match);
    reply = new QLineEdit(Qs(draft.reply), this);
    reply->setPlaceholderText(QStringLiteral("01 03 {count*2:1} {12 34 x count}"));
    addRow(QT_TRANSLATE_NOOP("Ovelin", "应答"), reply);
    delay = new QSpinBox(this);
    // The upper limit is the longest reply timeout the comm layer allows; 0 means no delay.
    delay->setRange(0, static_cast<int>(Comm::kMaxReplyTimeoutMs));
    delay->setValue(static_cast<int>(draft.delayMs));
    addRow(QT_TRANSLATE_NOOP("Ovelin", "延时 ms"), delay);

    auto* modeRow = new QWidget(this);
    auto* modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    mode = new QComboBox(modeRow);
    mode->addItems({Tx(QT_TRANSLATE_NOOP("Ovelin", "每次")), Tx(QT_TRANSLATE_NOOP("Ovelin", "仅一次")),
                    Tx(QT_TRANSLATE_NOOP("Ovelin", "每 N 次"))});
    every = new QSpinBox(modeRow);
    // The lower limit of 1 keeps "every 0" out of the draft, because setValue clamps to the range.
    every->setRange(1, 1'000'000'000);
    every->setAccessibleName(QStringLiteral("N"));
    modeLayout->addWidget(mode);
    modeLayout->addWidget(every);
    modeLayout->addStretch();
    // The mode string is read as Draft writes it: "once" picks index 1, "every N" picks index 2
    // with N read after the six characters of "every " (so "every 5" gives 5), and anything else
    // leaves index 0, "always". A non-numeric N gives 0 from atoi, which the range turns into 1.
    if (draft.mode == "once") {
        mode->setCurrentIndex(1);
    } else if (draft.mode.starts_with("every ")) {
        mode->setCurrentIndex(2);
        every->setValue(std::atoi(draft.mode.c_str() + 6));
    }
    // N matters only for "every N", so it is enabled only at index 2, both now and on each later
    // change of mode.
    every->setEnabled(mode->currentIndex() == 2);
    connect(mode, &QComboBox::currentIndexChanged, this, [this](int index) { every->setEnabled(index == 2); });
    addRow(QT_TRANSLATE_NOOP("Ovelin", "方式"), mode);
    form->addRow(QString(), modeRow);

    checksum = new QComboBox(this);
    // First the table's own (what a rule that names none is checked by).
    const std::string own = set.checksum ? set.checksum->checksum->Name() : msgtext::Tr("无");
    // The item data says what Draft writes: an empty string for the table's own checksum, "none"
    // to check nothing, or a catalogue name.
    checksum->addItem(Qs(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "规则表的校验（%1）"), {own})), QString());
    checksum->addItem(Tx(QT_TRANSLATE_NOOP("Ovelin", "无")), QStringLiteral("none"));
    for (const msgtext::Checksum& entry : msgtext::ChecksumCatalogue()) {
        checksum->addItem(Qs(entry.Name()), Qs(entry.Name()));
    }
    // If the draft's checksum is not among the items, the first item is chosen. An empty checksum
    // also comes out as index 0, through the first item's data or through that fallback.
    const int chosen = checksum->findData(Qs(draft.checksum));
    checksum->setCurrentIndex(chosen < 0 ? 0 : chosen);
    addRow(QT_TRANSLATE_NOOP("Ovelin", "校验和"), checksum);
    enabled = new QCheckBox(Tx(QT_TRANSLATE_NOOP("Ovelin", "启用")), this);
    enabled->setAccessibleName(enabled->text());
    enabled->setChecked(draft.enabled);
    form->addRow(QString(), enabled);

    // Stays hidden until accept finds errors in the draft.
    errors = new QLabel(this);
    errors->setWordWrap(true);
    errors->setStyleSheet(QStringLiteral("color: red"));
    errors->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &RuleEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RuleEditor::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(errors);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 70);
}

// Reads every field back into a draft. The mode strings are the same ones the constructor reads,
// so opening and saving an unchanged rule gives back the same draft.
sequence::RuleDraft RuleEditor::Draft() const {
    sequence::RuleDraft draft;
    draft.name = name->text().toStdString();
    draft.enabled = enabled->isChecked();
    draft.match = match->text().toStdString();
    draft.reply = reply->text().toStdString();
    draft.delayMs = static_cast<std::uint32_t>(delay->value());
    switch (mode->currentIndex()) {
        case 1: draft.mode = "once"; break;
        case 2: draft.mode = "every " + std::to_string(every->value()); break;
        default: draft.mode = "always"; break;
    }
    draft.checksum = checksum->currentData().toString().toStdString();
    return draft;
}

// The dialog closes only when the draft parses. On failure it stays open with all the typed text,
// lists one problem per line and never calls QDialog::accept, so `accepted` is not emitted and no
// rule is taken.
void RuleEditor::accept() {
    sequence::ParsedRule parsed = sequence::ParseRuleDraft(Draft(), set);
    if (!parsed.rule) {
        // What is wrong stays in view, with everything typed.
        QStringList lines;
        for (const sequence::FileError& error : parsed.errors) {
            lines << Qs(sequence::ProblemText(error, FileLanguage()));
        }
        errors->setText(lines.join(QLatin1Char('\n')));
        errors->setAccessibleName(errors->text());
        errors->show();
        return;
    }
    // Stored before QDialog::accept, because the accepted signal, emitted from there, makes the
    // box read Rule().
    rule = std::move(parsed.rule);
    QDialog::accept();
}

// Only the widgets are made here; their texts come from Retranslate, which runs near the end.
RuleTableBox::RuleTableBox(app::COvelinDlg& dialogLogic, std::vector<QAbstractButton*> channelRadios, QWidget* parent)
    : QDialog(parent), logic(dialogLogic), answering(dialogLogic.Answering()),
      channelButtons(std::move(channelRadios)) {
    file = new QLabel(this);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    openButton = new QPushButton(this);
    saveButton = new QPushButton(this);
    saveAsButton = new QPushButton(this);
    auto* fileRow = new QHBoxLayout();
    fileRow->addWidget(openButton);
    fileRow->addWidget(saveButton);
    fileRow->addWidget(saveAsButton);
    fileRow->addWidget(file, 1);

    rulesCaption = new QLabel(this);
    rules = Table(kRuleColumns, this);
    rulesCaption->setBuddy(rules);
    // The texts a person wrote take the room; the short columns their own.
    for (int column = 0; column < kRuleColumns; ++column) {
        // Name, match and reply stretch to share the width; the other columns fit their contents.
        const bool written = column == kName || column == kMatch || column == kReply;
        rules->horizontalHeader()->setSectionResizeMode(column,
                                                        written ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    addButton = new QPushButton(this);
    editButton = new QPushButton(this);
    removeButton = new QPushButton(this);
    upButton = new QPushButton(this);
    downButton = new QPushButton(this);
    auto* ruleButtons = new QHBoxLayout();
    for (QPushButton* button : {addButton, editButton, removeButton, upButton, downButton}) {
        ruleButtons->addWidget(button);
    }
    ruleButtons->addStretch();

    unmatchedCaption = new QLabel(this);
    unmatched = Table(kFrameColumns, this);
    unmatchedCaption->setBuddy(unmatched);
    unmatched->horizontalHeader()->setSectionResizeMode(kFrom, QHeaderView::ResizeToContents);
    unmatched->horizontalHeader()->setSectionResizeMode(kLength, QHeaderView::ResizeToContents);
    fromFrame = new QPushButton(this);
    auto* frameButtons = new QHBoxLayout();
    frameButtons->addWidget(fromFrame);
    frameButtons->addStretch();

    channel = new QLabel(this);
    portLabel = new QLabel(this);
    port = new QSpinBox(this);
    // Starts from the port that `answering` keeps, and each change is written back through the
    // valueChanged connection below.
    port->setRange(1, 65535);
    port->setValue(answering.ChosenPort().port);
    portLabel->setBuddy(port);
    addressLabel = new QLabel(this);
    address = new QComboBox(this);
    // Retranslate sets the text of the kAllAddresses item; the loopback address needs no
    // translation.
    address->addItems({QStringLiteral("127.0.0.1"), QString()});
    addressLabel->setBuddy(address);

    // How frames are cut on the channel chosen, kept in the rules file.
    const auto row = [this](QWidget* holder, std::initializer_list<QWidget*> fields) {
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        for (QWidget* field : fields) line->addWidget(field);
        line->addStretch();
    };
    serialFraming = new QWidget(this);
    serialEndLabel = new QLabel(serialFraming);
    serialEnd = new QComboBox(serialFraming);
    // The items are texted in Retranslate. Their index is cast to and from SerialFraming::End in
    // ShowFraming and TakeFraming, so the order is fixed.
    serialEnd->addItems({QString(), QString(), QString()});  // SerialFraming::End's order
    serialEndLabel->setBuddy(serialEnd);
    serialChecksumLabel = new QLabel(serialFraming);
    serialChecksum = new QComboBox(serialFraming);
    // Items are catalogue names; ShowFraming chooses by name and TakeFraming looks the name up
    // again.
    for (const msgtext::Checksum& entry : msgtext::ChecksumCatalogue()) serialChecksum->addItem(Qs(entry.Name()));
    serialChecksumLabel->setBuddy(serialChecksum);
    serialGapLabel = new QLabel(serialFraming);
    serialGap = new QSpinBox(serialFraming);
    // The gap ranges from 1 ms to kLongestGapMs.
    serialGap->setRange(1, static_cast<int>(sequence::kLongestGapMs));
    serialGapLabel->setBuddy(serialGap);
    serialGapInCharacters = new QCheckBox(serialFraming);
    row(serialFraming,
        {serialEndLabel, serialEnd, serialChecksumLabel, serialChecksum, serialGapLabel, serialGap,
         serialGapInCharacters});
    tcpFraming = new QWidget(this);
    tcpEndLabel = new QLabel(tcpFraming);
    tcpEnd = new QComboBox(tcpFraming);
    tcpEnd->addItems({QString(), QString(), QString()});  // TcpFraming::End's order
    tcpEndLabel->setBuddy(tcpEnd);
    delimiterLabel = new QLabel(tcpFraming);
    delimiter = new QLineEdit(tcpFraming);
    delimiter->setPlaceholderText(QStringLiteral("0D 0A"));
    delimiterLabel->setBuddy(delimiter);
    tcpGapLabel = new QLabel(tcpFraming);
    tcpGap = new QSpinBox(tcpFraming);
    tcpGap->setRange(1, static_cast<int>(sequence::kLongestGapMs));
    tcpGapLabel->setBuddy(tcpGap);
    row(tcpFraming, {tcpEndLabel, tcpEnd, delimiterLabel, delimiter, tcpGapLabel, tcpGap});
    // Framing is fixed for UDP, so this label only says so.
    datagramFraming = new QLabel(this);
    framingErrors = new QLabel(this);
    framingErrors->setWordWrap(true);
    framingErrors->setStyleSheet(QStringLiteral("color: red"));
    framingErrors->hide();

    startButton = new QPushButton(this);
    state = new QLabel(this);
    state->setWordWrap(true);
    auto* channelRow = new QHBoxLayout();
    channelRow->addWidget(channel);
    channelRow->addWidget(portLabel);
    channelRow->addWidget(port);
    channelRow->addWidget(addressLabel);
    channelRow->addWidget(address);
    channelRow->addStretch();
    channelRow->addWidget(startButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(rulesCaption);
    layout->addWidget(rules, 3);
    layout->addLayout(ruleButtons);
    layout->addWidget(unmatchedCaption);
    layout->addWidget(unmatched, 2);
    layout->addLayout(frameButtons);
    layout->addLayout(channelRow);
    layout->addWidget(serialFraming);
    layout->addWidget(tcpFraming);
    layout->addWidget(datagramFraming);
    layout->addWidget(framingErrors);
    layout->addWidget(state);

    // Enter finishes the field it is typed in (a delimiter, a port): it
    // presses no button, least of all "打开规则...", the first of them.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);

    // Cancelling the file dialog gives an empty path, and nothing is opened.
    connect(openButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, openButton->text(), QString(),
                                                          Tx(QT_TRANSLATE_NOOP("Ovelin", "规则文件 (*.toml)")));
        if (!path.isEmpty()) OpenRules(path.toStdString());
    });
    connect(saveButton, &QPushButton::clicked, this, &RuleTableBox::SaveRules);
    connect(saveAsButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, saveAsButton->text(), QString(),
                                                          Tx(QT_TRANSLATE_NOOP("Ovelin", "规则文件 (*.toml)")));
        if (!path.isEmpty()) SaveRulesAs(path.toStdString());
    });
    connect(addButton, &QPushButton::clicked, this, &RuleTableBox::AddRule);
    connect(editButton, &QPushButton::clicked, this, &RuleTableBox::EditChosenRule);
    // A double click on the enabled column toggles the tick, so only the other columns open the
    // editor.
    connect(rules, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column != kEnabled) EditChosenRule();
    });
    connect(removeButton, &QPushButton::clicked, this, &RuleTableBox::RemoveChosenRule);
    connect(upButton, &QPushButton::clicked, this, [this] { MoveChosenRule(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { MoveChosenRule(1); });
    // Reacts only to the user toggling a tick: ShowRules raises the flag while it fills the table,
    // and changes in other columns are ignored.
    connect(rules, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (showingRules || item->column() != kEnabled) return;
        const bool on = item->checkState() == Qt::Checked;
        answering.SetEnabled(static_cast<std::size_t>(item->row()), on);
        // The item in hand is changed in place: it is still being reported.
        const QSignalBlocker quiet(rules);
        // Without the blocker, setText would raise itemChanged again for this same item inside its
        // own report.
        item->setText(on ? Tx(QT_TRANSLATE_NOOP("Ovelin", "启用")) : Tx(QT_TRANSLATE_NOOP("Ovelin", "停用")));
        // The file line is refreshed, so it shows the modified mark if `answering` now reports a
        // change.
        ShowFile();
    });
    // Each framing change is taken as soon as it is made; TakeFraming does nothing while
    // ShowFraming fills these boxes.
    for (QComboBox* box : {serialEnd, serialChecksum, tcpEnd})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { TakeFraming(); });
    for (QSpinBox* box : {serialGap, tcpGap}) connect(box, &QSpinBox::valueChanged, this, [this] { TakeFraming(); });
    connect(serialGapInCharacters, &QCheckBox::toggled, this, [this] { TakeFraming(); });
    // A delimiter half typed is no mistake yet.
    connect(delimiter, &QLineEdit::editingFinished, this, [this] { TakeFraming(); });
    connect(fromFrame, &QPushButton::clicked, this, &RuleTableBox::RuleFromChosenFrame);
    // Double-clicking a frame row does the same as the button: a rule made from that frame.
    connect(unmatched, &QTableWidget::cellDoubleClicked, this, [this] { RuleFromChosenFrame(); });
    connect(startButton, &QPushButton::clicked, this, &RuleTableBox::StartOrStop);
    for (QAbstractButton* radio : channelButtons) {
        // ShowState also calls ShowChannel, so switching radio buttons updates both the state line
        // and the channel fields.
        connect(radio, &QAbstractButton::toggled, this, [this] { ShowState(); });
    }
    // What is chosen here is the window's to remember.
    connect(port, &QSpinBox::valueChanged, this, [this](int value) {
        // Only the port number changes; the address choice that `answering` keeps is left as it
        // is.
        app::AnswerPort chosen = answering.ChosenPort();
        chosen.port = static_cast<std::uint16_t>(value);
        answering.ChoosePort(chosen);
    });
    connect(address, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A UDP port shows every address without it being chosen.
        if (ChosenChannel() != app::kChannelTcp) return;
        app::AnswerPort chosen = answering.ChosenPort();
        chosen.allAddresses = index == kAllAddresses;
        answering.ChoosePort(chosen);
    });

    // Activity reports only start the timer if it is idle. However many frames arrive, counts and
    // unmatched frames are redrawn at most once per 50 ms, and the first report is shown 50 ms
    // after it comes in.
    countsPace.setSingleShot(true);
    connect(&countsPace, &QTimer::timeout, this, [this] {
        ShowCounts();
        ShowUnmatched();
    });
    answering.OnActivity([this] {
        if (!countsPace.isActive()) countsPace.start(50);
    });
    // Start and stop can be reported by `answering` itself, not only by this box's button.
    answering.OnStateChanged([this] { ShowState(); });

    // Retranslate sets the texts and fills the views; ShowFraming then loads the framing boxes
    // from the rule set without writing them back.
    Retranslate();
    ShowRules();
    ShowFraming();
    // The starting size is measured in the font's average character width and line height, so it
    // scales with the font.
    resize(fontMetrics().averageCharWidth() * 130, fontMetrics().height() * 34);
}

RuleTableBox::~RuleTableBox() {
    // The callbacks capture `this`; clearing them keeps `answering` from calling into a destroyed
    // box.
    answering.OnActivity(nullptr);
    answering.OnStateChanged(nullptr);
}

// Runs at construction and on each language change. It sets every translated text, then redraws
// the views whose contents are translated too.
void RuleTableBox::Retranslate() {
    setWindowTitle(Tx(QT_TRANSLATE_NOOP("Ovelin", "应答规则")));
    setAccessibleName(windowTitle());
    Name(openButton, QT_TRANSLATE_NOOP("Ovelin", "打开规则..."));
    Name(saveButton, QT_TRANSLATE_NOOP("Ovelin", "保存规则"));
    Name(saveAsButton, QT_TRANSLATE_NOOP("Ovelin", "另存规则..."));
    Name(addButton, QT_TRANSLATE_NOOP("Ovelin", "添加..."));
    Name(editButton, QT_TRANSLATE_NOOP("Ovelin", "编辑..."));
    Name(removeButton, QT_TRANSLATE_NOOP("Ovelin", "删除"));
    Name(upButton, QT_TRANSLATE_NOOP("Ovelin", "上移"));
    Name(downButton, QT_TRANSLATE_NOOP("Ovelin", "下移"));
    Name(fromFrame, QT_TRANSLATE_NOOP("Ovelin", "从未匹配的帧创建规则"));
    rulesCaption->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "规则（第一条匹配的启用规则应答）")));
    rules->setAccessibleName(Tx(QT_TRANSLATE_NOOP("Ovelin", "规则")));
    QStringList ruleHeaders;
    for (const char* header : kRuleHeaders) ruleHeaders << Tx(header);
    rules->setHorizontalHeaderLabels(ruleHeaders);
    QStringList frameHeaders;
    for (const char* header : kFrameHeaders) frameHeaders << Tx(header);
    unmatched->setHorizontalHeaderLabels(frameHeaders);
    unmatched->setAccessibleName(Tx(QT_TRANSLATE_NOOP("Ovelin", "未匹配的帧")));
    portLabel->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "端口")));
    port->setAccessibleName(portLabel->text());
    addressLabel->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "地址")));
    address->setItemText(kAllAddresses, Tx(QT_TRANSLATE_NOOP("Ovelin", "所有地址")));
    address->setAccessibleName(addressLabel->text());
    const auto label = [](QLabel* caption, QWidget* field, const char* text) {
        caption->setText(Tx(text));
        field->setAccessibleName(caption->text());
    };
    label(serialEndLabel, serialEnd, QT_TRANSLATE_NOOP("Ovelin", "分帧"));
    label(tcpEndLabel, tcpEnd, QT_TRANSLATE_NOOP("Ovelin", "分帧"));
    // Both lists follow the enum order of their End type, the same order as the combo items made
    // in the constructor.
    const char* const serialEnds[] = {QT_TRANSLATE_NOOP("Ovelin", "静默间隔"),
                                      QT_TRANSLATE_NOOP("Ovelin", "Modbus RTU 长度"),
                                      QT_TRANSLATE_NOOP("Ovelin", "校验和成立")};
    const char* const tcpEnds[] = {QT_TRANSLATE_NOOP("Ovelin", "静默间隔"), QT_TRANSLATE_NOOP("Ovelin", "分隔符"),
                                   QT_TRANSLATE_NOOP("Ovelin", "MBAP 长度")};
    for (int i = 0; i < 3; ++i) {
        serialEnd->setItemText(i, Tx(serialEnds[i]));
        tcpEnd->setItemText(i, Tx(tcpEnds[i]));
    }
    label(serialChecksumLabel, serialChecksum, QT_TRANSLATE_NOOP("Ovelin", "校验和"));
    label(serialGapLabel, serialGap, QT_TRANSLATE_NOOP("Ovelin", "间隔(ms)"));
    label(tcpGapLabel, tcpGap, QT_TRANSLATE_NOOP("Ovelin", "间隔(ms)"));
    label(delimiterLabel, delimiter, QT_TRANSLATE_NOOP("Ovelin", "分隔符"));
    serialGapInCharacters->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "3.5 字符")));
    serialGapInCharacters->setAccessibleName(serialGapInCharacters->text());
    datagramFraming->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "分帧：每个数据报是一帧")));
    ShowFile();
    ShowRules();
    ShowUnmatched();
    ShowChannel();
    ShowState();
}

// LanguageChange arrives when the application's translator changes; the base class still gets the
// event.
void RuleTableBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}

// While the box was hidden, the main window's port and baud boxes and the counts may have changed,
// so they are read again before showing.
void RuleTableBox::showEvent(QShowEvent* event) {
    ShowChannel();
    ShowCounts();
    ShowUnmatched();
    QDialog::showEvent(event);
}

// Shows the path, or a placeholder for a table never saved, followed by " *" while `answering`
// reports unsaved changes.
void RuleTableBox::ShowFile() {
    std::string text =
        answering.Path().empty() ? msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "（未保存的规则表）")) : answering.Path();
    if (answering.Modified()) text += " *";
    file->setText(Qs(text));
    file->setAccessibleName(file->text());
}

// Rebuilds every row from the rule set and keeps the chosen row index. The flag and the blocker
// keep the ticks set here from reaching SetEnabled.
void RuleTableBox::ShowRules() {
    const std::optional<std::size_t> chosen = ChosenRule();
    const auto& list = answering.Rules().rules;
    {
        showingRules = true;
        const QSignalBlocker quiet(rules);
        rules->setRowCount(static_cast<int>(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const sequence::Rule& rule = list[i];
            const int row = static_cast<int>(i);
            // The box reads as it shows: "启用" or "停用" beside the tick.
            auto* on = new QTableWidgetItem(rule.enabled ? Tx(QT_TRANSLATE_NOOP("Ovelin", "启用"))
                                                         : Tx(QT_TRANSLATE_NOOP("Ovelin", "停用")));
            on->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            on->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
            rules->setItem(row, kEnabled, on);
            rules->setItem(
                row, kName,
                Cell(rule.name.empty() ? Qs(msgtext::Tr("规则 %1", {std::to_string(i + 1)})) : Qs(rule.name)));
            rules->setItem(row, kMatch, Cell(Qs(rule.matchText)));
            rules->setItem(
                row, kReply,
                Cell(rule.replyText.empty() ? Tx(QT_TRANSLATE_NOOP("Ovelin", "（不应答）")) : Qs(rule.replyText)));
            rules->setItem(row, kDelay, Cell(QString::number(rule.delayMs)));
            rules->setItem(row, kMode, Cell(ModeWords(rule)));
            // The count cells start empty; ShowCounts below fills them.
            rules->setItem(row, kMatched, Cell(QString()));
            rules->setItem(row, kAnswered, Cell(QString()));
        }
        showingRules = false;
    }
    // The old row number is chosen again only if it still exists; after the last rule is removed,
    // nothing is chosen.
    if (chosen && *chosen < list.size()) rules->selectRow(static_cast<int>(*chosen));
    ShowCounts();
    ShowFile();
}

// Counts are read per row index. A cell is set only when its text differs, so an unchanged count
// costs no item change and no repaint.
void RuleTableBox::ShowCounts() {
    const int rows = rules->rowCount();
    for (int row = 0; row < rows; ++row) {
        const sequence::RuleCounts counts = answering.CountsOf(static_cast<std::size_t>(row));
        const QString matched = QString::number(counts.matched);
        const QString answered = QString::number(counts.answered);
        if (QTableWidgetItem* item = rules->item(row, kMatched); item && item->text() != matched)
            item->setText(matched);
        if (QTableWidgetItem* item = rules->item(row, kAnswered); item && item->text() != answered) {
            item->setText(answered);
        }
    }
}

// The caption's total comes from Unanswered(), apart from the list itself. The stored list is
// oldest first and is shown reversed.
void RuleTableBox::ShowUnmatched() {
    const auto& frames = answering.Unmatched();
    unmatchedCaption->setText(Qs(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "未匹配的帧（共 %1，最新在前）"),
                                             {std::to_string(answering.Unanswered())})));
    const int chosen = unmatched->currentRow();
    const int rows = static_cast<int>(frames.size());
    // setItem replaces every row's items; the chosen row number is restored only when the row
    // count is unchanged.
    const bool grew = rows != unmatched->rowCount();
    unmatched->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        // Newest first.
        const responder::UnmatchedFrame& frame = frames[frames.size() - 1 - static_cast<std::size_t>(row)];
        QString bytes = Qs(sequence::HexText(frame.bytes));
        // Fewer bytes kept than the frame's length is marked by a trailing ellipsis after the hex.
        if (frame.bytes.size() < frame.length) bytes += QStringLiteral(" …");
        // A frame with no peer, as on a serial port, shows a dash.
        unmatched->setItem(row, kFrom, Cell(frame.peer.empty() ? QStringLiteral("—") : Qs(frame.peer)));
        unmatched->setItem(row, kLength, Cell(QString::number(frame.length)));
        unmatched->setItem(row, kBytes, Cell(bytes));
    }
    // The frame chosen stays chosen as newer ones come in front of it.
    if (chosen >= 0 && !grew) unmatched->selectRow(chosen);
    fromFrame->setEnabled(rows > 0);
}

// The radios' position is read as the channel number, and the last checked one wins. With none
// checked, serial is assumed.
int RuleTableBox::ChosenChannel() const {
    int chosen = app::kChannelSerial;
    for (std::size_t i = 0; i < channelButtons.size(); ++i) {
        if (channelButtons[i]->isChecked()) chosen = static_cast<int>(i);
    }
    return chosen;
}

void RuleTableBox::ShowChannel() {
    const int chosen = ChosenChannel();
    QString text;
    if (chosen == app::kChannelSerial) {
        // For serial, the text quotes the main window's port box and baud box as they read now.
        text = Qs(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "在串口 %1 上应答"),
                              {logic.portBox.GetWindowText() + " " + logic.baudBox.GetWindowText()}));
    } else {
        text = chosen == app::kChannelUdp ? Tx(QT_TRANSLATE_NOOP("Ovelin", "在 UDP 端口上应答"))
                                          : Tx(QT_TRANSLATE_NOOP("Ovelin", "作为 TCP 服务器应答"));
    }
    channel->setText(text);
    const bool network = chosen != app::kChannelSerial;
    portLabel->setVisible(network);
    port->setVisible(network);
    addressLabel->setVisible(network);
    address->setVisible(network);
    {
        // The blockers stop these updates from calling ChoosePort, so showing a UDP channel never
        // overwrites the remembered TCP address choice.
        const QSignalBlocker quietPort(port);
        const QSignalBlocker quietAddress(address);
        port->setValue(answering.ChosenPort().port);
        // A UDP port takes datagrams on every address, as the window's listen port does.
        address->setCurrentIndex(chosen == app::kChannelUdp || answering.ChosenPort().allAddresses ? kAllAddresses
                                                                                                   : kLoopbackOnly);
    }
    // The port and address can only change while stopped; the address only applies to TCP.
    address->setEnabled(chosen == app::kChannelTcp && !answering.Running());
    port->setEnabled(!answering.Running());

    // The framing is taken at the next start.
    serialFraming->setVisible(chosen == app::kChannelSerial);
    tcpFraming->setVisible(chosen == app::kChannelTcp);
    datagramFraming->setVisible(chosen == app::kChannelUdp);
    const bool idle = !answering.Running();
    // All framing fields lock while running. The checksum is open only for a checksum end, the gap
    // only when not counted in characters, and the delimiter only for a delimiter end.
    for (QWidget* field : std::initializer_list<QWidget*>{serialEnd, serialGapInCharacters, tcpEnd, tcpGap})
        field->setEnabled(idle);
    serialChecksum->setEnabled(idle &&
                               serialEnd->currentIndex() == static_cast<int>(sequence::SerialFraming::End::Checksum));
    serialGap->setEnabled(idle && !serialGapInCharacters->isChecked());
    delimiter->setEnabled(idle && tcpEnd->currentIndex() == static_cast<int>(sequence::TcpFraming::End::Delimiter));
}

// Checked in order: running, then a remembered failure, then a warning that TCP will listen on
// every address, then plain idle. It ends with ShowChannel so the fields lock or unlock with the
// running state.
void RuleTableBox::ShowState() {
    const bool running = answering.Running();
    Name(startButton, running ? QT_TRANSLATE_NOOP("Ovelin", "停止应答") : QT_TRANSLATE_NOOP("Ovelin", "启动应答"));
    if (running) {
        state->setStyleSheet(QString());
        state->setText(Qs(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "应答中：%1"), {answering.Description()})));
    } else if (!failure.empty()) {
        state->setStyleSheet(QStringLiteral("color: red"));
        state->setText(Qs(failure));
    } else if (ChosenChannel() == app::kChannelTcp && answering.ChosenPort().allAddresses) {
        // Every address, above all one remembered from an earlier run, is
        // said in words before it is used.
        state->setStyleSheet(QString());
        state->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "未应答；启动后在所有地址（0.0.0.0）上监听")));
    } else {
        state->setStyleSheet(QString());
        state->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "未应答")));
    }
    state->setAccessibleName(state->text());
    ShowChannel();
}

// Stopping needs nothing else. Starting first commits the framing boxes; if they do not parse,
// their error text becomes the failure line and the channel is not started.
void RuleTableBox::StartOrStop() {
    if (answering.Running()) {
        answering.Stop();
        ShowState();
        return;
    }
    ShowChannel();
    if (!TakeFraming()) {
        failure = framingErrors->text().toStdString();
        ShowState();
        return;
    }
    // The port and address are read from the widgets as shown, so under UDP this is always all
    // addresses, whatever TCP remembers.
    app::AnswerPort where;
    where.port = static_cast<std::uint16_t>(port->value());
    where.allAddresses = address->currentIndex() == kAllAddresses;
    const app::AnswerRefusal refusal = answering.Start(where);
    // Whatever text the refusal carries is kept, and ShowState shows it in red while not running.
    failure = refusal.text;
    // Rules, unmatched frames and state are read again after Start, since Start can change what
    // `answering` reports for them.
    ShowRules();
    ShowUnmatched();
    ShowState();
}

void RuleTableBox::Warn(const std::string& text) {
    ShowMessageBox(text, msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "应答规则")), app::BoxIcon::Warning);
}

// On failure the message is a heading with the path, the errno text when err is non-zero, and one
// line per parse error. Nothing is redrawn and false is returned; on success rules, frames and
// framing are shown from the new file.
bool RuleTableBox::OpenRules(const std::string& path) {
    const std::optional<app::RulesFileTrouble> trouble = answering.Open(path);
    if (trouble) {
        std::string text = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "规则文件 %1 没有读入："), {path});
        if (trouble->err != 0) text += msgtext::ErrnoText(trouble->err);
        for (const sequence::FileError& error : trouble->errors) {
            text += "\n" + sequence::ErrorText(error, path, FileLanguage());
        }
        Warn(text);
        return false;
    }
    ShowRules();
    ShowUnmatched();
    ShowFraming();
    return true;
}

// Loads the framing boxes from the rule set. The flag makes TakeFraming ignore the change signals
// this raises, so loading never writes a framing back or marks the table modified.
void RuleTableBox::ShowFraming() {
    const sequence::RuleSet& set = answering.Rules();
    {
        showingFraming = true;
        serialEnd->setCurrentIndex(static_cast<int>(set.serial.end));
        // The checksum a checksum end would take: the framing's, the table's, or Modbus's.
        const msgtext::Checksum& shown = set.serial.checksum ? *set.serial.checksum->checksum
            : set.checksum                                   ? *set.checksum->checksum
                                                             : msgtext::ModbusCrc();
        // findText gives -1 for a name not in the catalogue, and the box then shows no choice.
        serialChecksum->setCurrentIndex(serialChecksum->findText(Qs(shown.Name())));
        serialGap->setValue(static_cast<int>(set.serial.gapMs));
        serialGapInCharacters->setChecked(set.serial.gapInCharacters);
        tcpEnd->setCurrentIndex(static_cast<int>(set.tcp.end));
        delimiter->setText(Qs(sequence::HexText(set.tcp.delimiter)));
        tcpGap->setValue(static_cast<int>(set.tcp.gapMs));
        showingFraming = false;
    }
    framingErrors->hide();
    ShowChannel();
}

// Returns true at once while ShowFraming loads. Otherwise it builds a draft from the boxes and
// parses it against the current rule set; errors stay shown and return false, and a good framing
// goes to `answering`.
bool RuleTableBox::TakeFraming() {
    if (showingFraming) return true;
    const sequence::RuleSet& set = answering.Rules();
    sequence::FramingDraft draft;
    draft.serial.end = static_cast<sequence::SerialFraming::End>(serialEnd->currentIndex());
    draft.serial.gapMs = static_cast<std::uint32_t>(serialGap->value());
    draft.serial.gapInCharacters = serialGapInCharacters->isChecked();
    if (draft.serial.end == sequence::SerialFraming::End::Checksum) {
        // A name FindChecksum does not know leaves the draft without a checksum, for the parser to
        // judge.
        if (const msgtext::Checksum* chosen = msgtext::FindChecksum(serialChecksum->currentText().toStdString())) {
            // The order the file gave stays with its checksum.
            draft.serial.checksum = set.serial.checksum && set.serial.checksum->checksum == chosen
                ? *set.serial.checksum
                : sequence::ChecksumUse{chosen, chosen->UsualOrder()};
        }
    }
    draft.tcp.end = static_cast<sequence::TcpFraming::End>(tcpEnd->currentIndex());
    draft.tcp.gapMs = static_cast<std::uint32_t>(tcpGap->value());
    // The delimiter goes in as typed, for the parser to read and report on.
    draft.delimiter = delimiter->text().toStdString();
    const sequence::ParsedFraming parsed = sequence::ParseFramingDraft(draft, set);
    // ShowChannel comes before the errors are shown, so a new end choice opens or locks its
    // checksum or delimiter field even when the draft fails.
    ShowChannel();
    if (!parsed.errors.empty()) {
        // What is wrong stays in view with what was typed.
        QStringList lines;
        for (const sequence::FileError& error : parsed.errors) {
            lines << Qs(sequence::ProblemText(error, FileLanguage()));
        }
        framingErrors->setText(lines.join(QLatin1Char('\n')));
        framingErrors->setAccessibleName(framingErrors->text());
        framingErrors->show();
        return false;
    }
    framingErrors->hide();
    answering.SetFraming(parsed.serial, parsed.tcp);
    ShowFile();
    return true;
}

// Replaced refreshes the file line and succeeds. Changed means the file was edited since it was
// read, so the user is told to save elsewhere. Busy means another program is saving it. Failed,
// and any value outside the enum, end in the errno message.
bool RuleTableBox::Saved(const std::string& path, int outcome, int err) {
    switch (static_cast<platform::ReplaceOutcome>(outcome)) {
        case platform::ReplaceOutcome::Replaced: ShowFile(); return true;
        case platform::ReplaceOutcome::Changed:
            Warn(
                msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "规则文件 %1 在读入后被别人改过，没有写入：请另存。"), {path}));
            return false;
        case platform::ReplaceOutcome::Busy:
            Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "规则文件 %1 正被另一个程序保存，没有写入。"), {path}));
            return false;
        case platform::ReplaceOutcome::Failed: break;
    }
    Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法保存规则文件 %1：%2"), {path, msgtext::ErrnoText(err)}));
    return false;
}

// With no path yet it asks for one, as Save As does; cancelling returns false and saves nothing.
bool RuleTableBox::SaveRules() {
    if (answering.Path().empty()) {
        const QString path = QFileDialog::getSaveFileName(this, saveAsButton->text(), QString(),
                                                          Tx(QT_TRANSLATE_NOOP("Ovelin", "规则文件 (*.toml)")));
        return !path.isEmpty() && SaveRulesAs(path.toStdString());
    }
    const platform::ReplaceResult result = answering.Save();
    return Saved(answering.Path(), static_cast<int>(result.outcome), result.error);
}

bool RuleTableBox::SaveRulesAs(const std::string& path) {
    const platform::ReplaceResult result = answering.SaveAs(path);
    return Saved(path, static_cast<int>(result.outcome), result.error);
}

// Returns the current row as a rule index, or nothing when no row is current.
std::optional<std::size_t> RuleTableBox::ChosenRule() const {
    const int row = rules->currentRow();
    if (row < 0 || row >= rules->rowCount()) return std::nullopt;
    return static_cast<std::size_t>(row);
}

// The editor is window-modal through open() and deletes itself on close. On acceptance `done` gets
// the parsed rule, then ShowRules redraws the table. That redraw keeps the chosen row, so
// AddRule's choice of the last row survives it.
RuleEditor* RuleTableBox::OpenEditor(const sequence::RuleDraft& draft, std::function<void(sequence::Rule)> done) {
    auto* editor = new RuleEditor(draft, answering.Rules(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::accepted, this, [this, editor, done = std::move(done)] {
        if (editor->Rule()) done(*editor->Rule());
        ShowRules();
    });
    editor->open();
    return editor;
}

RuleEditor* RuleTableBox::AddRule() {
    // An empty draft starts the editor; an accepted rule is appended and its new last row is
    // chosen.
    return OpenEditor({}, [this](sequence::Rule rule) {
        answering.Add(std::move(rule));
        ShowRules();
        rules->selectRow(rules->rowCount() - 1);
    });
}

// The draft comes from the chosen rule and its table. The row index is taken now, so the accepted
// rule replaces that index.
RuleEditor* RuleTableBox::EditChosenRule() {
    const std::optional<std::size_t> chosen = ChosenRule();
    if (!chosen) return nullptr;
    return OpenEditor(sequence::DraftOf(answering.Rules().rules[*chosen], answering.Rules()),
                      [this, index = *chosen](sequence::Rule rule) { answering.Replace(index, std::move(rule)); });
}

RuleEditor* RuleTableBox::RuleFromChosenFrame() {
    // With no frame row chosen, the newest frame, row 0, is used. The row maps back to the stored
    // index in reverse: with 5 frames, row 0 is index 4.
    const int row = unmatched->currentRow() < 0 ? 0 : unmatched->currentRow();
    const auto& frames = answering.Unmatched();
    if (row >= static_cast<int>(frames.size())) return nullptr;
    // The rows show the newest first.
    const std::size_t index = frames.size() - 1 - static_cast<std::size_t>(row);
    sequence::RuleDraft draft = answering.DraftFromUnmatched(index);
    // The name takes the number the rule will have when appended: with 3 rules it is "规则 4".
    draft.name =
        msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "规则 %1"), {std::to_string(answering.Rules().rules.size() + 1)});
    return OpenEditor(draft, [this](sequence::Rule rule) {
        answering.Add(std::move(rule));
        ShowRules();
        rules->selectRow(rules->rowCount() - 1);
    });
}

void RuleTableBox::RemoveChosenRule() {
    if (const std::optional<std::size_t> chosen = ChosenRule()) {
        // No row chosen means nothing is removed.
        answering.Remove(*chosen);
        ShowRules();
    }
}

// `by` is -1 for up and +1 for down. A move past either end does nothing (row 0 up gives -1), and
// after a move the selection follows the rule to its new row.
void RuleTableBox::MoveChosenRule(int by) {
    const std::optional<std::size_t> chosen = ChosenRule();
    if (!chosen) return;
    const long to = static_cast<long>(*chosen) + by;
    if (to < 0 || to >= static_cast<long>(answering.Rules().rules.size())) return;
    answering.Move(*chosen, static_cast<std::size_t>(to));
    ShowRules();
    rules->selectRow(static_cast<int>(to));
}

}  // namespace ui
