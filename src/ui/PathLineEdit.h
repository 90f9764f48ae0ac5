#pragma once

#include <QLineEdit>

class QFontMetrics;

namespace ui {

// The edit of the port box. A path too long for the box shows with a part
// of its middle left out, so that the device name at its end stays
// readable; while the edit has the focus it shows, and edits, the whole
// path. Its text (and what assistive technology reads) is always the whole.
class PathLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // What the edit shows now.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextArea() const;
};

// `path` in at most `width` pixels: whole when it fits; otherwise its last
// part whole after as much of its start as fits
// ("/dev/serial/by-…/usb-FTDI_FT232R-if00-port0"); when not even the last
// part fits, that part alone with its middle left out.
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace ui
