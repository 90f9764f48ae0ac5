#include "ui/SettingsFile.h"

#include <QSettings>
#include <QStandardPaths>

namespace ui {

QString DefaultSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/ovelin/ovelin.conf");
}

app::SettingsMap ReadSettingsFile(const QString& path) {
    app::SettingsMap settings;
    const QSettings file(path, QSettings::IniFormat);
    for (const QString& name : file.allKeys()) {
        const QVariant value = file.value(name);
        if (value.typeId() != QMetaType::QString) continue;
        settings[name.toStdString()] = value.toString().toStdString();
    }
    return settings;
}

bool WriteSettingsFile(const QString& path, const app::SettingsMap& settings) {
    QSettings file(path, QSettings::IniFormat);
    file.clear();
    for (const auto& [name, value] : settings) {
        file.setValue(QString::fromStdString(name), QString::fromStdString(value));
    }
    file.sync();
    return file.status() == QSettings::NoError;
}

}  // namespace ui
