#pragma once

#include <QDialog>

namespace ui {

// The About box: the icon, four lines of text and "确定".
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace ui
