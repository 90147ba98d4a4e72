#include "AppSettings.h"
#include "AppMessageBox.h"
#include "FileErrorText.h"
#include "WorkFile.h"
#include "WorkFolders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <atomic>
#include <cerrno>
#include <functional>

namespace velm::AppSettings {

namespace {
const QString kOrg = QStringLiteral("VELM");
const QString kApp = QStringLiteral("VELM 3.1");

QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrg, kApp); }

// The settings' work folders in the temporary folder, "<prefix><process id>-XXXXXX". An earlier
// version named them without the process id; no run writes the settings without their lock,
// which is held here while leftovers go, so such a folder is a leftover too.
const QString kWorkPrefix = QStringLiteral("velm-settings-");

// Whether the value read back from a settings file is the value that was set. The file keeps
// plain values as text: a number, a flag or a list of one text comes back as that text.
bool sameStored(const QVariant& meant, const QVariant& read) {
    if (meant.typeId() == read.typeId()) return meant == read;
    if (meant.typeId() == QMetaType::QStringList) return meant.toStringList() == read.toStringList();
    return read.typeId() == QMetaType::QString && meant.toString() == read.toString();
}

// The settings library, writing its file, may put in its place a file whose write failed (a full
// disk refuses the data after the new file was made) and still report no error: the recent
// projects and every choice would be gone. So the user's settings are changed in a copy of their
// file in a work folder of this process alone, in the temporary folder; that copy is read back
// whole and parsed, and takes the name (as every file of the program does: whole, synced, in one
// step) only when it holds every key the change meant, each with its value. Returns the reason it
// was not written; the old file then stays as it was. What a killed write left (a work file
// beside the settings, a work folder in the temporary folder) goes first.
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
    RemoveDeadWorkFiles(QFileInfo(target).absolutePath());
    RemoveDeadWorkFolders(QDir::tempPath(), kWorkPrefix);
    // A folder only this user may enter: no other program names anything in it.
    errno = 0;
    const WorkFolder work(WorkFolderTemplate(QDir::tempPath(), kWorkPrefix));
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
    QMap<QString, QVariant> meant;
    {
        QSettings s(copy, QSettings::IniFormat);
        change(s);
        for (const QString& key : s.allKeys()) meant.insert(key, s.value(key));
        s.sync();
        if (s.status() != QSettings::NoError) return failed();
    }
    // Read back under a name the library has not met in this run: of a file it wrote, it keeps
    // what it meant to write and would answer with that, whatever the file holds.
    const QString check = work.filePath(QStringLiteral("written.ini"));
    if (!QFile::rename(copy, check)) return failed();
    QFile written(check);
    if (!written.open(QIODevice::ReadOnly)) return failed();
    const QByteArray bytes = written.readAll();
    if (written.error() != QFileDevice::NoError) return failed();
    const QSettings back(check, QSettings::IniFormat);
    bool whole = back.status() == QSettings::NoError && back.allKeys().size() == meant.size();
    for (auto it = meant.cbegin(); whole && it != meant.cend(); ++it)
        whole = back.contains(it.key()) && sameStored(it.value(), back.value(it.key()));
    if (!whole)
        return FileWriteFailure(target, QStringLiteral("копия настроек во временной папке \"%1\" записана не полностью")
                                            .arg(QDir::toNativeSeparators(QDir::tempPath())));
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
