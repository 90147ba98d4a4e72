#include "AppSettings.h"
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace velm::AppSettings {

namespace {
const QString kOrg = QStringLiteral("VELM");
const QString kApp = QStringLiteral("VELM 3.1");

QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrg, kApp); }

QSettings machineSettings() {
    const QByteArray dir = qgetenv("VELM_SYSTEM_CONFIG_DIR");
    if (!dir.isEmpty())
        return QSettings(QDir(QString::fromLocal8Bit(dir)).filePath(kOrg + QLatin1Char('/') + kApp + QStringLiteral(".conf")),
                         QSettings::IniFormat);
    return QSettings(QSettings::IniFormat, QSettings::SystemScope, kOrg, kApp);
}
}  // namespace

QString UserFolder() { return QFileInfo(userSettings().fileName()).absolutePath(); }

QStringList RecentDatabases() {
    QSettings s = userSettings();
    QStringList list;
    for (int i = 1; i <= kMaxRecent; ++i) {
        const QString v = s.value(QStringLiteral("DBPath%1").arg(i)).toString();
        if (!v.isEmpty()) list << v;
    }
    return list;
}

void SetRecentDatabases(const QStringList& paths) {
    QSettings s = userSettings();
    for (int i = 1; i <= kMaxRecent; ++i) {
        const QString key = QStringLiteral("DBPath%1").arg(i);
        if (i <= paths.size())
            s.setValue(key, paths[i - 1]);
        else
            s.remove(key);
    }
}

QString MachineValue(const QString& name) {
    QSettings s = machineSettings();
    return s.contains(name) ? s.value(name).toString() : QString();
}

void SetMachineValue(const QString& name, const QString& value) {
    QSettings s = machineSettings();
    s.setValue(name, value);
}

QVariant UserValue(const QString& name, const QVariant& def) { return userSettings().value(name, def); }
void SetUserValue(const QString& name, const QVariant& value) { userSettings().setValue(name, value); }

}  // namespace velm::AppSettings
