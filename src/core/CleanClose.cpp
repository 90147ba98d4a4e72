#include "CleanClose.h"
#include "platform/AppSettings.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>

namespace velm {

namespace {
const QString kSettingName = QStringLiteral("CleanlyClosedProjects");
constexpr int kProjectsKept = 20;
const QChar kSeparator = QLatin1Char('\t');

// The file's device, inode, length and modification and status-change times in nanoseconds;
// empty when it cannot be read. stat(2) opens nothing, so it is safe on an open project.
QString stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return QStringLiteral("%1:%2:%3:%4.%5:%6.%7")
        .arg(qulonglong(st.st_dev))
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec))
        .arg(qlonglong(st.st_ctim.tv_sec))
        .arg(qlonglong(st.st_ctim.tv_nsec));
}

QString keyOf(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// Entries "path<TAB>stamp", the most recent first.
QStringList entries() { return AppSettings::UserValue(kSettingName).toStringList(); }

QString notedStamp(const QStringList& list, const QString& key) {
    for (const QString& e : list)
        if (e.section(kSeparator, 0, 0) == key) return e.section(kSeparator, 1);
    return {};
}

QStringList without(QStringList list, const QString& key) {
    list.removeIf([&](const QString& e) { return e.section(kSeparator, 0, 0) == key; });
    return list;
}
}  // namespace

void NoteCleanClose(const QString& path) {
    const QString key = keyOf(path);
    QStringList list = without(entries(), key);
    const QString stamp = db::HasLiveJournal(path) ? QString() : stampOf(path);
    if (!stamp.isEmpty()) list.prepend(key + kSeparator + stamp);
    while (list.size() > kProjectsKept) list.removeLast();
    AppSettings::SetUserValue(kSettingName, list);
}

bool UnchangedSinceCleanClose(const QString& path) {
    if (db::HasLiveJournal(path)) return false;
    const QString stamp = stampOf(path);
    return !stamp.isEmpty() && notedStamp(entries(), keyOf(path)) == stamp;
}

}  // namespace velm
