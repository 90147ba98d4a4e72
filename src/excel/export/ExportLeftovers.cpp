#include "ExportLeftovers.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <signal.h>

namespace velm::excel {

namespace {

const QLatin1String kWorkPrefix(".velm-export-");
const QLatin1String kPartSuffix(".xml.part");

bool processRuns(qint64 pid) {
    if (pid <= 0) return false;
    // Signal 0 only asks: EPERM means the process runs under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The process that made a work folder ".velm-export-<pid>-XXXXXX"; 0 for a folder of the
// earlier form without a process id, which no running program makes any more.
qint64 ownerOf(const QString& name) {
    const QString rest = name.mid(kWorkPrefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash <= 0) return 0;
    bool ok = false;
    const qint64 pid = rest.left(dash).toLongLong(&ok);
    return ok ? pid : 0;
}

}  // namespace

QString ExportWorkFolderTemplate(const QString& folder) {
    return QDir(folder).filePath(kWorkPrefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"));
}

bool IsExportWorkName(const QString& fileName) {
    return fileName.startsWith(kWorkPrefix) || fileName.endsWith(kPartSuffix, Qt::CaseInsensitive);
}

int RemoveExportLeftovers(const QString& folder) {
    const QDir dir(folder);
    int removed = 0;
    const QDir::Filters hidden = QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& name : dir.entryList({kWorkPrefix + QLatin1Char('*')}, QDir::Dirs | hidden)) {
        if (processRuns(ownerOf(name))) continue;
        if (QDir(dir.filePath(name)).removeRecursively()) ++removed;
    }
    for (const QString& name : dir.entryList({QLatin1Char('*') + kPartSuffix}, QDir::Files | hidden))
        if (QFile::remove(dir.filePath(name))) ++removed;
    return removed;
}

}  // namespace velm::excel
