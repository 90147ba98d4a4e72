#include "WriteTarget.h"
#include "FileErrorText.h"
#include "FilesHeldOpen.h"
#include "db/DatabaseCheck.h"
#include "db/DatabaseFileSwap.h"
#include <QFile>
#include <QFileInfo>

namespace velm {

namespace {

// The journals SQLite keeps beside a database, named after it.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// Read only once the file is known not to be one of this process's: its descriptor is closed again.
bool isDatabaseFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return db::HasSqliteHeader(f.read(16));
}

}  // namespace

QString WriteTargetProblem(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path)) return {};
    if (HeldOpenByThisProcess(path)) return QStringLiteral("файл открыт в этой программе");
    if (QFileInfo(path).isFile() && isDatabaseFile(path)) {
        // The engine asks the holders itself; no descriptor of another connection is touched.
        if (db::HeldByAnotherConnection(path)) return db::HeldDatabaseReason();
        return QStringLiteral("файл является базой данных");
    }
    for (const char* suffix : kJournalSuffixes) {
        if (!path.endsWith(QLatin1String(suffix))) continue;
        const QString database = path.chopped(int(qstrlen(suffix)));
        if (!QFileInfo(database).isFile()) continue;
        if (HeldOpenByThisProcess(database)) return QStringLiteral("файл открыт в этой программе");
        if (!isDatabaseFile(database)) continue;
        if (db::HeldByAnotherConnection(database)) return db::HeldDatabaseReason();
        return QStringLiteral("файл является журналом базы данных");
    }
    return {};
}

QString WriteTargetRefusal(const QString& path) {
    const QString problem = WriteTargetProblem(path);
    return problem.isEmpty() ? QString() : FileWriteFailure(path, problem);
}

}  // namespace velm
