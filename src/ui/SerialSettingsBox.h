#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QSpinBox;
class QTimer;

namespace app {
class COvelinDlg;
}

namespace ui {

// The "串口设置" box: RTS and DTR, the input lines shown live, the
// kernel's RS-485 mode and the quiet gap that ends a reply. Every change goes to the window logic at once,
// which hands it to the serial driver. Not modal: the window goes on
// sending while it is open.
class SerialSettingsBox : public QDialog {
    Q_OBJECT
public:
    SerialSettingsBox(app::COvelinDlg& logic, QWidget* parent);

    // How often the input lines are read while the box shows.
    static constexpr int kInputPollMs = 200;

    // Reads the input lines and the driver's refusal of RS-485 mode again.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Apply();
    void FitContents();

    app::COvelinDlg& logic;
    QCheckBox* rts;
    QCheckBox* dtr;
    QCheckBox* inputs[4];  // CTS, DSR, DCD, RI: shown, not chosen
    QLabel* inputsUnknown;
    QCheckBox* rs485;
    QCheckBox* rtsOnSend;
    QCheckBox* rtsAfterSend;
    QSpinBox* delayBefore;
    QSpinBox* delayAfter;
    QLabel* refusal;
    QSpinBox* gap;
    QCheckBox* gapInCharacters;
    // TIOCMGET does not block, so a modest timer while the box shows is
    // enough; a TIOCMIWAIT would need a thread of its own beside the
    // worker's poll, for lines nobody looks at once the box is closed.
    QTimer* poll;
};

}  // namespace ui
