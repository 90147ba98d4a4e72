#include "ProjectFileCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseCheck.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velm {

namespace {
// The tables without which the data module cannot open a project.
constexpr const char* kProjectTables[] = {"Parcels", "ProjectData2", "ZorPochvy"};

// 0 when the effective user may write `path`, otherwise the reason's error number.
int writeAccess(const QString& path) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

QString ProjectWriteProblem(const QString& path, int fileAccess, int folderAccess) {
    if (fileAccess == EROFS || folderAccess == EROFS) return QStringLiteral("диск доступен только для чтения");
    if (fileAccess != 0) return QStringLiteral("файл доступен только для чтения");
    if (folderAccess != 0)
        return QStringLiteral("нет прав на запись в папку %1")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    return {};
}

QString ProjectFileProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("файл не найден");
    if (!info.isFile()) return QStringLiteral("это не файл");
    if (!info.isReadable()) return QStringLiteral("нет прав на чтение файла");
    if (info.size() == 0) return QStringLiteral("файл пуст");
    // Asked before the file is read: the engine cannot read a project in write-ahead mode where it
    // may not make its journal files, and would call a sound project damaged.
    if (const QString problem = ProjectWriteProblem(path, writeAccess(path), writeAccess(info.absolutePath()));
        !problem.isEmpty())
        return problem;
    // Reading a database in write-ahead mode makes the engine create its journal files beside
    // it: those this check created go again, so that a refused file is left exactly as it was.
    const QStringList sidecars{path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    QStringList created;
    for (const QString& s : sidecars)
        if (!QFileInfo::exists(s)) created << s;
    struct RemoveCreated {
        const QStringList& files;
        ~RemoveCreated() {
            for (const QString& f : files) QFile::remove(f);
        }
    } removeCreated{created};
    try {
        // The file may be the project the program has open: its header is read through the
        // engine, since closing a descriptor of our own would drop the open connection's locks.
        db::Connection c(path, db::Connection::Mode::ReadOnly);
        const QByteArray header = db::ReadFileStart(c, 100);
        if (!db::HasSqliteHeader(header)) return QStringLiteral("файл не является базой данных проекта");
        if (db::IsCutOff(header, info.size()))
            return QStringLiteral("файл повреждён: он короче, чем записано в его заголовке");
        for (const char* table : kProjectTables)
            if (!c.tableExists(QLatin1String(table)))
                return QStringLiteral("файл повреждён или не является базой данных проекта (нет таблицы %1)")
                    .arg(QLatin1String(table));
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels"));
    } catch (const std::exception&) {
        return QStringLiteral("файл повреждён или не является базой данных проекта");
    }
    return {};
}

QString ProjectOpenRefusal(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось открыть проект \"%1\": %2.").arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace velm
