#include "WorkFolders.h"
#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <signal.h>

namespace velm {

namespace {

bool processRuns(qint64 pid) {
    if (pid <= 0) return false;
    // Signal 0 only asks: EPERM means the process runs under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The process that made a work folder "<prefix><pid>-XXXXXX"; 0 for a name without one.
qint64 ownerOf(const QString& name, const QString& prefix) {
    const QString rest = name.mid(prefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash <= 0) return 0;
    bool ok = false;
    const qint64 pid = rest.left(dash).toLongLong(&ok);
    return ok ? pid : 0;
}

}  // namespace

QString WorkFolderTemplate(const QString& folder, const QString& prefix) {
    return QDir(folder).filePath(prefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"));
}

bool IsLeftoverWorkName(const QString& name, const QString& prefix) {
    return name.startsWith(prefix) && !processRuns(ownerOf(name, prefix));
}

int RemoveDeadWorkFolders(const QString& folder, const QString& prefix) {
    const QDir dir(folder);
    int removed = 0;
    const QDir::Filters filters = QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, filters)) {
        if (!IsLeftoverWorkName(name, prefix)) continue;
        if (QDir(dir.filePath(name)).removeRecursively()) ++removed;
    }
    return removed;
}

}  // namespace velm
