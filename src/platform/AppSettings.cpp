#include "AppSettings.h"
#include "AppMessageBox.h"
#include "FileErrorText.h"
#include "WorkFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <functional>

namespace velm::AppSettings {

namespace {
const QString kOrg = QStringLiteral("VELM");
const QString kApp = QStringLiteral("VELM 3.1");

QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrg, kApp); }

// The settings library, writing its file, may put in its place a file whose write failed (a full
// disk refuses the data after the new file was made): the recent projects and every choice would
// be gone. So the user's settings are changed in a copy of their file in a work folder of this
// process alone, and that copy, once the library has written it without a fault, takes the name
// as every file of the program does: whole, synced, in one step. Returns the reason it was not
// written; the old file then stays as it was.
QString writeUserSettings(const std::function<void(QSettings&)>& change) {
    const QString target = userSettings().fileName();
    // The system's reason for the step that just failed; the library's and Qt's own texts are in
    // English.
    const auto failed = [&target] { return FileWriteFailure(target, SystemErrorReason(errno ? errno : EIO)); };
    errno = 0;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) return failed();
    // The library's own lock: another run writing the settings at the same time waits for it.
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lock.lock()) return failed();
    // A folder only this user may enter: no other program names anything in it.
    const QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("velm-settings-XXXXXX")));
    if (!work.isValid()) return failed();
    const QString copy = work.filePath(QStringLiteral("settings.ini"));
    {
        QFile old(target);
        if (old.exists()) {
            // A file that cannot be read whole is never replaced by what little was read of it.
            if (!old.open(QIODevice::ReadOnly)) return failed();
            const QByteArray bytes = old.readAll();
            if (old.error() != QFileDevice::NoError) return failed();
            QFile out(copy);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) return failed();
        }
    }
    {
        QSettings s(copy, QSettings::IniFormat);
        change(s);
        s.sync();
        if (s.status() != QSettings::NoError) return failed();
    }
    QFile written(copy);
    if (!written.open(QIODevice::ReadOnly)) return failed();
    const QByteArray bytes = written.readAll();
    if (written.error() != QFileDevice::NoError) return failed();
    return WriteWholeFile(target, bytes);
}

// A failed write of the settings is told once in a run: the open or the close that wrote them
// goes on, and every later write would only say the same.
void changeUserSettings(const std::function<void(QSettings&)>& change) {
    static std::atomic<bool> told{false};
    const QString failure = writeUserSettings(change);
    if (failure.isEmpty() || told.exchange(true)) return;
    AppMessageBox(failure + QStringLiteral(" Настройки программы не сохранены, прежние остались как были."), MB_ERROR);
}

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
    changeUserSettings([&paths](QSettings& s) {
        for (int i = 1; i <= kMaxRecent; ++i) {
            const QString key = QStringLiteral("DBPath%1").arg(i);
            if (i <= paths.size())
                s.setValue(key, paths[i - 1]);
            else
                s.remove(key);
        }
    });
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
void SetUserValue(const QString& name, const QVariant& value) {
    changeUserSettings([&](QSettings& s) { s.setValue(name, value); });
}

}  // namespace velm::AppSettings
