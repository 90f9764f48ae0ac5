#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "modbus/Functions.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace ui {

// "Modbus请求...": a request made from its fields by the request builder,
// the same as `ovelin-cli modbus`. As the fields change it shows the frame,
// or what is wrong with them; OK hands the frame's text on (and closes) only
// when they make one. RTU frames carry their CRC-16/MODBUS; Modbus TCP is
// the unit and the PDU, the header being the TCP channel's to add.
class ModbusRequestForm : public QDialog {
    Q_OBJECT
public:
    struct Request {
        std::string text;  // as the message box takes it: "01 03 00 00 00 01 84 0A"
        modbus::Framing framing = modbus::Framing::Rtu;
    };

    // `framing`: the one chosen at first.
    ModbusRequestForm(modbus::Framing framing, std::function<void(const Request&)> accepted, QWidget* parent);

    // What the fields make now: the text, or empty with `error` saying why.
    Request Current(std::string& error) const;

public slots:
    void accept() override;

private:
    void FunctionChanged();
    void ShowFrame();

    std::function<void(const Request&)> onAccepted;
    QLineEdit* unit = nullptr;
    QComboBox* function = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* count = nullptr;
    QLineEdit* writeAddress = nullptr;
    QLineEdit* values = nullptr;
    QComboBox* valueKind = nullptr;
    QComboBox* wordOrder = nullptr;
    QRadioButton* rtu = nullptr;
    QRadioButton* tcp = nullptr;
    QLabel* frame = nullptr;
};

}  // namespace ui
