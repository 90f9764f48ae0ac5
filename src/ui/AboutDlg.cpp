/*
 * Builds the fixed-size About dialog in dialog units, so its layout scales with the dialog font.
 * It places an icon, four text labels and a default "确定" button that accepts the dialog. All
 * positions come from one DialogUnits made after the font is set.
 */
#include "ui/AboutDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "msgtext/Version.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"

namespace ui {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint) {
    setWindowTitle(QCoreApplication::translate("Ovelin", "关于 Ovelin"));
    setFont(DialogFont());
    // The units are measured from font(), so this must follow setFont; built earlier, every size
    // and position below would use the parent's font.
    const DialogUnits units(font());
    setFixedSize(units.Size(235, 85));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setGeometry(units.Rect(11, 12, 21, 21));
    // AppIcon holds several rendered sizes; asking for 32×32 lets QIcon pick the nearest one.
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setAccessibleName(QStringLiteral("Ovelin"));

    struct Line {
        int y, width;
        QString text;
    };
    const Line lines[] = {
        {13, 119, QCoreApplication::translate("Ovelin", "Ovelin 1.0 版")},
        {31, 173, QCoreApplication::translate("Ovelin", "串口与网络报文收发测试工具")},
        {67, 119, QStringLiteral("Copyright (C) 2026")},
        {49, 173,
         QCoreApplication::translate("Ovelin", "产品版本 %1").arg(QString::fromStdString(msgtext::VersionText(0)))},
    };
    for (const Line& line : lines) {
        auto* label = new QLabel(line.text, this);
        // Each label is one 8-unit text line plus 2 units of room, starting at x 41, just right of
        // the 21-unit-wide icon at x 11.
        label->setGeometry(units.Rect(41, line.y, line.width, 8 + 2));
        label->setAccessibleName(line.text);
    }

    auto* ok = new QPushButton(QCoreApplication::translate("Ovelin", "确定"), this);
    ok->setObjectName(QStringLiteral("ctl1"));
    ok->setGeometry(units.Rect(178, 62, 50, 16));
    ok->setDefault(true);
    ok->setAccessibleName(ok->text());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace ui
