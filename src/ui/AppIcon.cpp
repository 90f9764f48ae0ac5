#include "ui/AppIcon.h"

#include <QDirIterator>

namespace ui {

QIcon AppIcon() {
    // Every size the build rendered from data/ovelin.svg; QIcon picks the
    // nearest one for each use.
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext()) icon.addFile(sizes.next());
    return icon;
}

}  // namespace ui
