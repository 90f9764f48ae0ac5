/*
 * A dialog that builds one Modbus request from typed fields, shows the bytes it makes as the user
 * types, and hands the request's text and framing to a callback when OK is pressed. The
 * constructor connects every field to ShowFrame, and the function box to FunctionChanged, which
 * first enables only the fields that function takes. ShowFrame and accept both call Current, which
 * parses the enabled fields and builds the request. Current reports trouble through its `error`
 * argument. The form stays open while that error is set.
 */
#include "ui/ModbusRequestForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <optional>
#include <utility>

#include "l10n/Language.h"
#include "modbus/RequestBuilder.h"
#include "modbus/ValueText.h"
#include "msgtext/Wording.h"

namespace ui {

namespace {

// The order here is the order of the function box. Index 2, chosen in the constructor, is
// kReadHoldingRegisters.
constexpr std::array<std::uint8_t, 9> kFunctions{
    modbus::fc::kReadCoils,          modbus::fc::kReadDiscreteInputs,     modbus::fc::kReadHoldingRegisters,
    modbus::fc::kReadInputRegisters, modbus::fc::kWriteSingleCoil,        modbus::fc::kWriteSingleRegister,
    modbus::fc::kWriteMultipleCoils, modbus::fc::kWriteMultipleRegisters, modbus::fc::kReadWriteMultipleRegisters,
};

// Any interface language other than English gives the builder Chinese wording.
modbus::Language BuilderLanguage() {
    return l10n::CurrentLanguage() == l10n::Language::English ? modbus::Language::English : modbus::Language::Chinese;
}

// Counts as a read every code numerically at or below kReadInputRegisters. Every other listed code
// counts as a write, kReadWriteMultipleRegisters included.
bool Reads(std::uint8_t code) { return code <= modbus::fc::kReadInputRegisters; }
bool Writes(std::uint8_t code) { return !Reads(code); }
bool WritesCoils(std::uint8_t code) {
    return code == modbus::fc::kWriteSingleCoil || code == modbus::fc::kWriteMultipleCoils;
}

// Holds text only; it becomes a number when Current runs ParseNumber on it.
QLineEdit* NumberEdit(const char* text, QWidget* parent) { return new QLineEdit(QString::fromUtf8(text), parent); }

}  // namespace

ModbusRequestForm::ModbusRequestForm(modbus::Framing framing, std::function<void(const Request&)> accepted,
                                     QWidget* parent)
    : QDialog(parent), onAccepted(std::move(accepted)) {
    setWindowTitle(l10n::Translate("Modbus请求"));
    setAccessibleName(windowTitle());

    unit = NumberEdit("1", this);
    function = new QComboBox(this);
    // Each item reads as the code in two uppercase hex digits plus the name, so code 3 shows as
    // "03 " and its name. The code itself is stored as the item's data, which Current and
    // FunctionChanged read back.
    for (const std::uint8_t code : kFunctions) {
        const modbus::FunctionInfo* info = modbus::FindFunction(code);
        function->addItem(QStringLiteral("%1 ").arg(code, 2, 16, QLatin1Char('0')).toUpper() +
                              QString::fromStdString(modbus::FunctionName(*info, BuilderLanguage())),
                          code);
    }
    function->setCurrentIndex(2);  // read holding registers, the most asked for
    address = NumberEdit("0", this);
    count = NumberEdit("1", this);
    writeAddress = NumberEdit("0", this);
    values = new QLineEdit(this);
    values->setPlaceholderText(l10n::Translate("以逗号或空格分开，如 1, 0x10, -5"));
    valueKind = new QComboBox(this);
    // The enum is stored as an int, and Current casts it back to ValueKind.
    for (const auto& [kind, text] :
         {std::pair{modbus::ValueKind::Word, "寄存器（16 位）"}, std::pair{modbus::ValueKind::Int32, "32 位整数"},
          std::pair{modbus::ValueKind::Float, "浮点数"}}) {
        valueKind->addItem(l10n::Translate(text), static_cast<int>(kind));
    }
    wordOrder = new QComboBox(this);
    // These items carry no data. Current takes index 0 as ABCD and any other index as CDAB, so
    // their order matters.
    for (const char* order : {"ABCD（高字在前）", "CDAB（低字在前）"}) wordOrder->addItem(l10n::Translate(order));
    rtu = new QRadioButton(l10n::Translate("RTU（加 CRC）"), this);
    tcp = new QRadioButton(l10n::Translate("TCP（MBAP 头由“Modbus TCP”加上）"), this);
    (framing == modbus::Framing::Rtu ? rtu : tcp)->setChecked(true);
    auto* framings = new QButtonGroup(this);
    framings->addButton(rtu);
    framings->addButton(tcp);
    frame = new QLabel(this);
    frame->setWordWrap(true);
    // Room for an error of two lines from the start: the form keeps its size as the text changes.
    frame->setMinimumHeight(2 * frame->fontMetrics().lineSpacing());
    frame->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    frame->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    // The label's translated text also becomes the field's accessible name. Current puts that name
    // in its parse errors, so each error names the field it came from.
    const auto row = [&](const char* caption, QWidget* field) {
        auto* label = new QLabel(l10n::Translate(caption), this);
        label->setBuddy(field);
        field->setAccessibleName(label->text());
        form->addRow(label, field);
    };
    row("单元", unit);
    row("功能", function);
    row("起始地址", address);
    row("数量", count);
    row("写地址", writeAddress);
    row("值", values);
    row("值类型", valueKind);
    row("字序", wordOrder);
    auto* framingRow = new QWidget(this);
    auto* framingLayout = new QVBoxLayout(framingRow);
    framingLayout->setContentsMargins(0, 0, 0, 0);
    framingLayout->addWidget(rtu);
    framingLayout->addWidget(tcp);
    row("帧格式", framingRow);
    row("报文", frame);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ModbusRequestForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ModbusRequestForm::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    for (QLineEdit* edit : {unit, address, count, writeAddress, values}) {
        connect(edit, &QLineEdit::textChanged, this, &ModbusRequestForm::ShowFrame);
    }
    for (QComboBox* box : {valueKind, wordOrder}) {
        connect(box, &QComboBox::currentIndexChanged, this, &ModbusRequestForm::ShowFrame);
    }
    // A change of function goes through FunctionChanged, so the enabled fields are set before the
    // frame is shown.
    connect(function, &QComboBox::currentIndexChanged, this, &ModbusRequestForm::FunctionChanged);
    connect(framings, &QButtonGroup::buttonClicked, this, &ModbusRequestForm::ShowFrame);
    // Sets the enabled fields for the default function and fills in the frame label before the
    // form is first shown.
    FunctionChanged();
}

// Only the fields the function takes can be typed into.
void ModbusRequestForm::FunctionChanged() {
    const auto code = static_cast<std::uint8_t>(function->currentData().toUInt());
    count->setEnabled(Reads(code) || code == modbus::fc::kReadWriteMultipleRegisters);
    writeAddress->setEnabled(code == modbus::fc::kReadWriteMultipleRegisters);
    values->setEnabled(Writes(code));
    // Coil writes leave value type and word order disabled, and Current parses their values as
    // Word.
    valueKind->setEnabled(Writes(code) && !WritesCoils(code));
    wordOrder->setEnabled(Writes(code) && !WritesCoils(code));
    ShowFrame();
}

ModbusRequestForm::Request ModbusRequestForm::Current(std::string& error) const {
    const modbus::Language language = BuilderLanguage();
    modbus::RequestFields fields;
    fields.framing = rtu->isChecked() ? modbus::Framing::Rtu : modbus::Framing::Tcp;
    fields.function = static_cast<std::uint8_t>(function->currentData().toUInt());
    const std::pair<QLineEdit*, std::int64_t*> numbers[] = {
        {unit, &fields.unit}, {address, &fields.address}, {count, &fields.count}, {writeAddress, &fields.writeAddress}};
    // Disabled edits are skipped, so their fields keep whatever RequestFields holds by default.
    // The first edit that does not parse stops the build.
    for (const auto& [edit, field] : numbers) {
        if (!edit->isEnabled()) continue;
        const std::string text = edit->text().toStdString();
        const std::optional<std::int64_t> number = modbus::ParseNumber(text);
        if (!number) {
            // For example, "x1" typed in the address edit gives an error naming the address
            // field's label and quoting "x1".
            error =
                msgtext::Tr("%1：“%2”不是十进制数或 0x 开头的十六进制数", {edit->accessibleName().toStdString(), text});
            return {};
        }
        *field = *number;
    }
    if (values->isEnabled()) {
        // Coils ignore the value type box even when it has a selection.
        const auto kind = WritesCoils(fields.function)
            ? modbus::ValueKind::Word
            : static_cast<modbus::ValueKind>(valueKind->currentData().toInt());
        const auto order = wordOrder->currentIndex() == 0 ? modbus::WordOrder::ABCD : modbus::WordOrder::CDAB;
        // Any error text from ParseValues is returned as it is, and the field values are left
        // unset.
        modbus::ParsedValues parsed = modbus::ParseValues(values->text().toStdString(), kind, order, language);
        if (!parsed.error.empty()) {
            error = parsed.error;
            return {};
        }
        fields.values = std::move(parsed.values);
    }
    const modbus::BuiltRequest built = modbus::BuildRequest(fields, language);
    if (built.error != modbus::BuildError::None) {
        error = built.message;
        return {};
    }
    // Cleared on success, so callers can tell a built request from a failed one only by an empty
    // `error`.
    error.clear();
    // With TCP framing only the unit and PDU part of the built request is turned into text. With
    // RTU the whole of built.bytes is used.
    const std::span<const std::uint8_t> bytes = fields.framing == modbus::Framing::Tcp
        ? modbus::UnitAndPdu(built, fields.framing)
        : std::span<const std::uint8_t>(built.bytes);
    return {modbus::RequestText(bytes), fields.framing};
}

void ModbusRequestForm::ShowFrame() {
    std::string error;
    const Request request = Current(error);
    // An error replaces the frame text and turns it red. A valid request clears the style again.
    frame->setText(QString::fromStdString(error.empty() ? request.text : error));
    frame->setStyleSheet(error.empty() ? QString() : QStringLiteral("color: #c00000"));
}

// Overrides OK so that it can be refused. A request that builds closes the dialog first, and the
// callback then gets the request computed before closing.
void ModbusRequestForm::accept() {
    std::string error;
    const Request request = Current(error);
    // Nothing is written while the fields make no request: what is wrong stays in view.
    if (!error.empty()) {
        ShowFrame();
        return;
    }
    QDialog::accept();
    if (onAccepted) onAccepted(request);
}

}  // namespace ui
